/*
 * Takes over the drawing and measuring of scroll bars and menu items, and hands other controls to
 * the base proxy style. Scroll bar geometry is worked out in subControlRect(), which the painting
 * code calls as well, so the handle is drawn where it is laid out. Menu items are measured in
 * sizeFromContents() and painted in drawControl() with the same padding constants, so the two must
 * change together. The colours depend on one brightness flag, which install() sets.
 */
#include "widgets/common/zarvo_style.h"

#include "theme/app_theme.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// One base tone per brightness, told apart by opacity alone: on dark, white at 0.22 at rest and
// 0.40 when active.
QColor thumbColor(bool dark, bool active)
{
    const QColor base = dark ? QColor(255, 255, 255) : QColor(17, 24, 39);
    if (active)
        return withAlpha(base, dark ? 0.40 : 0.38);
    return withAlpha(base, dark ? 0.22 : 0.20);
}

} // namespace

ZarvoStyle::ZarvoStyle() = default;

void ZarvoStyle::install(bool dark)
{
    // A later call finds the installed style and changes only its flag. When another style is
    // active the cast yields null, and a new instance, owned by the application from then on,
    // replaces it. Nothing here asks for a repaint, so widgets show the new tones when they are
    // next painted.
    auto *style = dynamic_cast<ZarvoStyle *>(QApplication::style());
    if (!style) {
        style = new ZarvoStyle;
        QApplication::setStyle(style);
    }
    style->_dark = dark;
}

int ZarvoStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
        return kSliderMin;
    // Room for the one-pixel outline drawn for PE_FrameMenu.
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuVMargin:
        return kMenuVPadding;
    // Items span the panel's inner width; drawControl() insets their highlight by kItemMargin
    // instead.
    case PM_MenuHMargin:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// Lays the parts out along a track that starts at 0, then moves the result to the bar's own
// position and mirrors it for right-to-left. Parts other than the track, the handle and the two
// page areas, such as the arrow buttons, get an empty rectangle.
QRect ZarvoStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                 const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);

    // No arrow buttons: the whole bar is the track.
    const QRect track(0, 0, bar->rect.width(), bar->rect.height());
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? track.width() : track.height();
    // With nothing to scroll the handle fills the track, which also avoids a division by zero when
    // the page step is 0.
    int sliderLength = length;
    if (bar->maximum != bar->minimum) {
        // Worked in 64 bits because the range and the product can exceed an int. A track of 400
        // with a range of 900 and a page step of 100 gives 400 * 100 / 1000 = 40.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        sliderLength = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        // A range of 9900 would give 4, which is raised to 28. On a track shorter than that the
        // minimum drops to the track's length, so the lower bound cannot pass the upper one.
        sliderLength = qBound(qMin(kSliderMin, length), sliderLength, length);
    }
    // The handle travels over what it leaves free: 360 pixels for a handle of 40 on 400, so the
    // middle position starts at 180. sliderPosition follows a drag even when the value is not
    // updated until release.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - sliderLength,
                                              bar->upsideDown);
    const auto span = [&](int from, int size) {
        return horizontal ? QRect(from, 0, size, track.height()) : QRect(0, from, track.width(), size);
    };
    QRect r;
    switch (sub) {
    case SC_ScrollBarGroove:
        r = track;
        break;
    case SC_ScrollBarSlider:
        r = span(start, sliderLength);
        break;
    case SC_ScrollBarSubPage:
        // Together with the handle, the page areas cover the track without gaps: 0 to 180, 180 to
        // 220 and 220 to 400 in that example.
        r = span(0, start);
        break;
    case SC_ScrollBarAddPage:
        r = span(start + sliderLength, length - start - sliderLength);
        break;
    default:
        return {};
    }
    return visualRect(bar->direction, bar->rect, r.translated(bar->rect.topLeft()));
}

void ZarvoStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                    const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // A clear track; the handle a rounded bar inset by a pixel, darker
    // under the pointer or while dragged.
    if (bar->maximum == bar->minimum && !(bar->subControls & SC_ScrollBarSlider))
        return;
    const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget).adjusted(1, 1, -1, -1);
    if (slider.isEmpty())
        return;
    // Both are needed: the pointer over the bare track sets the state but does not name the handle
    // as the active part.
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider)
                        && (bar->state & (State_MouseOver | State_Sunken));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(thumbColor(_dark, active));
    // A bar 8 thick leaves 6 after the inset, so a radius of 3 rounds the ends fully; a thinner
    // handle gets half its shorter side.
    const qreal radius = qMin<qreal>(3, qMin(slider.width(), slider.height()) / 2.0);
    painter->drawRoundedRect(slider, radius, radius);
    painter->restore();
}

void ZarvoStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    switch (element) {
    case PE_PanelScrollAreaCorner:
        return;
    case PE_PanelMenu:
        painter->fillRect(option->rect, AppTheme::current(_dark).surface);
        return;
    case PE_FrameMenu: {
        painter->save();
        painter->setPen(QPen(AppTheme::current(_dark).cardBorder, 1));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel past the rectangle's right and bottom, so it is shrunk
        // to stay inside the panel.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

// Paints an item from back to front: highlight, icon, check mark, text, submenu arrow. Only the
// shapes of the mark and the arrow come from the base style, called directly with adjusted copies
// of the option.
void ZarvoStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (element == CE_MenuEmptyArea)
        return;
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const ThemeData theme = AppTheme::current(_dark);
    const QRect r = item->rect;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        // sizeFromContents() makes a separator 9 high, so the line has 4 pixels above it and 4
        // below.
        painter->fillRect(QRect(r.left() + kSeparatorMarginH, r.top() + kSeparatorMarginV,
                                r.width() - 2 * kSeparatorMarginH, 1),
                          theme.cardBorder);
        return;
    }
    if (item->menuItemType == QStyleOptionMenuItem::EmptyArea)
        return;

    painter->save();
    const QRect box = r.adjusted(kItemMargin, 0, -kItemMargin, 0);
    const bool enabled = item->state & State_Enabled;
    // A disabled item gets no highlight even when the keyboard or pointer selects it.
    if (enabled && (item->state & State_Selected)) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(theme.secondary, _dark ? 0.22 : 0.12));
        painter->drawRoundedRect(QRectF(box), kItemRadius, kItemRadius);
    }
    const QColor textColor = enabled ? theme.mainText : theme.smallText;

    int x = box.left() + kItemPadLeft;
    if (item->maxIconWidth > 0 && !item->icon.isNull()) {
        const int size = pixelMetric(PM_SmallIconSize, option, widget);
        const QRect iconRect(box.left() + kIconPadLeft, box.top() + (box.height() - size) / 2, size, size);
        item->icon.paint(painter, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    // maxIconWidth belongs to the whole menu, so items without an icon are indented too and the
    // texts line up.
    if (item->maxIconWidth > 0)
        x += kIconPadLeft + item->maxIconWidth;
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
        QStyleOptionMenuItem check = *item;
        // At most 12 pixels, starting 1 in, which fits the left padding of 14.
        const int size = qMin(kItemPadLeft - 2, box.height());
        check.rect = QRect(box.left() + 1, box.top() + (box.height() - size) / 2, size, size);
        check.palette.setColor(QPalette::Text, textColor);
        check.palette.setColor(QPalette::WindowText, textColor);
        QProxyStyle::drawPrimitive(PE_IndicatorMenuCheckMark, &check, painter, widget);
    }

    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    if (!styleHint(SH_UnderlineShortcut, item, widget))
        flags |= Qt::TextHideMnemonic;
    painter->setFont(item->font);
    painter->setPen(textColor);
    QString text = item->text;
    // A menu puts the shortcut after a tab: "Copy\tCtrl+C" draws "Ctrl+C" at the right, then
    // "Copy" at the left of the same rectangle.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // QRect::right() is left + width - 1, hence the + 1. A box at 5 with width 190 has right 194
    // and x 19, which gives 154, just 190 less the paddings 14 and 22.
    const QRect textRect(x, box.top() + kItemPadV, box.right() - kItemPadRight - x + 1, box.height() - 2 * kItemPadV);
    if (tab >= 0) {
        painter->drawText(textRect, flags | Qt::AlignRight, text.mid(tab + 1));
        text.truncate(tab);
    }
    painter->drawText(textRect, flags | Qt::AlignLeft, text);

    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOption arrow = *item;
        const int size = 8;
        arrow.rect = QRect(box.right() - kItemPadRight + (kItemPadRight - size) / 2,
                           box.top() + (box.height() - size) / 2, size, size);
        arrow.palette.setColor(QPalette::ButtonText, textColor);
        arrow.palette.setColor(QPalette::WindowText, textColor);
        QProxyStyle::drawPrimitive(item->direction == Qt::RightToLeft ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight,
                                   &arrow, painter, widget);
    }
    painter->restore();
}

QSize ZarvoStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                   const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return {size.width(), 1 + 2 * kSeparatorMarginV};
    // Adds what drawControl() takes off again: 14 + 22 + 2 * 5 = 46 pixels around the measured
    // content, plus the icon column when the menu has one.
    int width = size.width() + kItemPadLeft + kItemPadRight + 2 * kItemMargin;
    if (item->maxIconWidth > 0)
        width += kIconPadLeft + item->maxIconWidth;
    return {width, size.height() + 2 * kItemPadV};
}

void ZarvoStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // The handle darkens under the pointer.
    if (qobject_cast<QScrollBar *>(widget))
        widget->setAttribute(Qt::WA_Hover);
}

/*
 * Makes the colours and small widgets that the cycle views share. Badges and icon boxes are
 * TapBoxes with a painter that holds copies of its text, icon and colour, so their look is fixed
 * when they are made; action buttons are QPushButtons that paint themselves. What is created here
 * is a child of the widget passed in, which owns it. fillCard and seeThrough instead prepare a
 * frame or a scroll area that the caller already has.
 */
#include "widgets/cycles/cycle_parts.h"

#include "widgets/common/filled_box.h"
#include "widgets/common/tap_box.h"

#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOption>
#include <QVBoxLayout>

namespace CycleParts {

namespace {

// Paints itself: a style sheet would have it polished and drawn through
// Qt's far slower style-sheet style.
class ActionButton : public QPushButton
{
public:
    ActionButton(const QString &text, const QColor &color, bool filled, QWidget *parent)
        : QPushButton(text, parent)
        , _color(color)
        , _filled(filled)
    {
        setAttribute(Qt::WA_Hover);
    }

    // As QPushButton measures its icon and text, with the padding around
    // them in place of the style's bevel.
    QSize sizeHint() const override
    {
        int w = 0;
        int h = 0;
        if (!icon().isNull()) {
            w += iconSize().width() + 4;
            h = iconSize().height();
        }
        const bool empty = text().isEmpty();
        const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, empty ? QStringLiteral("XXXX") : text());
        // The "XXXX" width counts just when there is neither text nor icon. With an icon alone the
        // button is the icon, 4 pixels and the padding wide, which lets a button without its label
        // shrink to its "+".
        if (!empty || !w)
            w += textSize.width();
        if (!empty || !h)
            h = std::max(h, textSize.height());
        // A filled button with a text of 80 x 15 and no icon comes to 104 x 29, with 12 added at
        // each side and 7 above and below.
        return QSize(w, h).grownBy(padding());
    }
    // Keeps layouts from squeezing the button below its label.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const bool hovered = option.state & QStyle::State_MouseOver;
        QPainter p(this);
        if (_filled)
            FilledBox::paint(p, rect(), hovered ? _color.darker(112) : _color, {}, 8);
        else
            FilledBox::paint(p, rect(), faded(_color, hovered ? 0.16 : 0.08), faded(_color, 0.3), 8);
        // The same padding as in sizeHint, so at its hinted size the label just fits.
        option.rect = rect().marginsRemoved(padding());
        // The text stays put while the button is held down.
        option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
        // The style takes the label's colour from this role. The option's palette is a copy, so
        // the widget's own stays as it was.
        option.palette.setColor(QPalette::ButtonText, _filled ? QColor(Qt::white) : _color);
        style()->drawControl(QStyle::CE_PushButtonLabel, &option, &p, this);
        if (option.state & QStyle::State_HasFocus) {
            // Around the text, in a shade of the button's own colour.
            QStyleOptionFocusRect focus;
            // Copies just the base part: state, palette and the rectangle already reduced by the
            // padding, which puts the ring around the text.
            focus.QStyleOption::operator=(option);
            focus.palette.setColor(QPalette::Window, _filled ? _color : faded(_color, 0.08));
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
    // The hover shade is picked while painting, so entering and leaving each ask for a repaint.
    void enterEvent(QEnterEvent *event) override
    {
        QPushButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QPushButton::leaveEvent(event);
        update();
    }

private:
    // The text's distance from the edges, the border's pixel included.
    QMargins padding() const { return _filled ? QMargins(12, 7, 12, 7) : QMargins(11, 7, 11, 7); }

    QColor _color;
    bool _filled;
};

} // namespace

QColor failRed(bool dark)
{
    return dark ? QColor(0xEF, 0x44, 0x44) : QColor(0xDC, 0x26, 0x26);
}

QColor rowGreen(bool dark)
{
    return dark ? QColor(0x22, 0xC5, 0x5E) : QColor(0x16, 0xA3, 0x4A);
}

QColor withAlpha(QColor c, qreal a)
{
    // Replaces the alpha rather than scaling it: a half-transparent colour given 0.25 ends at
    // 0.25. The colour came by value, so the caller's is untouched.
    c.setAlphaF(a);
    return c;
}

TapBox *badge(const QString &text, const CycleIcons::Any &icon, const QColor &color, QWidget *parent, int px)
{
    auto *b = new TapBox(parent);
    b->setObjectName(QStringLiteral("cycleBadge"));
    b->setInteractive(false);
    // The text is painted, not held by a label, so the property keeps it readable from outside.
    b->setProperty("badgeText", text);
    const QFont font = AppTheme::font(px, QFont::DemiBold);
    const int h = px + 11;
    // Whole where there is room; in a narrow card the text ends in "…"
    // rather than the badge pushing the card past its pane.
    const int natural = QFontMetrics(font).horizontalAdvance(text) + px + 20;
    b->setPreferredSize({natural, h});
    // At px 11 a text of 60 gives a natural width of 91 and a minimum of 59. A badge naturally
    // narrower than px + 48 takes its own width as the minimum, so the minimum can't exceed the
    // maximum.
    b->setMinimumSize(std::min(natural, px + 48), h);
    b->setMaximumSize(natural, h);
    b->setToolTip(text);
    // Capturing by value copies what the reference parameters refer to, so painting doesn't depend
    // on the caller's arguments still existing.
    b->setPainter([=](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(color, 0.25), 1));
        p.setBrush(withAlpha(color, 0.1));
        // The half-pixel inset puts the one-pixel border on whole pixels, and a radius of half the
        // height makes the ends round.
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), h / 2.0, h / 2.0);
        CycleIcons::paint(p, QRectF(7, (h - px) / 2.0, px, px), icon, color);
        p.setFont(font);
        p.setPen(color);
        const QRectF area(px + 11, 0, box.width() - px - 11 - 6, h);
        p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(text, Qt::ElideRight, int(area.width()) + 6));
    });
    return b;
}

TapBox *iconBox(const CycleIcons::Any &icon, int size, const QColor &color, QWidget *parent, int iconSize)
{
    auto *b = new TapBox(parent);
    b->setFixedSize(size, size);
    // An iconSize of 0 or less means 4 pixels of margin all round: a box of 28 gets an icon of 20.
    const int inner = iconSize > 0 ? iconSize : size - 8;
    b->setPainter([=](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        // The hover disc depends on the pointing-hand cursor, read at each paint, so a box with
        // another cursor shows none.
        if (box.isHovered() && box.cursor().shape() == Qt::PointingHandCursor) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(color, 0.12));
            p.drawEllipse(QRectF(box.rect()));
        }
        CycleIcons::paint(p, QRectF((size - inner) / 2.0, (size - inner) / 2.0, inner, inner), icon, color);
    });
    return b;
}

QPushButton *actionButton(const QString &text, const QColor &color, QWidget *parent, bool filled)
{
    auto *b = new ActionButton(text, color, filled, parent);
    b->setCursor(Qt::PointingHandCursor);
    // In a dialog a push button is an auto-default one, and Enter could then press it.
    b->setAutoDefault(false);
    b->setFont(AppTheme::font(12, QFont::DemiBold));
    return b;
}

// Needs a card without a layout, as it installs its own. The returned box is where the caller puts
// the content; its margins of 1 keep that off the border.
QWidget *fillCard(QFrame *card, const ThemeData &theme)
{
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new FilledBox(card);
    box->setLook(theme.card, theme.cardBorder, 16);
    box->setContentsMargins(1, 1, 1, 1);
    outer->addWidget(box);
    return box;
}

void seeThrough(QScrollArea *scroll)
{
    // The viewport and the content each fill their own background, so both are turned off. Without
    // a content widget yet, just the viewport changes.
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget *content = scroll->widget())
        content->setAutoFillBackground(false);
}

} // namespace CycleParts

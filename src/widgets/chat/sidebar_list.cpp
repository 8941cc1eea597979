/*
 * Draws a scrollable list of two-line rows under an add button, with a text in place of the rows
 * when there are none. showRows() hands each content to a reused row widget by position, and
 * setContent() repaints the rows that differ. Taps run the other way, from a row through the
 * lambdas set in showRows() to the list's handlers, with the id the row holds at that moment. The
 * accent is a function called while painting, so a new colour needs a repaint but no new widgets.
 */
#include "widgets/chat/sidebar_list.h"

#include "theme/app_theme.h"
#include "widgets/common/plain_tooltip.h"
#include "widgets/common/style_sheet.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kRowHeight = 48;
constexpr int kCloseSize = 22;
const QColor kGrey(0x9C, 0xA3, 0xAF);

// Replaces the alpha of the colour instead of multiplying it. The parameter is a copy, so the
// caller's colour stays as it was.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}
} // namespace

SidebarListRow::SidebarListRow(std::function<QColor()> accent, QWidget *parent)
    : TapBox(parent)
    , _accent(std::move(accent))
    , _close(new TapBox(this))
{
    setFixedHeight(kRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setPainter([this](QPainter &p, const TapBox &) { paintRow(p); });
    _close->setObjectName(QStringLiteral("rowClose"));
    _close->setFixedSize(kCloseSize, kCloseSize);
    _close->setPainter([](QPainter &p, const TapBox &box) {
        const ThemeData t = AppTheme::current(AppTheme::isDark);
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(5, 5, -5, -5), GlyphIcon::Kind::close,
                         box.isHovered() ? t.mainText : kGrey);
    });
}

// Equal content returns early, which lets showRows() pass every row on each call without causing
// repaints. The closable flag acts twice: it shows the close box here and narrows the text in
// paintRow().
void SidebarListRow::setContent(const Content &content)
{
    if (content == _content)
        return;
    _content = content;
    _close->setVisible(content.closable);
    // The tooltip carries the full title, since the painted one may be elided.
    setToolTip(plainToolTip(content.title));
    update();
}

void SidebarListRow::setOnClose(std::function<void()> onClose) { _close->setOnTap(std::move(onClose)); }

void SidebarListRow::resizeEvent(QResizeEvent *event)
{
    TapBox::resizeEvent(event);
    // Placed by hand, as the row has no layout. In a row 240 wide the box starts at x 210 and y
    // 13; paintRow() counts on the same 8 pixel margin.
    _close->move(width() - 8 - kCloseSize, (height() - kCloseSize) / 2);
}

void SidebarListRow::paintRow(QPainter &p) const
{
    const bool dark = AppTheme::isDark;
    const QColor accent = _accent();
    // The half pixels put the one pixel outline on pixel centres, so it stays sharp. The remaining
    // 2 pixels above and below keep the backgrounds of neighbouring rows apart.
    const QRectF r = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
    p.setRenderHint(QPainter::Antialiasing);
    if (_content.selected) {
        p.setPen(QPen(withAlpha(accent, 0.32), 1));
        p.setBrush(withAlpha(accent, 0.10));
        p.drawRoundedRect(r, 9, 9);
    } else if (isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(255, 255, 255, 10) : QColor(15, 23, 42, 8));
        p.drawRoundedRect(r, 9, 9);
    }
    if (_content.playTile) {
        // Tile and plain icon share the centre x 20 (9 + 11 and 12 + 8), so both kinds of row line
        // up.
        const QRectF tile(9, height() / 2.0 - 11, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accent, 0.12));
        p.drawRoundedRect(tile, 6, 6);
        const QPointF c = tile.center();
        p.setBrush(accent);
        p.drawPolygon(QPolygonF({c + QPointF(-3, -5), c + QPointF(5, 0), c + QPointF(-3, 5)}));
    } else {
        QColor iconColor = _content.selected ? accent : kGrey;
        // The globe keeps a softened accent whether the row is selected or not, overriding the
        // choice above.
        if (_content.icon == GlyphIcon::Kind::globe)
            iconColor = withAlpha(accent, 0.7);
        GlyphIcon::paint(p, QRectF(12, height() / 2.0 - 8, 16, 16), _content.icon, iconColor);
    }

    const qreal left = 38;
    // Ends the text 4 pixels before the close box: at width 240 that is x 206, or 230 without the
    // box.
    const qreal right = width() - (_content.closable ? 8 + kCloseSize + 4 : 10);
    QFont title = AppTheme::font(13, _content.selected ? QFont::DemiBold : QFont::Medium);
    const QColor titleColor = _content.selected ? (dark ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x11, 0x18, 0x27))
                                                : (dark ? QColor(0xB8, 0xB8, 0xB8) : QColor(0x4B, 0x55, 0x63));
    p.setFont(title);
    p.setPen(titleColor);
    // In a row 48 high the title takes y 7 to 25 and the subtitle 25 to 41. The lower bound of 0
    // keeps the width from going negative in a very narrow row.
    const QRectF titleRect(left, height() / 2.0 - 17, std::max<qreal>(0, right - left), 18);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(title).elidedText(_content.title, Qt::ElideRight, titleRect.width()));
    const QFont sub = AppTheme::font(11);
    p.setFont(sub);
    p.setPen(kGrey);
    const QRectF subRect(left, height() / 2.0 + 1, titleRect.width(), 16);
    p.drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(sub).elidedText(_content.subtitle, Qt::ElideRight, subRect.width()));
}

SidebarList::SidebarList(const QString &buttonText, const QString &emptyText, std::function<QColor()> accent,
                         QWidget *parent)
    : QWidget(parent)
    , _accent(std::move(accent))
    , _buttonText(buttonText)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 4, 8, 8);
    outer->setSpacing(8);
    _add = new TapBox(this);
    _add->setObjectName(QStringLiteral("sidebarAddButton"));
    _add->setFixedHeight(34);
    _add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _add->setPainter([this](QPainter &p, const TapBox &box) {
        const QString &buttonText = _buttonText;
        const QColor a = _accent();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(a, box.isHovered() ? 0.7 : 0.45), 1));
        p.setBrush(box.isHovered() ? withAlpha(a, 0.06) : QColor(Qt::transparent));
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        const QFont f = AppTheme::font(12, QFont::DemiBold);
        const qreal textW = QFontMetricsF(f).horizontalAdvance(buttonText);
        // Centres plus sign, gap and text as one group. With a box 200 wide and text of 80, the
        // sign starts at (200 - 14 - 6 - 80) / 2 = 50 and the text at 70.
        const qreal x = (box.width() - 14 - 6 - textW) / 2;
        GlyphIcon::paint(p, QRectF(x, box.height() / 2.0 - 7, 14, 14), GlyphIcon::Kind::plus, a);
        p.setFont(f);
        p.setPen(a);
        p.drawText(QRectF(x + 20, 0, textW + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, buttonText);
    });
    outer->addWidget(_add);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The rows take the viewport's width, so long titles are elided instead of needing a
    // horizontal scroll bar.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(_scroll);
    content->setObjectName(QStringLiteral("sidebarListRows"));
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(2);
    // This stretch stays the last item and takes the spare height, which keeps a short list at the
    // top.
    _column->addStretch(1);
    _scroll->setWidget(content);
    // The scroll area turns the fill of its widget on: the sidebar shows through.
    content->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(_scroll, 1);

    _empty = new QLabel(emptyText, this);
    _empty->setObjectName(QStringLiteral("sidebarEmptyText"));
    _empty->setAlignment(Qt::AlignCenter);
    setTextColor(_empty, kGrey);
    QFont emptyFont;
    emptyFont.setPixelSize(12); // the size alone: the rest follows the list's font
    _empty->setFont(emptyFont);
    // Shares the stretch of the scroll area because it takes the same place: showRows() shows one
    // and hides the other.
    outer->addWidget(_empty, 1);
    _empty->hide();
}

// The button is painted from _buttonText and needs an explicit update, while the label repaints
// itself.
void SidebarList::setTexts(const QString &buttonText, const QString &emptyText)
{
    if (buttonText != _buttonText) {
        _buttonText = buttonText;
        _add->update();
    }
    if (emptyText != _empty->text())
        _empty->setText(emptyText);
}

// Asks for the label's own hidden flag, not isVisible(), so the answer also holds while the list
// or its window is not on screen.
bool SidebarList::showsEmptyText() const { return !_empty->isHidden(); }

QString SidebarList::emptyText() const { return _empty->text(); }

// May be called before or after showRows(), because the rows look up these members at each tap
// instead of keeping copies.
void SidebarList::setHandlers(std::function<void(const QString &)> onTap, std::function<void(const QString &)> onClose)
{
    _onTap = std::move(onTap);
    _onClose = std::move(onClose);
}

// The pool of rows grows to the longest list seen and is never cut down. Going from five rows to
// three hides the last two, and a later call fills them again. As no row is deleted, a tap handler
// may call this while its own row is still running.
void SidebarList::showRows(const QList<SidebarListRow::Content> &rows)
{
    while (_rows.size() < rows.size()) {
        auto *row = new SidebarListRow(_accent, _column->parentWidget());
        row->setObjectName(QStringLiteral("sidebarRow"));
        // The handlers read the row's id when they run: a tap that changes
        // the list (and so the rows' contents) never replaces a running one.
        row->setOnTap([this, row] {
            if (_onTap)
                _onTap(row->content().id);
        });
        row->setOnClose([this, row] {
            if (_onClose)
                _onClose(row->content().id);
        });
        // The index equals the number of existing rows, which puts the new one after them and
        // before the stretch.
        _column->insertWidget(int(_rows.size()), row);
        _rows.append(row);
    }
    // Walks the whole pool, not just the given rows, so that surplus widgets get hidden. Hidden
    // widgets take no space in the layout.
    for (int i = 0; i < _rows.size(); ++i) {
        SidebarListRow *row = _rows.at(i);
        if (i >= rows.size()) {
            row->hide();
            continue;
        }
        // A row repaints itself when its content changed.
        row->setContent(rows.at(i));
        row->show();
    }
    // Kept apart from _rows.size(), which also counts the hidden rows.
    _shown = int(rows.size());
    _scroll->setVisible(!rows.isEmpty());
    _empty->setVisible(rows.isEmpty());
    // The rows and the add button take the accent and the theme: the list
    // repaints as a whole only when those changed, not at every notification.
    const Look look{_accent().rgba(), AppTheme::isDark};
    // The look is compared by value, so a new accent or theme is noticed at the next call even
    // when every row's content stayed equal and setContent() repainted nothing.
    if (look != _drawnLook) {
        _drawnLook = look;
        update();
    }
}

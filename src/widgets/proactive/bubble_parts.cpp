/*
 * Paints the resting tab, the collapsed bubble and the round mark that the bubble and the chat
 * header share. The widgets hold only a count, a side or a text; their setters store it and ask
 * for a repaint, and the paint events derive everything else from it. The badge and the mark are
 * free functions, so the tab can put the same badge on its own shape.
 */
#include "widgets/proactive/bubble_parts.h"

#include "theme/app_theme.h"
#include "widgets/common/plain_tooltip.h"
#include "widgets/proactive/bubble_geometry.h"
#include "widgets/common/glyph_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

const QColor kBadgeRed{0xEF, 0x44, 0x44};

// At most `maxLines` lines of `text` in `width`, the last one cut with an ellipsis.
QStringList wrappedLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList out;
    // QTextLayout does not break at a newline character, but it does at a line separator, so
    // newlines are swapped first.
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, with its breaks turned into spaces,
        // and is elided if too long. With maxLines 3 this happens once two lines are stored.
        if (out.size() == maxLines - 1) {
            const QString rest = layout.text().mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            out << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out << layout.text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

} // namespace

namespace BubbleParts {

void paintBadge(QPainter &painter, const QPointF &centre, int count)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QString label = QString::number(count);
    const QFont font = AppTheme::font(10, QFont::Bold);
    // A label 6 wide keeps the minimum of 16 and gives a circle; one 14 wide stretches the badge
    // to a pill of 22.
    const qreal w = std::max<qreal>(16, QFontMetricsF(font).horizontalAdvance(label) + 8);
    const QRectF r(centre.x() - w / 2, centre.y() - 8, w, 16);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(kBadgeRed);
    painter.drawRoundedRect(r, 8, 8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(r, Qt::AlignCenter, label);
    painter.restore();
}

void paintZarvoAvatar(QPainter &painter, const QRectF &rect, int count)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(rect.topLeft(), rect.bottomRight());
    fill.setColorAt(0, AppTheme::accentBlue.lighter(125));
    fill.setColorAt(1, AppTheme::accentBlue);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect);
    const qreal icon = rect.width() * 0.6;
    // The stars fill 60 percent of the circle's width, centred: 18 of 30 pixels.
    GlyphIcon::paint(painter, QRectF(rect.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                     GlyphIcon::Kind::stars, Qt::white);
    painter.restore();
    if (count > 1)
        paintBadge(painter, rect.topRight() + QPointF(-3, 3), count);
}

} // namespace BubbleParts

ZarvoAvatar::ZarvoAvatar(int count, QWidget *parent)
    : QWidget(parent)
    , _count(count)
{
    // Room for the badge beyond the 30 x 30 circle.
    setFixedSize(36, 36);
}

void ZarvoAvatar::setCount(int count)
{
    if (_count == count)
        return;
    _count = count;
    update();
}

void ZarvoAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The circle starts 6 pixels down to leave room for the badge. Its centre falls at (27, 9), so
    // a badge of minimum width spans 19 to 35 across and 1 to 17 down, inside the 36 x 36 widget.
    BubbleParts::paintZarvoAvatar(painter, QRectF(0, 6, 30, 30), _count);
}

HalfCircleTab::HalfCircleTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("proactiveTab"));
    setFixedSize(BubbleGeometry::kTab.toSize());
    setCursor(Qt::PointingHandCursor);
}

void HalfCircleTab::setState(int count, bool left)
{
    if (_count == count && _left == left)
        return;
    _count = count;
    _left = left;
    update();
}

void HalfCircleTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    const qreal r = 34;
    // Straight on the edge side, rounded with radius 34 towards the window.
    QPainterPath path;
    if (_left) {
        path.moveTo(0, 0);
        path.lineTo(w - r, 0);
        // With the tab at 54 x 68, the arc's box is a 68 pixel square, so the curve is a true half
        // circle. It starts at the top at x = 20 and sweeps clockwise to the bottom; the other
        // branch mirrors it with a positive sweep.
        path.arcTo(QRectF(w - 2 * r, 0, 2 * r, h), 90, -180);
        path.lineTo(0, h);
    } else {
        path.moveTo(w, 0);
        path.lineTo(r, 0);
        path.arcTo(QRectF(0, 0, 2 * r, h), 90, 180);
        path.lineTo(w, h);
    }
    path.closeSubpath();
    QLinearGradient fill(0, 0, w, h);
    fill.setColorAt(0, AppTheme::accentBlue.lighter(125));
    fill.setColorAt(1, AppTheme::accentBlue);
    painter.fillPath(path, fill);
    const qreal icon = 24;
    // The stars sit 2 pixels off the middle, towards the straight side.
    const qreal cx = _left ? w / 2 - 2 : w / 2 + 2;
    GlyphIcon::paint(painter, QRectF(cx - icon / 2, h / 2 - icon / 2, icon, icon), GlyphIcon::Kind::stars, Qt::white);
    if (_count > 1)
        BubbleParts::paintBadge(painter, QPointF(_left ? w - 12 : 12, 9), _count);
}

BubbleCollapsed::BubbleCollapsed(QWidget *parent)
    : QWidget(parent)
    , _avatar(new ZarvoAvatar(1, this))
{
    setObjectName(QStringLiteral("proactiveBubble"));
    setFixedSize(BubbleGeometry::kBubble.toSize());
    setCursor(Qt::OpenHandCursor);
    // Centres the circle rather than the widget: y is 11, and the circle's middle lies 21 below
    // that, at 32 of 64.
    _avatar->move(12, (height() - 36) / 2 - 3);
}

void BubbleCollapsed::setState(const QString &text, int count)
{
    _text = text;
    _avatar->setCount(count);
    // The tooltip is made from the whole text, since the bubble itself may cut it.
    setToolTip(plainToolTip(text));
    update();
}

int BubbleCollapsed::count() const
{
    return _avatar->count();
}

void BubbleCollapsed::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(AppTheme::accentBlue, 1));
    painter.setBrush(theme.card);
    painter.drawRoundedRect(r, 18, 18);
    const QFont font = AppTheme::font(12);
    painter.setFont(font);
    painter.setPen(theme.mainText);
    // The mark's widget ends at 12 + 36 = 48, so the text starts 6 pixels after it.
    const qreal left = 54;
    const qreal width = r.width() - left - 12;
    const QStringList lines = wrappedLines(_text, font, width, 3);
    const qreal lineH = QFontMetricsF(font).height();
    // Centres the lines as one block, so a single line sits level with the mark.
    qreal y = (height() - lineH * lines.size()) / 2;
    for (const QString &line : lines) {
        painter.drawText(QRectF(left, y, width, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineH;
    }
}

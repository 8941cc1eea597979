/*
 * Draws the app's icons with QPainter calls in fixed 24 x 24 coordinates. paint() opens a Grid,
 * which saves the painter and maps the coordinates onto the target rectangle, then one switch case
 * draws the shape, and the Grid's destructor restores the painter. Outline icons use the pen set
 * by the Grid; solid ones swap it for a brush of the same colour. pixmap() and GlyphLabel both go
 * through paint(), so an icon has the same shape in a pixmap and in a widget.
 */
#include "widgets/common/glyph_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace GlyphIcon {

namespace {

QPainterPath sparkle(qreal cx, qreal cy, qreal r)
{
    // A four-pointed star with concave sides.
    QPainterPath p;
    // The path visits the four tips, each r away from the centre. The centre is the control point
    // of every side, which pulls the sides inwards.
    p.moveTo(cx, cy - r);
    p.quadTo(cx, cy, cx + r, cy);
    p.quadTo(cx, cy, cx, cy + r);
    p.quadTo(cx, cy, cx - r, cy);
    p.quadTo(cx, cy, cx, cy - r);
    p.closeSubpath();
    return p;
}

// A calendar: the page, the header line and two rings ending at ringBottom.
void drawCalendar(QPainter &painter, qreal ringBottom)
{
    // The page's top edge is at y = 5 and the rings start at y = 3, so they stick out 2 units
    // above it.
    painter.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
    painter.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
    painter.drawLine(QPointF(8, 3), QPointF(8, ringBottom));
    painter.drawLine(QPointF(16, 3), QPointF(16, ringBottom));
}

// A sheet of paper with text lines at the given heights; the last one is
// short when shortLast.
void drawSheet(QPainter &painter, const QRectF &sheet, qreal radius, std::initializer_list<qreal> lines,
               bool shortLast)
{
    painter.drawRoundedRect(sheet, radius, radius);
    qsizetype i = 0;
    for (const qreal y : lines) {
        // i is raised before the comparison, so it counts from 1 and equals the size on the last
        // line. That line ends at 12.5 instead of 15.5 when shortLast is set.
        const bool last = ++i == qsizetype(lines.size());
        painter.drawLine(QPointF(8.5, y), QPointF(last && shortLast ? 12.5 : 15.5, y));
    }
}

// A speech bubble with its tail at the lower left.
void drawBubble(QPainter &painter, qreal radius, qreal tailX)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(3, 4, 18, 13), radius, radius);
    painter.drawPath(bubble);
    // The bubble's bottom edge lies at 4 + 13 = 17, so the tail starts and ends exactly on it.
    // tailX moves just the tip.
    painter.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(tailX, 21), QPointF(12, 17)}));
}

} // namespace

Grid::Grid(QPainter &painter, const QRectF &rect, const QColor &color, qreal penWidth)
    : _painter(painter)
{
    // Saving comes before the first change, so that the destructor's restore() undoes the hint,
    // transform, pen and brush together.
    _painter.save();
    _painter.setRenderHint(QPainter::Antialiasing);
    // Translating before scaling keeps the offset in the caller's units. On a 48 x 48 rectangle
    // the scale is 2, so a pen of width 2 comes out 4 units wide there; a rectangle that isn't
    // square stretches the icon.
    _painter.translate(rect.topLeft());
    _painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    _painter.setPen(QPen(color, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    _painter.setBrush(Qt::NoBrush);
}

Grid::~Grid()
{
    // Pairs with the save() in the constructor. The painter is held by reference and must outlive
    // the grid, and saves made in between must be restored first.
    _painter.restore();
}

void paint(QPainter &painter, const QRectF &rect, Kind kind, const QColor &color)
{
    // The grid needs a name: an unnamed temporary would be destroyed at the end of this statement
    // and undo the setup before anything is drawn.
    const Grid grid(painter, rect, color, 2.0);
    // Copied after the grid has set its pen, so a case can change the width and keep the colour
    // and the round caps.
    QPen pen = painter.pen();

    // There is no default case, so a kind without a case of its own paints nothing.
    switch (kind) {
    case Kind::stars:
        // Solid icons drop the pen, because a 2-unit outline would grow the shape by 1 unit on
        // each side.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(sparkle(10, 13, 8));
        painter.drawPath(sparkle(18.5, 5.5, 3.5));
        break;
    case Kind::bell: {
        QPainterPath p;
        p.moveTo(6, 16);
        p.lineTo(6, 11);
        p.cubicTo(6, 7, 8.5, 4.5, 12, 4.5);
        p.cubicTo(15.5, 4.5, 18, 7, 18, 11);
        p.lineTo(18, 16);
        p.lineTo(20, 18);
        p.lineTo(4, 18);
        p.closeSubpath();
        painter.drawPath(p);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 180 and running 180 degrees draws the lower half of the ellipse, the clapper
        // under the bell.
        painter.drawArc(QRectF(10, 18.5, 4, 3), 180 * 16, 180 * 16);
        break;
    }
    case Kind::dragHandle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The dots sit at x = 9 and 15 and y = 6, 12 and 18, which centres them on the grid.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                painter.drawEllipse(QPointF(9 + col * 6, 6 + row * 6), 1.6, 1.6);
        break;
    case Kind::list:
        for (int row = 0; row < 3; ++row) {
            // With the round-capped pen a single point comes out as a dot as wide as the pen, here
            // the row's bullet.
            painter.drawPoint(QPointF(4.5, 6 + row * 6));
            painter.drawLine(QPointF(9, 6 + row * 6), QPointF(20, 6 + row * 6));
        }
        break;
    case Kind::grid:
        // Squares of 7 in steps of 9 cover 4 to 20 on both axes, which leaves an equal margin of 4
        // all round.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                painter.drawRoundedRect(QRectF(4 + col * 9, 4 + row * 9, 7, 7), 1.5, 1.5);
        break;
    case Kind::repeat: {
        // The arcs run from 30 to 180 and from 210 to 360 degrees, leaving two gaps of 30 degrees.
        // The arrowheads below meet the arcs' starting points: 30 degrees on a radius of 8 is
        // about (18.9, 8), and 210 degrees is about (5.1, 16).
        painter.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
        painter.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
        painter.drawLine(QPointF(18.9, 8), QPointF(19.5, 3.5));
        painter.drawLine(QPointF(18.9, 8), QPointF(14.5, 7.5));
        painter.drawLine(QPointF(5.1, 16), QPointF(4.5, 20.5));
        painter.drawLine(QPointF(5.1, 16), QPointF(9.5, 16.5));
        break;
    }
    case Kind::moon: {
        QPainterPath outer;
        outer.addEllipse(QPointF(11, 12), 8, 8);
        QPainterPath bite;
        bite.addEllipse(QPointF(16, 8.5), 6.5, 6.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Cutting the smaller circle, which lies up and to the right, out of the larger one leaves
        // a crescent open to the upper right.
        painter.drawPath(outer.subtracted(bite));
        break;
    }
    case Kind::arrowRight:
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        painter.drawLine(QPointF(13, 6), QPointF(19, 12));
        painter.drawLine(QPointF(13, 18), QPointF(19, 12));
        break;
    case Kind::pointingHand: {
        QPainterPath p;
        p.moveTo(9, 13);
        p.lineTo(9, 4.5);
        p.cubicTo(9, 3, 11.5, 3, 11.5, 4.5);
        p.lineTo(11.5, 11);
        p.lineTo(17, 12);
        p.cubicTo(19, 12.5, 19.5, 14, 19, 16);
        p.lineTo(18, 20.5);
        p.lineTo(10.5, 20.5);
        p.lineTo(6, 15.5);
        p.cubicTo(5, 14.3, 6.5, 12.5, 8, 13.5);
        p.lineTo(9, 14.5);
        painter.drawPath(p);
        break;
    }
    case Kind::highlighter: {
        QPainterPath p;
        // The body is a rectangle turned by 45 degrees. The two lines after it run from its lower
        // end to a tip at (3, 20).
        p.moveTo(14, 4);
        p.lineTo(20, 10);
        p.lineTo(11, 19);
        p.lineTo(5, 13);
        p.closeSubpath();
        painter.drawPath(p);
        painter.drawLine(QPointF(5, 13), QPointF(3, 20));
        painter.drawLine(QPointF(3, 20), QPointF(11, 19));
        break;
    }
    case Kind::calendar:
        drawCalendar(painter, 6.5);
        break;
    case Kind::image:
        painter.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2.5, 2.5);
        painter.drawEllipse(QPointF(9, 9.5), 1.6, 1.6);
        painter.drawPolyline(QList<QPointF>{{4, 18}, {10, 13}, {14, 16.5}, {17, 14}, {20, 17}});
        break;
    case Kind::memo:
        drawSheet(painter, QRectF(5, 3.5, 14, 17), 2.5, {9, 12.5, 16}, true);
        break;
    case Kind::check:
        // The width is in grid units, so the tick's heavier stroke scales with the icon.
        pen.setWidthF(2.6);
        painter.setPen(pen);
        painter.drawPolyline(QList<QPointF>{{5.5, 12.5}, {10, 17}, {18.5, 7.5}});
        break;
    case Kind::bolt: {
        QPainterPath p;
        // The outline is symmetric about the centre (12, 12): the tip at (13.5, 2) answers to
        // (10.5, 22). A moved corner needs its opposite moved too.
        p.moveTo(13.5, 2);
        p.lineTo(4.5, 13.5);
        p.lineTo(11.5, 13.5);
        p.lineTo(10.5, 22);
        p.lineTo(19.5, 10.5);
        p.lineTo(12.5, 10.5);
        p.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(p);
        break;
    }
    case Kind::plus:
        painter.drawLine(QPointF(12, 5), QPointF(12, 19));
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Kind::gear: {
        painter.drawEllipse(QPointF(12, 12), 3, 3);
        // Eight teeth stand 45 degrees apart, reaching from the ring at radius 6.2 out to 8.6. For
        // i = 1 the tooth runs from about (16.4, 16.4) to (18.1, 18.1).
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            painter.drawLine(QPointF(12 + 6.2 * std::cos(a), 12 + 6.2 * std::sin(a)),
                             QPointF(12 + 8.6 * std::cos(a), 12 + 8.6 * std::sin(a)));
        }
        painter.drawEllipse(QPointF(12, 12), 6.2, 6.2);
        break;
    }
    case Kind::close:
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Kind::globe:
        painter.drawEllipse(QPointF(10.5, 10.5), 7, 7);
        painter.drawEllipse(QRectF(7.5, 3.5, 6, 14));
        painter.drawLine(QPointF(3.5, 10.5), QPointF(17.5, 10.5));
        // The globe is off centre, spanning 3.5 to 17.5, to make room for this stroke, which gives
        // it a handle like a magnifying glass.
        painter.drawLine(QPointF(16, 16), QPointF(21, 21));
        break;
    case Kind::refresh: {
        // The arc runs from 60 to 340 degrees and leaves an 80-degree gap on the right. The head
        // is an open path of two strokes near the arc's start.
        painter.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(15.5, 3);
        head.lineTo(16.2, 6.3);
        head.lineTo(12.8, 7.2);
        painter.drawPath(head);
        break;
    }
    case Kind::menu:
        for (int y : {6, 12, 18})
            painter.drawLine(QPointF(4, y), QPointF(20, y));
        break;
    case Kind::terminal:
        painter.drawRoundedRect(QRectF(3, 4, 18, 16), 2.5, 2.5);
        painter.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(10, 12), QPointF(7, 15)}));
        painter.drawLine(QPointF(12, 15), QPointF(17, 15));
        break;
    case Kind::chevronLeft:
        // The left and right chevrons mirror each other about x = 12, so they look balanced as a
        // pair.
        painter.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
        break;
    case Kind::chevronRight:
        painter.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case Kind::chevronDown:
        painter.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(12, 16), QPointF(19, 9)}));
        break;
    case Kind::chat:
        drawBubble(painter, 3, 7);
        break;
    case Kind::bookmark: {
        QPainterPath p;
        p.moveTo(6, 3);
        p.lineTo(18, 3);
        p.lineTo(18, 21);
        // The notch rises 5 units above the two lower corners.
        p.lineTo(12, 16);
        p.lineTo(6, 21);
        p.closeSubpath();
        painter.drawPath(p);
        break;
    }
    case Kind::note:
        drawSheet(painter, QRectF(5, 3, 14, 18), 2, {8, 12, 16}, false);
        break;
    case Kind::calendarTab:
        // The calendar with rings reaching a little into the page, as the
        // narrow layout's tab shows it.
        drawCalendar(painter, 7);
        break;
    case Kind::reanalyze:
        // The arc ends at 360 degrees, leaving a gap of 60. Its start, 60 degrees on a radius of
        // 8, is about (16, 5.1), where both strokes of the arrowhead begin.
        painter.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 300 * 16);
        painter.drawLine(QPointF(16, 5.1), QPointF(20.5, 4));
        painter.drawLine(QPointF(16, 5.1), QPointF(17, 9.5));
        break;
    case Kind::pageNote:
        drawSheet(painter, QRectF(5, 3, 14, 18), 2, {8.5, 12.5, 16.5}, true);
        break;
    case Kind::pageChat:
        drawBubble(painter, 4, 6.5);
        break;
    case Kind::screenshot:
        // Each corner bracket has two arms of 5 units, with the corners at 3 and 21 on both axes.
        painter.drawLine(QPointF(3, 8), QPointF(3, 3));
        painter.drawLine(QPointF(3, 3), QPointF(8, 3));
        painter.drawLine(QPointF(16, 3), QPointF(21, 3));
        painter.drawLine(QPointF(21, 3), QPointF(21, 8));
        painter.drawLine(QPointF(21, 16), QPointF(21, 21));
        painter.drawLine(QPointF(21, 21), QPointF(16, 21));
        painter.drawLine(QPointF(8, 21), QPointF(3, 21));
        painter.drawLine(QPointF(3, 21), QPointF(3, 16));
        painter.drawEllipse(QPointF(12, 12), 3.5, 3.5);
        break;
    case Kind::sortLines:
        painter.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        painter.drawLine(QPointF(4, 12), QPointF(14, 12));
        painter.drawLine(QPointF(4, 17.5), QPointF(8, 17.5));
        break;
    case Kind::sortBars:
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        // A radius of 1.5 is half the bar's height, so the ends are fully round. The bars shrink
        // from 18 to 12 to 6 in steps of 5.5 downwards.
        painter.drawRoundedRect(QRectF(3, 5, 18, 3), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(3, 10.5, 12, 3), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(3, 16, 6, 3), 1.5, 1.5);
        break;
    case Kind::checkCircle:
        painter.drawEllipse(QRectF(3, 3, 18, 18));
        painter.drawLine(QPointF(8, 12.5), QPointF(11, 15.5));
        painter.drawLine(QPointF(11, 15.5), QPointF(16.5, 9));
        break;
    case Kind::book:
        // An open book: two pages meeting at the spine.
        painter.drawLine(QPointF(12, 6.5), QPointF(12, 20));
        painter.drawPolygon(QPolygonF({QPointF(12, 6.5), QPointF(8, 5), QPointF(3, 5), QPointF(3, 18), QPointF(8, 18),
                                       QPointF(12, 20), QPointF(16, 18), QPointF(21, 18), QPointF(21, 5),
                                       QPointF(16, 5)}));
        break;
    }
}

QPixmap pixmap(Kind kind, int size, const QColor &color, qreal devicePixelRatio)
{
    // size is in logical pixels: 16 at a ratio of 2 allocates 32 x 32 device pixels.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    // Set before the painter opens, so that painting to a rectangle of the logical size fills the
    // whole pixmap.
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it is cleared before the icon is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    GlyphIcon::paint(p, QRectF(0, 0, size, size), kind, color);
    return pm;
}

} // namespace GlyphIcon

GlyphLabel::GlyphLabel(GlyphIcon::Kind kind, int size, QWidget *parent)
    : QWidget(parent)
    , _kind(kind)
{
    setFixedSize(size, size);
    // Clicks and hovers go to the widget beneath, so an icon laid over a button doesn't swallow
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphLabel::setKind(GlyphIcon::Kind kind)
{
    // Setting the same kind again costs no repaint.
    if (_kind == kind)
        return;
    _kind = kind;
    update();
}

void GlyphLabel::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    update();
}

void GlyphLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    GlyphIcon::paint(p, QRectF(rect()), _kind, _color);
}

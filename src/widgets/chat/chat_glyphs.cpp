/*
 * Draws the chat's line icons from fixed coordinates. paint() first sets up a grid on the painter
 * for the target rectangle and colour, then one switch picks the strokes by kind, and the
 * page-like kinds share page() for their outline. Shapes are meant to stay unfilled unless a case
 * sets the brush itself, so a case that fills one part clears the brush before it goes on.
 */
#include "widgets/chat/chat_glyphs.h"

#include "widgets/common/glyph_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace ChatGlyph {

namespace {
// The top right corner is cut from (14, 3) to (19, 8), and the separate polyline adds the fold
// through (14, 8). Callers place their own marks inside the box from x = 6 to 19 and y = 3 to 21,
// below the fold.
void page(QPainter &p)
{
    QPainterPath path;
    path.moveTo(6, 3);
    path.lineTo(14, 3);
    path.lineTo(19, 8);
    path.lineTo(19, 21);
    path.lineTo(6, 21);
    path.closeSubpath();
    p.drawPath(path);
    p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
}
} // namespace

void paint(QPainter &painter, const QRectF &rect, Kind kind, const QColor &color)
{
    // Must come before the switch, since the cases draw in grid units and not in pixels. In an 18
    // px square one unit is 18 / 24 = 0.75 px.
    const GlyphIcon::Grid grid(painter, rect, color, 1.8);
    QPainter &p = painter;
    switch (kind) {
    case Kind::plusCircle:
        // A radius of 9 around (12, 12) leaves 3 units free on each side; the arms of the plus
        // reach 4 units from the centre.
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case Kind::paperclip: {
        // One open stroke: down to the left from (17, 11), round the lower bend, up to the right,
        // round the upper bend, down again and into the inner arm that ends at (15, 9).
        QPainterPath path;
        path.moveTo(17, 11);
        path.lineTo(10.5, 17.5);
        path.cubicTo(8.5, 19.5, 5, 19.5, 5, 16);
        path.cubicTo(5, 14.5, 6, 13.5, 6.5, 13);
        path.lineTo(13.5, 6);
        path.cubicTo(15, 4.5, 18, 5, 18, 7.5);
        path.cubicTo(18, 8.5, 17.5, 9, 17, 9.5);
        path.lineTo(10.5, 16);
        path.cubicTo(9.5, 17, 8, 16, 9, 15);
        path.lineTo(15, 9);
        p.drawPath(path);
        break;
    }
    case Kind::picture:
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2.5, 2.5);
        p.drawEllipse(QPointF(9, 9.5), 1.6, 1.6);
        // The hills stop half a unit short of the frame, whose sides are at x = 3.5 and 20.5.
        p.drawPolyline(QPolygonF({QPointF(4, 17), QPointF(9.5, 12.5), QPointF(13, 15.5), QPointF(16, 13),
                                  QPointF(20, 16.5)}));
        break;
    case Kind::robot:
        p.drawRoundedRect(QRectF(4.5, 8, 15, 11), 3, 3);
        p.drawLine(QPointF(12, 8), QPointF(12, 4.5));
        p.drawEllipse(QPointF(12, 4), 1, 1);
        // The fill is meant for the two eyes alone, so the brush is cleared right after them.
        p.setBrush(color);
        p.drawEllipse(QPointF(9, 13), 1.1, 1.1);
        p.drawEllipse(QPointF(15, 13), 1.1, 1.1);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(2.5, 12), QPointF(2.5, 15));
        p.drawLine(QPointF(21.5, 12), QPointF(21.5, 15));
        break;
    case Kind::mic:
    case Kind::micFilled:
        // The two microphone kinds differ only in the fill of the capsule.
        if (kind == Kind::micFilled)
            p.setBrush(color);
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 180 degrees and spanning 180 more draws the lower half, whose lowest point
        // at y = 6 + 12 = 18 is where the stem begins.
        p.drawArc(QRectF(5.5, 6, 13, 12), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 18), QPointF(12, 21));
        break;
    case Kind::arrowUp:
        p.drawLine(QPointF(12, 19), QPointF(12, 5));
        p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)}));
        break;
    case Kind::download:
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(7, 10.5), QPointF(12, 15.5), QPointF(17, 10.5)}));
        // The tray is left open at the top; its sides start at y = 16, just below the arrow's tip
        // at 15.5.
        p.drawPolyline(QPolygonF({QPointF(4.5, 16), QPointF(4.5, 20), QPointF(19.5, 20), QPointF(19.5, 16)}));
        break;
    case Kind::check:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
        break;
    case Kind::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Kind::document:
        page(p);
        p.drawLine(QPointF(9, 12), QPointF(16, 12));
        p.drawLine(QPointF(9, 15), QPointF(16, 15));
        p.drawLine(QPointF(9, 18), QPointF(13, 18));
        break;
    case Kind::pdfPage: {
        page(p);
        QFont f;
        // The size counts in grid units like the coordinates: letters of 5 units in a text box 8
        // units high and as wide as the page.
        f.setPixelSize(5);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(6, 11, 13, 8), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case Kind::table:
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        // The frame spans y = 4.5 to 19.5, so lines at 9.5 and 14.5 divide it into three rows of 5
        // units.
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
        p.drawLine(QPointF(9.5, 4.5), QPointF(9.5, 19.5));
        break;
    case Kind::slides:
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
        p.drawLine(QPointF(12, 16), QPointF(12, 20));
        p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
        p.drawPolyline(QPolygonF({QPointF(7, 13), QPointF(10, 10), QPointF(13, 12), QPointF(17, 8)}));
        break;
    case Kind::book:
        p.drawPolyline(QPolygonF({QPointF(12, 6.5), QPointF(12, 20)}));
        // Both halves form one closed outline that meets the spine at its ends, (12, 6.5) and (12,
        // 20). The sides mirror each other about x = 12, so a point moved on one side needs its
        // partner moved too.
        p.drawPolygon(QPolygonF({QPointF(12, 6.5), QPointF(8, 5), QPointF(3, 5), QPointF(3, 18), QPointF(8, 18),
                                 QPointF(12, 20), QPointF(16, 18), QPointF(21, 18), QPointF(21, 5),
                                 QPointF(16, 5)}));
        break;
    case Kind::swap:
        // The lower arrow is the upper one given a half turn about (12, 12): (4, 8) becomes (20,
        // 16) and (19, 8) becomes (5, 16).
        p.drawLine(QPointF(4, 8), QPointF(19, 8));
        p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(19, 8), QPointF(15, 12)}));
        p.drawLine(QPointF(20, 16), QPointF(5, 16));
        p.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(5, 16), QPointF(9, 20)}));
        break;
    case Kind::file:
        page(p);
        break;
    case Kind::camera:
        p.drawRoundedRect(QRectF(3, 7, 18, 13), 2.5, 2.5);
        // The hump has no lower edge of its own; the top of the body at y = 7 closes it.
        p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(9.5, 4.5), QPointF(14.5, 4.5), QPointF(16, 7)}));
        p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
        break;
    case Kind::brokenImage:
        // The frame is drawn as two open halves. The crack starts at the upper end of the left
        // half, (11, 4.5), and finishes at the lower end of the right half, (12, 19.5), which
        // leaves a gap on its other side.
        p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(3.5, 4.5), QPointF(3.5, 19.5), QPointF(9, 19.5)}));
        p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(20.5, 4.5), QPointF(20.5, 19.5), QPointF(12, 19.5)}));
        p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(13, 9), QPointF(10.5, 12), QPointF(13.5, 15),
                                  QPointF(12, 19.5)}));
        break;
    case Kind::sparkles: {
        // All four curves use the centre as control point, which pulls the sides inward and leaves
        // sharp tips at distance r above, right, below and left.
        auto star = [&p](QPointF c, qreal r) {
            QPainterPath path;
            path.moveTo(c.x(), c.y() - r);
            path.quadTo(c.x(), c.y(), c.x() + r, c.y());
            path.quadTo(c.x(), c.y(), c.x(), c.y() + r);
            path.quadTo(c.x(), c.y(), c.x() - r, c.y());
            path.quadTo(c.x(), c.y(), c.x(), c.y() - r);
            p.drawPath(path);
        };
        // Filling with the pen's colour makes body and outline one shape.
        p.setBrush(p.pen().color());
        star(QPointF(10, 13), 7);
        star(QPointF(18.5, 5.5), 3.5);
        star(QPointF(19, 18), 2.5);
        break;
    }
    case Kind::arrowUpRight:
        p.drawLine(QPointF(7, 17), QPointF(17, 7));
        p.drawPolyline(QPolygonF({QPointF(9, 7), QPointF(17, 7), QPointF(17, 15)}));
        break;
    case Kind::chatBubble: {
        QPainterPath path;
        path.addRoundedRect(QRectF(3.5, 4.5, 17, 12), 3, 3);
        p.drawPath(path);
        // The tail's two upper ends lie on the bubble's lower edge, at y = 4.5 + 12 = 16.5.
        p.drawPolyline(QPolygonF({QPointF(8, 16.5), QPointF(7, 20.5), QPointF(12, 16.5)}));
        break;
    }
    }
}

} // namespace ChatGlyph

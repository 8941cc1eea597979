/*
 * Draws a cycle icon into a given rectangle and colour. paint looks at which kind the variant
 * holds: a common one goes straight to GlyphIcon::paint, one of the cycle views' own gets a
 * GlyphIcon::Grid first and is then drawn by paintOwn. paintOwn works in grid coordinates and
 * leaves scaling to that set-up, so it isn't meant to be called without it.
 */
#include "widgets/cycles/cycle_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace CycleIcons {

namespace {

// Outlines use the pen they find; filled shapes set the brush themselves. The switch has no
// default, so a kind added to the enum draws nothing until it gets a case here.
void paintOwn(QPainter &painter, Kind kind, const QColor &color)
{
    switch (kind) {
    case Kind::globe:
        painter.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        painter.drawEllipse(QRectF(8.3, 3.5, 7.4, 17));
        painter.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
        break;
    case Kind::search:
        painter.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        // At 45 degrees the rim of the lens lies near 15.1 (10.5 + 6.5 x 0.707), so the handle
        // starts just outside it.
        painter.drawLine(QPointF(15.5, 15.5), QPointF(20.5, 20.5));
        break;
    case Kind::play: {
        QPainterPath tri;
        // The box from 8 to 19 sits right of the middle, but the triangle's centre of mass is at x
        // = 35 / 3, about 11.7, which looks centred.
        tri.moveTo(8, 5);
        tri.lineTo(19, 12);
        tri.lineTo(8, 19);
        tri.closeSubpath();
        painter.setBrush(color);
        painter.drawPath(tri);
        break;
    }
    case Kind::timer:
        painter.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
        painter.drawLine(QPointF(12, 13.5), QPointF(12, 9.5));
        painter.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
        painter.drawLine(QPointF(18.5, 6), QPointF(19.8, 4.8));
        break;
    case Kind::clock:
        painter.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        painter.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case Kind::moreHoriz:
        // Without a pen the dots keep their radius of 1.9.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const qreal x : {5.5, 12.0, 18.5})
            painter.drawEllipse(QPointF(x, 12), 1.9, 1.9);
        break;
    case Kind::copy:
        painter.drawRoundedRect(QRectF(8.5, 8.5, 12, 12), 2, 2);
        // The rear sheet has the same 12-unit side, moved up and left by 5, and stays open where
        // the front one covers it.
        painter.drawPolyline(QPolygonF({QPointF(15.5, 5), QPointF(15.5, 3.5), QPointF(3.5, 3.5), QPointF(3.5, 15.5),
                                        QPointF(5, 15.5)}));
        break;
    case Kind::checklist:
        painter.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(5.5, 8.5), QPointF(8.5, 4.5)}));
        painter.drawPolyline(QPolygonF({QPointF(3.5, 15.5), QPointF(5.5, 17.5), QPointF(8.5, 13.5)}));
        painter.drawLine(QPointF(12, 7), QPointF(20.5, 7));
        painter.drawLine(QPointF(12, 16), QPointF(20.5, 16));
        break;
    case Kind::errorCircle:
        painter.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
        // Comes after the circle and the bar, which need the pen; the dot is fill alone.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 16.2), 1.3, 1.3);
        break;
    case Kind::merge:
        painter.drawEllipse(QPointF(6.5, 5.5), 2.3, 2.3);
        painter.drawEllipse(QPointF(6.5, 18.5), 2.3, 2.3);
        painter.drawEllipse(QPointF(17.5, 12), 2.3, 2.3);
        // The lines end on the rims of the nodes: 5.5 + 2.3 = 7.8 and 18.5 - 2.3 = 16.2, and the
        // curve stops at 17.5 - 2.3 = 15.2.
        painter.drawLine(QPointF(6.5, 7.8), QPointF(6.5, 16.2));
        {
            QPainterPath curve;
            curve.moveTo(6.5, 7.8);
            curve.cubicTo(6.5, 11, 10, 12, 15.2, 12);
            painter.drawPath(curve);
        }
        break;
    case Kind::document:
        painter.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        painter.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 8.5));
        painter.drawLine(QPointF(8.5, 12.5), QPointF(15.5, 12.5));
        painter.drawLine(QPointF(8.5, 16.5), QPointF(12.5, 16.5));
        break;
    case Kind::chevronUp:
        painter.drawPolyline(QPolygonF({QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)}));
        break;
    }
}

} // namespace

void paint(QPainter &painter, const QRectF &rect, const Any &icon, const QColor &color)
{
    if (const auto *common = std::get_if<GlyphIcon::Kind>(&icon)) {
        GlyphIcon::paint(painter, rect, *common, color);
        return;
    }
    // Must be a named local: a temporary would be destroyed before paintOwn runs.
    const GlyphIcon::Grid grid(painter, rect, color, 2.0);
    paintOwn(painter, std::get<Kind>(icon), color);
}

} // namespace CycleIcons

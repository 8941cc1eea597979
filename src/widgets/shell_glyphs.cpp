/*
 * Draws a single icon, chosen by kind, into a given rectangle and colour. The target is first
 * mapped onto a 24 by 24 grid, so the shapes in the switch are written in grid units whatever the
 * final size. Most are strokes made with a shared round-ended pen, while a few turn the pen off
 * and fill a path instead. The caller's painter gets its state back at the end.
 */
#include "widgets/shell_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ShellGlyphs {

void paint(QPainter &painter, const QRectF &rect, Kind kind, const QColor &color)
{
    // Paired with restore() after the switch. A case must therefore leave with break; a return
    // would hand the caller a moved and scaled painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // For a 12 x 12 target the scale is 0.5, so grid point (12, 12) lands 6 px from the corner and
    // the 2 unit pen becomes 1 px wide. A target that is not square stretches the icon.
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);

    switch (kind) {
    case Kind::bolt: {
        QPainterPath p;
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
        // Eight teeth, 45 degrees apart, run from radius 6.2 to 8.6. For i = 1 the tooth goes from
        // about (16.4, 16.4) to (18.1, 18.1). Its inner end lies on the rim drawn after the loop.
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
        painter.drawLine(QPointF(16, 16), QPointF(21, 21));
        break;
    case Kind::refresh: {
        // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock. The
        // arc starts at 60 and ends at 340 degrees, leaving a gap at the right; the arrow head
        // sits at the 60 degree end.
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
        painter.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
        break;
    case Kind::chevronRight:
        painter.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case Kind::chevronDown:
        painter.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(12, 16), QPointF(19, 9)}));
        break;
    case Kind::chat: {
        QPainterPath p;
        p.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        painter.drawPath(p);
        // The tail starts and ends at y = 17, the bubble's lower edge (4 + 13), so it joins the
        // outline.
        painter.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(7, 21), QPointF(12, 17)}));
        break;
    }
    case Kind::bookmark: {
        QPainterPath p;
        p.moveTo(6, 3);
        p.lineTo(18, 3);
        p.lineTo(18, 21);
        p.lineTo(12, 16);
        p.lineTo(6, 21);
        p.closeSubpath();
        painter.drawPath(p);
        break;
    }
    case Kind::note:
        painter.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        for (int y : {8, 12, 16})
            painter.drawLine(QPointF(8.5, y), QPointF(15.5, y));
        break;
    case Kind::sparkle: {
        QPainterPath p;
        // Adds a four-pointed star to the shared path. Using the centre as control point bends
        // each side inwards. star(10, 13, 8) has its tips at (10, 5), (18, 13), (10, 21) and (2,
        // 13).
        const auto star = [&](qreal cx, qreal cy, qreal r) {
            p.moveTo(cx, cy - r);
            p.quadTo(cx, cy, cx + r, cy);
            p.quadTo(cx, cy, cx, cy + r);
            p.quadTo(cx, cy, cx - r, cy);
            p.quadTo(cx, cy, cx, cy - r);
            p.closeSubpath();
        };
        star(10, 13, 8);
        star(18.5, 5.5, 3.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(p);
        break;
    }
    case Kind::calendar:
        painter.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
        // Runs from edge to edge of the frame, which ends at 3.5 + 17 = 20.5.
        painter.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        painter.drawLine(QPointF(8, 3), QPointF(8, 7));
        painter.drawLine(QPointF(16, 3), QPointF(16, 7));
        break;
    }
    painter.restore();
}

} // namespace ShellGlyphs

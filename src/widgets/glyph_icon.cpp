/*
 * Draws small line and solid icons from vector shapes, so they can be painted at any size and in
 * any colour. paint() holds all the shapes, laid out on a 24 x 24 grid that it maps onto the
 * target rectangle. pixmap() and GlyphLabel both go through it, one to get an image and the other
 * to show an icon as a widget.
 */
#include "widgets/glyph_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace GlyphIcon {

namespace {

// Each side is a curve from one tip to the next with the centre as its control point, which pulls
// it inwards. With centre (10, 13) and radius 8 the tips are (10, 5), (18, 13), (10, 21) and (2,
// 13).
QPainterPath sparkle(qreal cx, qreal cy, qreal r)
{
    // A four-pointed star with concave sides.
    QPainterPath p;
    p.moveTo(cx, cy - r);
    p.quadTo(cx, cy, cx + r, cy);
    p.quadTo(cx, cy, cx, cy + r);
    p.quadTo(cx, cy, cx - r, cy);
    p.quadTo(cx, cy, cx, cy - r);
    p.closeSubpath();
    return p;
}

} // namespace

void paint(QPainter &painter, const QRectF &rect, Kind kind, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // Width and height scale separately, so a rectangle that is not square stretches the glyph.
    // The pen scales too: its width of 2 comes out as 1 px at size 12.
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // Outlined glyphs use the pen set above; solid ones switch to a brush without a pen. Cases
    // must leave by break, not return, so that restore() below still runs. A kind without a case
    // draws nothing.
    switch (kind) {
    case Kind::stars:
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
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the lower half of the ellipse.
        painter.drawArc(QRectF(10, 18.5, 4, 3), 180 * 16, 180 * 16);
        break;
    }
    case Kind::dragHandle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                painter.drawEllipse(QPointF(9 + col * 6, 6 + row * 6), 1.6, 1.6);
        break;
    case Kind::list:
        for (int row = 0; row < 3; ++row) {
            // The round cap turns this point into a dot as wide as the pen.
            painter.drawPoint(QPointF(4.5, 6 + row * 6));
            painter.drawLine(QPointF(9, 6 + row * 6), QPointF(20, 6 + row * 6));
        }
        break;
    case Kind::grid:
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                painter.drawRoundedRect(QRectF(4 + col * 9, 4 + row * 9, 7, 7), 1.5, 1.5);
        break;
    case Kind::repeat: {
        // Two arcs of 150 degrees leave gaps of 30 degrees between them. The arrowheads sit where
        // the arcs start: at 30 degrees that is x = 12 + 8 * cos 30 = 18.9 and y = 12 - 8 * sin 30
        // = 8, and the other is opposite, at (5.1, 16).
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
        // The crescent is what remains of the large circle once the smaller, offset one is cut
        // out.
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
        painter.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
        painter.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        painter.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        painter.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        break;
    case Kind::image:
        painter.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2.5, 2.5);
        painter.drawEllipse(QPointF(9, 9.5), 1.6, 1.6);
        painter.drawPolyline(QList<QPointF>{{4, 18}, {10, 13}, {14, 16.5}, {17, 14}, {20, 17}});
        break;
    case Kind::memo:
        painter.drawRoundedRect(QRectF(5, 3.5, 14, 17), 2.5, 2.5);
        painter.drawLine(QPointF(8.5, 9), QPointF(15.5, 9));
        painter.drawLine(QPointF(8.5, 12.5), QPointF(15.5, 12.5));
        painter.drawLine(QPointF(8.5, 16), QPointF(12.5, 16));
        break;
    case Kind::check:
        pen.setWidthF(2.6);
        // The painter holds its own copy of the pen, so the new width counts only once it is set
        // again.
        painter.setPen(pen);
        painter.drawPolyline(QList<QPointF>{{5.5, 12.5}, {10, 17}, {18.5, 7.5}});
        break;
    }
    painter.restore();
}

QPixmap pixmap(Kind kind, int size, const QColor &color, qreal devicePixelRatio)
{
    // Size is in logical pixels: 16 at a ratio of 2 allocates 32 x 32. Setting the ratio before
    // the painter opens keeps the drawing coordinates at 0 to 16.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until it is filled.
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
    // Mouse events pass through to the widget beneath, so an icon placed on a button does not
    // block its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphLabel::setKind(GlyphIcon::Kind kind)
{
    // An unchanged value returns early and saves a repaint; setColor() does the same.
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

/*
 * Draws the vault's icons from vector paths instead of image files, so one outline serves any size
 * and color. shape() supplies the outline in grid units, paint() maps it onto a rectangle, and
 * both icon() and VaultIconLabel go through paint(), which keeps button icons and standalone ones
 * alike.
 */
#include "widgets/vault/vault_icons.h"

#include "widgets/common/glyph_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace VaultIcons {

namespace {

// The switch names each Kind and has no default, so a new Kind needs its own case here; without
// one the path comes back empty and nothing is drawn.
QPainterPath shape(Kind kind)
{
    QPainterPath p;
    switch (kind) {
    case Kind::shield:
        p.moveTo(12, 3);
        p.lineTo(19, 6);
        p.lineTo(19, 11);
        p.cubicTo(19, 16, 15.5, 19.5, 12, 21);
        p.cubicTo(8.5, 19.5, 5, 16, 5, 11);
        p.lineTo(5, 6);
        p.closeSubpath();
        // closeSubpath() has finished the outline, so this moveTo starts the check mark as a
        // separate, open stroke.
        p.moveTo(9, 12);
        p.lineTo(11.2, 14.2);
        p.lineTo(15.5, 9.8);
        break;
    case Kind::lock:
        p.addRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        p.moveTo(8, 10.5);
        p.lineTo(8, 7.5);
        // Qt measures angles counterclockwise from three o'clock, so starting at 180 and sweeping
        // -180 goes over the top, from (8, 7.5) to (16, 7.5). It starts exactly where the line
        // before it ends; otherwise arcTo() would add a joining line.
        p.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        p.lineTo(16, 10.5);
        break;
    case Kind::person:
        p.addEllipse(QPointF(12, 8), 3.8, 3.8);
        p.moveTo(4.5, 20.5);
        p.cubicTo(4.5, 15.5, 8, 14, 12, 14);
        p.cubicTo(16, 14, 19.5, 15.5, 19.5, 20.5);
        break;
    case Kind::key:
        p.addEllipse(QPointF(8, 15), 4, 4);
        // The shaft starts on the ring's rim: (10.8, 12.2) lies 2.8 right of and 2.8 above the
        // center (8, 15), about 3.96 away against a radius of 4.
        p.moveTo(10.8, 12.2);
        p.lineTo(19.5, 3.5);
        p.moveTo(16, 7);
        p.lineTo(18.5, 9.5);
        p.moveTo(18, 5);
        p.lineTo(20.5, 7.5);
        break;
    case Kind::eye:
    // Both share the whole eye, and eyeOff only adds the slash, so the two line up when one
    // replaces the other.
    case Kind::eyeOff:
        p.moveTo(2.5, 12);
        p.cubicTo(5, 7, 8.5, 5, 12, 5);
        p.cubicTo(15.5, 5, 19, 7, 21.5, 12);
        p.cubicTo(19, 17, 15.5, 19, 12, 19);
        p.cubicTo(8.5, 19, 5, 17, 2.5, 12);
        p.closeSubpath();
        p.addEllipse(QPointF(12, 12), 3, 3);
        if (kind == Kind::eyeOff) {
            p.moveTo(4, 3.5);
            p.lineTo(20, 20.5);
        }
        break;
    case Kind::copy:
        p.addRoundedRect(QRectF(8.5, 8.5, 11.5, 12), 2, 2);
        // Only the visible part of the rear sheet is traced, from the front sheet's top edge round
        // to its left edge at (8.5, 17). These are strokes without a fill, so a full second
        // rectangle would show through the front one.
        p.moveTo(15.5, 8.5);
        p.lineTo(15.5, 5.5);
        p.arcTo(QRectF(11.5, 3.5, 4, 4), 0, 90);
        p.lineTo(6, 3.5);
        p.arcTo(QRectF(4, 3.5, 4, 4), 90, 90);
        p.lineTo(4, 15);
        p.arcTo(QRectF(4, 13, 4, 4), 180, 90);
        p.lineTo(8.5, 17);
        break;
    case Kind::pencil:
        p.moveTo(4, 20);
        p.lineTo(5, 15.5);
        p.lineTo(15.5, 5);
        p.lineTo(19, 8.5);
        p.lineTo(8.5, 19);
        p.closeSubpath();
        p.moveTo(13, 7.5);
        p.lineTo(16.5, 11);
        break;
    case Kind::bin:
        p.moveTo(4, 6.5);
        p.lineTo(20, 6.5);
        p.moveTo(9.5, 6.5);
        p.lineTo(9.5, 4);
        p.lineTo(14.5, 4);
        p.lineTo(14.5, 6.5);
        p.moveTo(6, 6.5);
        p.lineTo(7, 20);
        p.lineTo(17, 20);
        p.lineTo(18, 6.5);
        p.moveTo(10, 10);
        p.lineTo(10, 16.5);
        p.moveTo(14, 10);
        p.lineTo(14, 16.5);
        break;
    case Kind::plus:
        p.moveTo(12, 5);
        p.lineTo(12, 19);
        p.moveTo(5, 12);
        p.lineTo(19, 12);
        break;
    case Kind::close:
        p.moveTo(6, 6);
        p.lineTo(18, 18);
        p.moveTo(18, 6);
        p.lineTo(6, 18);
        break;
    }
    return p;
}

} // namespace

void paint(QPainter &painter, const QRectF &rect, Kind kind, const QColor &color)
{
    // Has to be a named object that exists before drawPath(): it receives the painter, the target
    // and the color, while the path itself knows only grid units.
    const GlyphIcon::Grid grid(painter, rect, color, 1.8);
    painter.drawPath(shape(kind));
}

QIcon icon(Kind kind, int size, const QColor &color)
{
    QIcon out;
    // One pixmap for normal and one for double density screens, so QIcon can choose a sharp one.
    // For size 16 they are 16 and 32 pixels wide, yet both are painted as 0 to 16, because the
    // device pixel ratio is set before the painter is opened.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap holds undefined pixels, so it is cleared before the strokes go on.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, size, size), kind, color);
        // Ends painting before the pixmap is handed to the icon, as a pixmap should not be copied
        // while a painter is active on it.
        painter.end();
        out.addPixmap(pixmap);
    }
    return out;
}

} // namespace VaultIcons

VaultIconLabel::VaultIconLabel(VaultIcons::Kind kind, int size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , _kind(kind)
    , _color(color)
{
    setFixedSize(size, size);
    // Presses on the icon go to the widget beneath, as if the icon were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VaultIconLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    VaultIcons::paint(painter, rect(), _kind, _color);
}

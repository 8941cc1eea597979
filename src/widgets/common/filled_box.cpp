#include "widgets/common/filled_box.h"

#include <QPainter>
#include <QPainterPath>

FilledBox::FilledBox(QWidget *parent)
    : QWidget(parent)
{
}

void FilledBox::setLook(const QColor &fill, const QColor &border, int radius)
{
    if (fill == _fill && border == _border && radius == _radius)
        return;
    _fill = fill;
    _border = border;
    _radius = radius;
    update();
}

// Drawn as Qt's style sheets draw a box, so that a painted box matches one
// that still carries a sheet: the fill reaches under the border, the border
// is laid edge by edge with half of each corner's arc from either edge, and
// corners that do not fit the box are square.
void FilledBox::paint(QPainter &p, const QRect &rect, const QColor &fill, const QColor &border, int radius)
{
    if (2 * radius > rect.width() || 2 * radius > rect.height())
        radius = 0;
    const qreal r = radius;
    const int b = border.isValid() ? 1 : 0;
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!fill.isValid()) {
        // A border alone.
    } else if (radius == 0) {
        p.fillRect(rect, fill);
    } else {
        // The fill's outline runs through the middle of the border.
        const qreal m = b / 2.0;
        const qreal d = 2 * r - b;
        QPainterPath path;
        path.moveTo(x + r, y + m);
        path.lineTo(x + w - r, y + m);
        path.arcTo(x + w - m - 2 * r + b, y + m, d, d, 90, -90);
        path.lineTo(x + w - m, y + h - r);
        path.arcTo(x + w - m - 2 * r + b, y + h - m - 2 * r + b, d, d, 0, -90);
        path.lineTo(x + r, y + h - m);
        path.arcTo(x + m, y + h - 2 * r + m, d, d, 270, -90);
        path.lineTo(x + m, y + r);
        path.arcTo(x + m, y + m, d, d, 180, -90);
        path.closeSubpath();
        p.fillPath(path, fill);
    }
    if (b) {
        p.setPen(Qt::NoPen);
        p.setBrush(border);
        p.drawRect(QRectF(x + r, y + h - 1, w - 2 * r, 1));
        p.drawRect(QRectF(x + w - 1, y + r, 1, h - 2 * r));
        p.drawRect(QRectF(x, y + r, 1, h - 2 * r));
        p.drawRect(QRectF(x + r, y, w - 2 * r, 1));
        if (radius > 0) {
            p.setPen(QPen(border, 1, Qt::SolidLine, Qt::SquareCap));
            p.setBrush(Qt::NoBrush);
            const qreal d = 2 * r - 1;
            const qreal left = x + 0.5, right = x + w - 2 * r + 0.5;
            const qreal top = y + 0.5, bottom = y + h - 2 * r + 0.5;
            const auto arc = [&](qreal ax, qreal ay, int start, int span) {
                p.drawArc(QRectF(ax, ay, d, d), start * 16, span * 16);
            };
            arc(left, bottom, -90, -45);
            arc(right, bottom, -90, 45);
            arc(right, top, 45, -45);
            arc(right, bottom, 315, 45);
            arc(left, top, 135, 45);
            arc(left, bottom, 180, 45);
            arc(left, top, 135, -45);
            arc(right, top, 45, 45);
        }
    }
    p.restore();
}

void FilledBox::paintEvent(QPaintEvent *)
{
    if (!_fill.isValid() && !_border.isValid())
        return;
    QPainter p(this);
    paint(p, rect(), _fill, _border, _radius);
}

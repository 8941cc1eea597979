#include "widgets/common/filled_box.h"

#include <QPainter>

FilledBox::FilledBox(QWidget *parent)
    : QWidget(parent)
{
}

void FilledBox::setLook(const QColor &fill, const QColor &border, qreal radius, qreal borderWidth)
{
    if (fill == _fill && border == _border && radius == _radius && borderWidth == _borderWidth)
        return;
    _fill = fill;
    _border = border;
    _radius = radius;
    _borderWidth = borderWidth;
    update();
}

void FilledBox::paintEvent(QPaintEvent *)
{
    const bool fill = _fill.isValid() && _fill.alpha() > 0;
    const bool border = _border.isValid() && _border.alpha() > 0 && _borderWidth > 0;
    if (!fill && !border)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, _radius > 0);
    // The border lies inside the rectangle, as a style sheet's does.
    const qreal inset = border ? _borderWidth / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(border ? QPen(_border, _borderWidth) : QPen(Qt::NoPen));
    p.setBrush(fill ? QBrush(_fill) : QBrush(Qt::NoBrush));
    const qreal r = qMax<qreal>(0, _radius - inset);
    if (r > 0)
        p.drawRoundedRect(box, r, r);
    else
        p.drawRect(box);
}

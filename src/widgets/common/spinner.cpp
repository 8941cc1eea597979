/*
 * Draws a 270-degree arc whose start angle advances on a 16 ms timer, which runs only between the
 * show and hide events.
 */
#include "widgets/common/spinner.h"

#include <QPainter>
#include <QTimer>

Spinner::Spinner(int size, QColor color, QWidget *parent)
    : QWidget(parent)
    , _color(std::move(color))
    , _timer(new QTimer(this))
{
    setFixedSize(size, size);
    _timer->setInterval(16);
    connect(_timer, &QTimer::timeout, this, [this] {
        // Eight degrees a tick make a full turn in 45 ticks, about 0.72 s.
        _angle = (_angle + 8) % 360;
        update();
    });
}

void Spinner::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    update();
}

void Spinner::showEvent(QShowEvent *event)
{
    _timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    _timer->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
    // turns the arc clockwise.
    p.drawArc(r, -_angle * 16, 270 * 16);
}

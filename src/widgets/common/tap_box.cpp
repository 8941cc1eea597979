/*
 * Turns mouse events into one action: a left press arms the box, and a left release within its
 * bounds runs the stored callback through tap(), which other code can also call directly. Hover
 * changes only ask for a repaint, and the paint callback receives the box so that it can read the
 * hover state.
 */
#include "widgets/common/tap_box.h"

#include <QMouseEvent>
#include <QPainter>

TapBox::TapBox(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TapBox::setPainter(Painter painter)
{
    _painter = std::move(painter);
    update();
}

void TapBox::setPreferredSize(QSize size)
{
    _preferred = size;
    // Tells the parent's layout that sizeHint() now answers differently.
    updateGeometry();
}

void TapBox::setInteractive(bool interactive)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    if (interactive)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TapBox::tap()
{
    if (_onTap)
        _onTap();
}

void TapBox::paintEvent(QPaintEvent *)
{
    if (!_painter)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _painter(p, *this);
}

void TapBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        _pressed = true;
    event->accept();
}

void TapBox::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void TapBox::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool wasPressed = _pressed;
    // Disarmed on a release outside the box too, so a press dragged off it runs nothing.
    _pressed = false;
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void TapBox::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TapBox::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

/*
 * Turns mouse movement on a narrow vertical handle into horizontal steps for its owner and shows
 * its state as a bar that grows and changes colour. The handle does not move itself: onDragStart,
 * onDragUpdate and onDragEnd report the drag, and the owner repositions it. _hovered and _dragging
 * feed isActive(), so each handler sets its flag before calling animateBar(). The tooltip runs on
 * the handle's own timer.
 */
#include "widgets/common/resize_handle.h"

#include "theme/app_theme.h"
#include "widgets/board/task_palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

ResizeHandle::ResizeHandle(Look look, QWidget *parent)
    : QWidget(parent)
    , _look(look)
    , _barHeight(look.idleBarHeight)
    , _barAnim(new QVariantAnimation(this))
    , _tooltipTimer(new QTimer(this))
{
    setFixedWidth(kWidth);
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_Hover);
    _barAnim->setDuration(_look.animationMs);
    _barAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_barAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _barHeight = v.toReal();
        update();
    });
    _tooltipTimer->setSingleShot(true);
    _tooltipTimer->setInterval(kTooltipDelayMs);
    connect(_tooltipTimer, &QTimer::timeout, this, &ResizeHandle::showTooltip);
}

bool ResizeHandle::isActive() const
{
    return _hovered || (_look.activeWhileDragging && _dragging);
}

void ResizeHandle::refresh()
{
    // Called at every notification: only another theme changes the bar.
    if (_paintedDark != AppTheme::isDark)
        update();
}

void ResizeHandle::animateBar()
{
    const qreal target = isActive() ? _look.activeBarHeight : _look.idleBarHeight;
    _barAnim->stop();
    // Starting from the present height avoids a jump when the pointer turns back midway: with 20
    // idle and 36 active, leaving at 30 runs from 30 to 20.
    _barAnim->setStartValue(_barHeight);
    _barAnim->setEndValue(target);
    _barAnim->start();
    // The colour switches at once with isActive(), without waiting for the animation's first step.
    update();
}

void ResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paintedDark = AppTheme::isDark;
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    const QColor color = isActive() ? TaskPalette::accent(theme.dark) : theme.cardBorder;
    const QRectF bar((width() - 2) / 2.0, (height() - _barHeight) / 2.0, 2, _barHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(bar, 1, 1);
}

void ResizeHandle::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    animateBar();
    if (!_tooltip.isEmpty())
        _tooltipTimer->start();
    QWidget::enterEvent(event);
}

void ResizeHandle::leaveEvent(QEvent *event)
{
    _hovered = false;
    _tooltipTimer->stop();
    QToolTip::hideText();
    animateBar();
    QWidget::leaveEvent(event);
}

bool ResizeHandle::event(QEvent *event)
{
    // The tooltip follows our own delay, not the style's.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QWidget::event(event);
}

void ResizeHandle::showTooltip()
{
    // The state is checked again because it may have changed during the delay.
    if (_tooltip.isEmpty() || !_hovered || _dragging)
        return;
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    // The cursor's height is held within the handle, and the text goes 18 px below that point.
    QToolTip::showText(mapToGlobal(QPoint(width() / 2, qBound(0, cursor.y(), height()) + 18)), _tooltip, this);
}

void ResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _dragging = true;
    // Global coordinates are needed because the owner moves the handle during the drag; a local x
    // would shift along with it.
    _lastX = event->globalPosition().x();
    _tooltipTimer->stop();
    QToolTip::hideText();
    animateBar();
    if (onDragStart)
        onDragStart();
    event->accept();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragging)
        return QWidget::mouseMoveEvent(event);
    const qreal x = event->globalPosition().x();
    // Each step counts from the previous event, not from the press: positions 500, 508, 505 report
    // 8 and then -3.
    const qreal dx = x - _lastX;
    _lastX = x;
    if (dx != 0 && onDragUpdate)
        onDragUpdate(dx);
    event->accept();
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before the callback, so the drag is already over when onDragEnd runs.
    _dragging = false;
    animateBar();
    if (onDragEnd)
        onDragEnd();
    event->accept();
}

void ResizeHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click here. Taken by onDoubleClick, it starts no
    // drag; without a callback, the base class passes it on to mousePressEvent() and a drag can
    // begin.
    if (event->button() == Qt::LeftButton && onDoubleClick) {
        onDoubleClick();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

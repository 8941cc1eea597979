/*
 * Tells a tap from a drag on one widget. A left press on the target starts tracking and puts the
 * filter on the whole application; moves become pan callbacks once they pass the system's drag
 * distance, and the release reports either the pan's velocity or a tap.
 */
#include "widgets/proactive/pan_tap_filter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

PanTapFilter::PanTapFilter(QWidget *target)
    : QObject(target)
    , _target(target)
{
    target->installEventFilter(this);
}

// The target may be destroyed in the middle of a press, while the filter is still installed on the
// application.
PanTapFilter::~PanTapFilter()
{
    qApp->removeEventFilter(this);
}

void PanTapFilter::finish()
{
    _pressed = false;
    qApp->removeEventFilter(this);
}

bool PanTapFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (watched != _target || e->button() != Qt::LeftButton)
            return false;
        _pressed = true;
        // The pan may hide the pressed widget (the tab becomes the bubble):
        // the moves and the release are followed wherever they go.
        qApp->installEventFilter(this);
        _panning = false;
        _pressAt = _last = e->globalPosition();
        _tracker.reset();
        _tracker.add(qint64(e->timestamp()), _last);
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!_pressed)
            return false;
        const QPointF at = e->globalPosition();
        if (!_panning) {
            // Until this distance is reached _last stays at the press point, so the first update
            // carries the whole movement so far. With a distance of 10, a move by (6, 5) counts as
            // 11 and is delivered in full.
            if ((at - _pressAt).manhattanLength() < QApplication::startDragDistance())
                return true;
            _panning = true;
            if (onPanStart)
                onPanStart();
        }
        _tracker.add(qint64(e->timestamp()), at);
        const QPointF delta = at - _last;
        _last = at;
        if (onPanUpdate)
            onPanUpdate(delta);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!_pressed || e->button() != Qt::LeftButton)
            return false;
        // Tracking ends before the callbacks run, so they find the application filter already
        // removed.
        finish();
        if (_panning) {
            _panning = false;
            if (onPanEnd)
                onPanEnd(_tracker.velocity());
        } else if (onTap) {
            onTap();
        }
        return true;
    }
    default:
        return false;
    }
}

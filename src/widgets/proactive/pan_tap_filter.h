#pragma once

#include "widgets/proactive/bubble_geometry.h"

#include <QObject>
#include <QPointF>

#include <functional>

// Turns the presses on one widget into a tap or a pan: a press that moves
// past the drag distance starts a pan (start, steps with the pointer's
// movement, end with the release velocity); one that does not is a tap.
class PanTapFilter : public QObject
{
public:
    std::function<void()> onTap;
    std::function<void()> onPanStart;
    std::function<void(QPointF)> onPanUpdate;
    std::function<void(QPointF)> onPanEnd; // velocity, pixels per second

    explicit PanTapFilter(QWidget *target);
    ~PanTapFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish();

    QWidget *_target;
    bool _pressed = false;
    bool _panning = false;
    QPointF _pressAt;
    QPointF _last;
    VelocityTracker _tracker;
};

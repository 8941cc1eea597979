#pragma once

#include <QList>
#include <QPair>
#include <QPointF>
#include <QSizeF>

// Where the proactive bubble's tab, floating bubble and chat card sit, and
// where a release sends them. Pure functions of the window size, so views
// and tests agree.
namespace BubbleGeometry {

inline constexpr QSizeF kTab{54, 68};
inline constexpr QSizeF kBubble{300, 64};
inline constexpr QSizeF kCard{380, 480};
inline constexpr qreal kFlingSpeed = 350; // pixels per second
inline constexpr int kSettleMs = 520;

// The tab's top, kept clear of the window's top and bottom.
qreal clampDockY(qreal dockY, qreal height);
// The chat card opened from the tab: 8 pixels from the tab's edge, at its height.
QPointF openCardPos(bool dockLeft, qreal dockY, QSizeF screen);
// The floating bubble pulled out of the tab.
QPointF pullOutPos(bool dockLeft, qreal dockY, QSizeF screen);
// One drag step: the bubble may hang 40 pixels off the left edge and reach
// 40 pixels from the right and bottom ones.
QPointF dragStep(QPointF pos, QPointF delta, QSizeF screen);

struct Settle
{
    bool left = true;
    qreal y = 0;
    QPointF target; // where the card or bubble glides to
};
// After a release: a fast fling picks its side, else the nearer half; the
// height carries on a little in the fling's direction.
Settle settle(QPointF pos, QPointF velocity, bool cardOpen, QSizeF screen);

} // namespace BubbleGeometry

// The release speed from the pointer moves of the last ~50 ms.
class VelocityTracker
{
public:
    static constexpr qint64 kWindowMs = 50;
    void reset() { _samples.clear(); }
    void add(qint64 ms, QPointF pos);
    // Pixels per second; zero with fewer than two samples in the window.
    QPointF velocity() const;

private:
    QList<QPair<qint64, QPointF>> _samples;
};

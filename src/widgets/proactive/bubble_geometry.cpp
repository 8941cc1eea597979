/*
 * Computes the resting, opening and dragging positions of the bubble from window sizes, and turns
 * pointer samples into the release velocity that settle() uses to pick a side.
 */
#include "widgets/proactive/bubble_geometry.h"

#include <algorithm>

namespace BubbleGeometry {

qreal clampDockY(qreal dockY, qreal height)
{
    // The inner max keeps the bounds in order, as std::clamp requires: a height of 150 gives 60 to
    // 60, not 60 to 30.
    return std::clamp(dockY, 60.0, std::max(60.0, height - 120));
}

QPointF openCardPos(bool dockLeft, qreal dockY, QSizeF screen)
{
    const qreal y = std::clamp(dockY, 8.0, std::max(8.0, screen.height() - 320));
    // 388 is the card width of 380 plus the gap of 8.
    return {dockLeft ? 8.0 : screen.width() - 388, y};
}

QPointF pullOutPos(bool dockLeft, qreal dockY, QSizeF screen)
{
    return {dockLeft ? 0.0 : screen.width() - kBubble.width(), dockY};
}

QPointF dragStep(QPointF pos, QPointF delta, QSizeF screen)
{
    const QPointF p = pos + delta;
    // Bounds that cross in a tiny window keep the lower one.
    const qreal x = std::max(-40.0, std::min(p.x(), screen.width() - 40));
    const qreal y = std::max(0.0, std::min(p.y(), screen.height() - 40));
    return {x, y};
}

Settle settle(QPointF pos, QPointF velocity, bool cardOpen, QSizeF screen)
{
    const qreal w = cardOpen ? kCard.width() : kBubble.width();
    Settle s;
    if (std::abs(velocity.x()) > kFlingSpeed)
        s.left = velocity.x() < 0;
    else
        s.left = pos.x() + w / 2 < screen.width() / 2;
    // Adds 80 ms of travel: from y 300 at 1000 pixels per second the target is 380, kept at least
    // 90 above the bottom.
    s.y = std::clamp(pos.y() + velocity.y() / 1000 * 80, 8.0, std::max(8.0, screen.height() - 90));
    s.target = QPointF(s.left ? 0.0 : screen.width() - w, s.y);
    return s;
}

} // namespace BubbleGeometry

void VelocityTracker::add(qint64 ms, QPointF pos)
{
    _samples.append({ms, pos});
    // The last two samples stay whatever their age, so velocity() has a pair to measure.
    while (_samples.size() > 2 && _samples.first().first < ms - kWindowMs)
        _samples.removeFirst();
}

QPointF VelocityTracker::velocity() const
{
    if (_samples.size() < 2)
        return {};
    const qint64 last = _samples.last().first;
    // The oldest sample still inside the window (or the one just before it).
    int from = int(_samples.size()) - 2;
    while (from > 0 && _samples.at(from - 1).first >= last - kWindowMs)
        --from;
    // Samples with equal timestamps would divide by zero.
    const qint64 dt = last - _samples.at(from).first;
    if (dt <= 0)
        return {};
    return (_samples.last().second - _samples.at(from).second) * (1000.0 / qreal(dt));
}

/*
 * Drives one progress value: each animation step stores it and calls the repaint callback, which
 * must therefore be callable.
 */
#include "widgets/common/toggle_animation.h"

ToggleAnimation::ToggleAnimation(int durationMs, std::function<void()> repaint, QObject *parent)
    : QVariantAnimation(parent)
    , _repaint(std::move(repaint))
{
    setDuration(durationMs);
    setEasingCurve(QEasingCurve::OutCubic);
    connect(this, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _progress = v.toReal();
        _repaint();
    });
}

void ToggleAnimation::moveTo(qreal target)
{
    const bool running = state() == QAbstractAnimation::Running;
    // The end value counts while running, the progress otherwise. On the way to 1 and standing at
    // 0.4, moveTo(1) is ignored, while moveTo(0) runs back from 0.4 over the full duration.
    if ((running && endValue().toReal() == target) || (!running && _progress == target))
        return;
    stop();
    setStartValue(_progress);
    setEndValue(target);
    start();
}

void ToggleAnimation::jumpTo(qreal target)
{
    stop();
    if (_progress == target)
        return;
    _progress = target;
    _repaint();
}

QColor ToggleAnimation::mix(const QColor &from, const QColor &to, qreal t)
{
    // Going from 0.2 to 0.6 at t = 0.5 gives 0.4; t is not clamped.
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

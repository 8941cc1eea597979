/*
 * Runs a card's two entrance animations, a fade that may wait for its turn and a rise that starts
 * at once, as progress values from 0 to 1. The owner learns of each step through one callback and
 * reads the values then. An entrance can also be taken up partway from the time already elapsed.
 */
#include "widgets/board/task_card/card_entrance.h"

#include "widgets/board/task_card.h"

#include <QTimer>
#include <QVariantAnimation>

namespace {

// An animation from 0 to 1 over ms milliseconds, eased out, that sets *value
// and reports every step.
QVariantAnimation *entranceAnimation(QObject *owner, int ms, qreal *value, const std::function<void()> &onStep)
{
    auto *anim = new QVariantAnimation(owner);
    anim->setDuration(ms);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // The value lives in the owner, which is also the animation's parent and the connection's
    // context, so no step can write to it after the owner is gone.
    QObject::connect(anim, &QVariantAnimation::valueChanged, owner, [value, onStep](const QVariant &v) {
        *value = v.toReal();
        onStep();
    });
    // A run that reaches its end settles on exactly 1; stopping it early does not come through
    // here.
    QObject::connect(anim, &QVariantAnimation::finished, owner, [value, onStep] {
        *value = 1;
        onStep();
    });
    return anim;
}

} // namespace

CardEntrance::CardEntrance(std::function<void()> onStep, QObject *parent)
    : QObject(parent)
    , _onStep(std::move(onStep))
    , _delay(new QTimer(this))
{
    _delay->setSingleShot(true);
    connect(_delay, &QTimer::timeout, this, [this] { startFade(0); });
}

void CardEntrance::startAfter(int delayMs)
{
    _delay->start(delayMs);
}

void CardEntrance::startFade(int fromMs)
{
    _started = true;
    if (!_fade)
        _fade = entranceAnimation(this, TaskCard::kEntranceMs, &_fadeT, _onStep);
    // Starting a running animation does nothing, so it is stopped first. The jump to fromMs has to
    // follow the start, which rewinds to the beginning.
    _fade->stop();
    _fade->start();
    if (fromMs > 0)
        _fade->setCurrentTime(fromMs);
}

void CardEntrance::playBoardEntrance()
{
    startRise(0);
}

void CardEntrance::startRise(int fromMs)
{
    _riseT = 0;
    if (!_rise)
        _rise = entranceAnimation(this, TaskCard::kBoardEntranceMs, &_riseT, _onStep);
    _rise->stop();
    _rise->start();
    if (fromMs > 0)
        _rise->setCurrentTime(fromMs);
    // Reports the starting position without waiting for the next tick.
    _onStep();
}

void CardEntrance::resume(qint64 elapsedMs, int index, bool boardEntrance)
{
    // A negative elapsed time counts as zero. With a stagger of 50 ms, index 3 has a delay of 150:
    // after 100 ms it waits 50 more, and after 200 ms it enters the fade 50 ms in, if the fade
    // lasts longer than that.
    elapsedMs = qMax<qint64>(0, elapsedMs);
    const qint64 delay = qint64(index) * TaskCard::kStaggerMs;
    // A pending delay or running fade from an earlier start would otherwise overwrite the state
    // chosen below.
    _delay->stop();
    if (_fade)
        _fade->stop();
    if (elapsedMs < delay) {
        _fadeT = 0;
        _started = false;
        _delay->start(int(delay - elapsedMs));
    } else if (elapsedMs - delay < TaskCard::kEntranceMs) {
        _fadeT = 0;
        startFade(int(elapsedMs - delay));
    } else {
        _started = true;
        _fadeT = 1;
    }
    if (_rise)
        _rise->stop();
    // The rise is compared with the whole elapsed time, not the time after the delay, so it is the
    // same for every index.
    if (boardEntrance && elapsedMs < TaskCard::kBoardEntranceMs) {
        startRise(int(elapsedMs));
    } else {
        _riseT = 1;
        _onStep();
    }
}

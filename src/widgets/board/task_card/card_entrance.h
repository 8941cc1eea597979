#pragma once

#include <QObject>

#include <functional>

class QTimer;
class QVariantAnimation;

// A card's entrance: after its turn in the stagger a fade and slide in, and
// in list mode the board's own rise from below. Both run from 0 to 1, eased;
// onStep runs whenever either moves, so the card can repaint its effect.
class CardEntrance : public QObject
{
public:
    CardEntrance(std::function<void()> onStep, QObject *parent);

    // The fade starts after delayMs; until then the card is fully transparent.
    void startAfter(int delayMs);
    // The entrance as it stands elapsedMs after the board first listed the
    // card's task, the card being the index-th in the stagger.
    void resume(qint64 elapsedMs, int index, bool boardEntrance);
    void playBoardEntrance();

    qreal fade() const { return _fadeT; }
    qreal rise() const { return _riseT; }
    bool started() const { return _started; }
    bool isDone() const { return _fadeT >= 1 && _riseT >= 1; }

private:
    void startFade(int fromMs);
    void startRise(int fromMs);

    std::function<void()> _onStep;
    QTimer *_delay;
    QVariantAnimation *_fade = nullptr;
    QVariantAnimation *_rise = nullptr;
    qreal _fadeT = 0; // eased
    qreal _riseT = 1; // eased; 1 when the board plays no entrance
    bool _started = false;
};

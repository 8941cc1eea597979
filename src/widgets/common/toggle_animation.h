#pragma once

#include <QColor>
#include <QVariantAnimation>

#include <functional>

// How far a two-state control has moved from its first state (0) to its
// second (1), eased out over a fixed time; the control paints from it.
class ToggleAnimation : public QVariantAnimation
{
    Q_OBJECT
public:
    ToggleAnimation(int durationMs, std::function<void()> repaint, QObject *parent);

    qreal progress() const { return _progress; }
    // Moves towards target, from wherever the control stands; nothing when it
    // is there already or on its way.
    void moveTo(qreal target);
    // Stands at target at once (a first build, a control out of sight).
    void jumpTo(qreal target);

    // The colour a share t of the way from one colour to another.
    static QColor mix(const QColor &from, const QColor &to, qreal t);

private:
    std::function<void()> _repaint;
    qreal _progress = 0;
};

#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class FlashEffect;

// Wraps a view and plays one short flash over it when asked: an outline and
// glow in a colour that swell and fade, the view nudged in from the left.
// A flash starts when the wrapper is built active (after its first frame) or
// when active turns from false to true; its end runs the done callback.
class FlashHighlight : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1400;

    FlashHighlight(QWidget *child, bool active, std::function<void()> onDone, const QColor &color,
                   qreal borderRadius, QWidget *parent = nullptr);
    ~FlashHighlight() override;

    QWidget *child() const { return _child; }
    // A new configuration: true after false restarts the flash from 0;
    // anything else leaves a running flash alone.
    void setActive(bool active);
    bool isActive() const { return _active; }
    void setOnDone(std::function<void()> onDone) { _onDone = std::move(onDone); }
    void setColor(const QColor &color);
    QColor color() const { return _color; }
    void setBorderRadius(qreal radius);
    qreal borderRadius() const { return _borderRadius; }

    // The flash's progress, 0..1; 0 and 1 show no flash.
    qreal progress() const { return _progress; }
    bool isFlashing() const { return _progress > 0 && _progress < 1; }

    // The look at progress t: strength s = sin(pi t) inside (0, 1), else 0;
    // the leftward shift in pixels that settles within the first 28 %.
    static qreal strength(qreal t);
    static qreal shift(qreal t);

private:
    void start();
    void applyProgress(qreal t);

    QWidget *_child;
    bool _active;
    std::function<void()> _onDone;
    QColor _color;
    qreal _borderRadius;
    qreal _progress = 0;
    QVariantAnimation *_anim = nullptr;
    FlashEffect *_effect = nullptr;
};

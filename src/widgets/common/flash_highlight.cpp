/*
 * Wraps a view and flashes it: an animation runs the progress from 0 to 1, and applyProgress()
 * installs a FlashEffect while strength() is above a small threshold and removes it otherwise. The
 * effect reads progress, colour and radius from the wrapper as it draws, so the setters store a
 * value and ask for a repaint. When the animation ends by itself, the effect is removed first and
 * the callback runs after it.
 */
#include "widgets/common/flash_highlight.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace {
// Close to either end sin(pi * t) is about pi * t, so this threshold is crossed some 0.0003 of the
// run away from the ends.
constexpr qreal kVisibleFrom = 0.001;
constexpr qreal kScaleGain = 0.02;
constexpr qreal kShiftPx = 10;
constexpr qreal kShiftSettlesAt = 0.28;
constexpr qreal kFillOpacity = 0.12;
constexpr qreal kBorderOpacity = 0.9;
constexpr qreal kBorderWidth = 1.6;
constexpr qreal kGlowOpacity = 0.45;
constexpr qreal kGlowBlur = 14;
constexpr int kGlowRings = 7;
// Room around the view for the glow, the growth and the shift.
constexpr int kMargin = 28;
} // namespace

// Paints the wrapped view moved and scaled for the flash, with the outline
// and glow over it; the wrapper installs it only while a flash is visible.
class FlashEffect : public QGraphicsEffect
{
public:
    FlashEffect(FlashHighlight *owner)
        : QGraphicsEffect(owner)
        , _owner(owner)
    {
    }

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        // Must cover whatever draw() paints outside the view. At the peak the outer ring reaches 1
        // + 14 px plus half its 2.5 px pen, 16.25 px in all, which leaves 11.75 px for growth and
        // shift. Larger glow constants need a larger margin.
        return rect.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    }

protected:
    void draw(QPainter *painter) override
    {
        const qreal t = _owner->progress();
        const qreal s = FlashHighlight::strength(t);
        QPoint offset;
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The shift comes before the scaling, so it is measured in unscaled pixels; the minus sign
        // starts the view on the left and lets it slide into place.
        painter->translate(-FlashHighlight::shift(t), 0);
        const QPointF c = box.center();
        // Moving the centre to the origin and back makes the view grow equally to both sides.
        painter->translate(c);
        painter->scale(1 + kScaleGain * s, 1 + kScaleGain * s);
        painter->translate(-c);
        painter->drawPixmap(offset, pm);

        const qreal radius = _owner->borderRadius();
        const QColor color = _owner->color();
        // The glow: rings growing outwards, fading with distance.
        const qreal blur = kGlowBlur * s;
        const qreal spread = s;
        painter->setBrush(Qt::NoBrush);
        for (int i = kGlowRings; i >= 1; --i) {
            // At the peak the outermost ring (i = 7) lies 15 px out with alpha 0.0225, the
            // innermost (i = 1) 3 px out with 0.1575. Rings are 2 px apart and the pen is 2.5 px
            // wide, so no gaps show.
            const qreal d = spread + blur * i / kGlowRings;
            QColor ring = color;
            ring.setAlphaF(float(kGlowOpacity * s * (1.0 - qreal(i) / (kGlowRings + 1)) / 2.5));
            painter->setPen(QPen(ring, blur / kGlowRings + 0.5));
            painter->drawRoundedRect(box.adjusted(-d, -d, d, d), radius + d, radius + d);
        }
        QColor fill = color;
        fill.setAlphaF(float(kFillOpacity * s));
        QColor border = color;
        border.setAlphaF(float(kBorderOpacity * s));
        painter->setBrush(fill);
        painter->setPen(QPen(border, kBorderWidth));
        // A pen straddles its path; half its width inwards keeps the outline inside the view's
        // box.
        const qreal inset = kBorderWidth / 2;
        painter->drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
        painter->restore();
    }

private:
    FlashHighlight *_owner;
};

FlashHighlight::FlashHighlight(QWidget *child, bool active, std::function<void()> onDone, const QColor &color,
                               qreal borderRadius, QWidget *parent)
    : QWidget(parent)
    , _child(child)
    , _active(active)
    , _onDone(std::move(onDone))
    , _color(color)
    , _borderRadius(borderRadius)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    if (_active) {
        // After the first frame, and only while this wrapper still exists.
        QTimer::singleShot(0, this, [this] { start(); });
    }
}

FlashHighlight::~FlashHighlight()
{
    // A flash cut short by removal reports nothing.
    if (_anim)
        _anim->disconnect(this);
}

// Just the step from off to on starts a flash. Switching off lets a running one finish, and a new
// flash needs false before the next true.
void FlashHighlight::setActive(bool active)
{
    const bool turnedOn = active && !_active;
    _active = active;
    if (turnedOn)
        start();
}

void FlashHighlight::setColor(const QColor &color)
{
    _color = color;
    if (_effect)
        _effect->update();
}

void FlashHighlight::setBorderRadius(qreal radius)
{
    _borderRadius = radius;
    if (_effect)
        _effect->update();
}

// Half a sine wave: 0 at both ends, about 0.71 at t = 0.25 and 1 at t = 0.5. The ends return an
// exact 0 instead of a rounding remainder.
qreal FlashHighlight::strength(qreal t)
{
    if (t <= 0 || t >= 1)
        return 0;
    return std::sin(std::numbers::pi * t);
}

// Falls from 10 px to 0 within the first 28% of the run. At t = 0.14 the eased value is 1 - 0.5^3
// = 0.875, which leaves 1.25 px.
qreal FlashHighlight::shift(qreal t)
{
    if (t <= 0 || t >= 1)
        return 0;
    static const QEasingCurve ease(QEasingCurve::OutCubic);
    return kShiftPx * (1 - ease.valueForProgress(qMin(t / kShiftSettlesAt, 1.0)));
}

void FlashHighlight::start()
{
    // The animation is created at the first flash and reused, so its signals are connected once
    // and the callback runs once per completed flash.
    if (!_anim) {
        _anim = new QVariantAnimation(this);
        _anim->setDuration(kDurationMs);
        _anim->setStartValue(0.0);
        _anim->setEndValue(1.0);
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyProgress(v.toReal()); });
        connect(_anim, &QVariantAnimation::finished, this, [this] {
            applyProgress(1.0);
            if (_onDone)
                _onDone();
        });
    }
    // Restarting mid-flash begins again from 0 without reporting an end.
    _anim->stop();
    _anim->start();
}

void FlashHighlight::applyProgress(qreal t)
{
    // Stored before the effect is touched, since draw() reads it back through progress().
    _progress = t;
    const bool visible = strength(t) > kVisibleFrom;
    if (visible && !_effect) {
        _effect = new FlashEffect(this);
        // The widget takes ownership of the effect; _effect merely refers to it.
        setGraphicsEffect(_effect);
    } else if (!visible && _effect) {
        setGraphicsEffect(nullptr); // deletes the effect
        // Cleared along with the deletion, so the setters do not reach a deleted effect and the
        // next flash creates a new one.
        _effect = nullptr;
    } else if (_effect) {
        _effect->update();
    }
}

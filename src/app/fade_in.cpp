#include "app/fade_in.h"

#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

namespace FadeIn {

void opacity(QWidget *widget, int durationMs)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto *anim = new QVariantAnimation(widget);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(durationMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(anim, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &v) { effect->setOpacity(v.toReal()); });
    QObject::connect(anim, &QVariantAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void slideUp(QWidget *widget, int durationMs, int riseBy, qreal startScale)
{
    opacity(widget, durationMs);
    // Growth is shown through the font size and the rise through the top
    // margin, so the layout keeps its place while the text moves.
    const QFont base = widget->font();
    const int baseSize = base.pixelSize() > 0 ? base.pixelSize() : 13;
    const QMargins margins = widget->contentsMargins();
    auto *anim = new QVariantAnimation(widget);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(durationMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(anim, &QVariantAnimation::valueChanged, widget, [=](const QVariant &v) {
        const qreal t = v.toReal();
        QFont f = base;
        f.setPixelSize(qMax(1, qRound(baseSize * (startScale + (1 - startScale) * t))));
        widget->setFont(f);
        const int shift = qRound(riseBy * (1 - t));
        widget->setContentsMargins(margins.left(), margins.top() + shift, margins.right(),
                                   qMax(0, margins.bottom() - shift));
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace FadeIn

#include "app/fade_in.h"

#include <QEvent>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace {

// The veil of FadeIn::fromColor: the colour at the animation's opacity,
// over the whole of its screen, blind to the pointer.
class Veil : public QWidget
{
public:
    Veil(QWidget *screen, const QColor &color)
        : QWidget(screen)
        , _color(color)
    {
        setObjectName(QStringLiteral("fadeInVeil"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        updateOpaque();
        setGeometry(screen->rect());
        screen->installEventFilter(this);
        show();
        raise();
    }

    void setCover(qreal cover)
    {
        _cover = cover;
        updateOpaque();
        update();
    }
    qreal cover() const { return _cover; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (_cover <= 0)
            return;
        QPainter p(this);
        QColor c = _color;
        c.setAlphaF(float(_cover * _color.alphaF()));
        p.fillRect(rect(), c);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Follows the screen's size, and stays above what the screen raises
        // (its own overlays fade in with it).
        if (event->type() == QEvent::Resize) {
            setGeometry(static_cast<QWidget *>(watched)->rect());
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        } else if (event->type() == QEvent::ChildAdded) {
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // While it covers its screen wholly, Qt paints nothing beneath it: the
    // screen's first frame (its cards, their effects, the memo page) would
    // be painted only to be hidden, and input would wait for it.
    void updateOpaque()
    {
        const bool opaque = _cover >= 1 && _color.alpha() == 255;
        if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
            setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    }

    QColor _color;
    qreal _cover = 1;
};

} // namespace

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

void fromColor(QWidget *widget, int durationMs, const QColor &from)
{
    // A fade already running on this screen ends at once: one veil a screen.
    // (Veil has no meta-object of its own: found by its name and its type.)
    for (QWidget *child : widget->findChildren<QWidget *>(QStringLiteral("fadeInVeil"), Qt::FindDirectChildrenOnly))
        delete dynamic_cast<Veil *>(child);
    auto *veil = new Veil(widget, from);
    auto *anim = new QVariantAnimation(veil);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    anim->setDuration(durationMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(anim, &QVariantAnimation::valueChanged, veil,
                     [veil](const QVariant &v) { veil->setCover(v.toReal()); });
    QObject::connect(anim, &QVariantAnimation::finished, veil, [veil] { veil->deleteLater(); });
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

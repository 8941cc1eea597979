#include "app/fade_in.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>

namespace {

// The veil of FadeIn::fromColor: the colour at the animation's opacity,
// over the whole of its screen, blind to the pointer.
//
// Once the screen shows through, each frame of the fade draws the screen
// from a picture of it with the colour over it: one copy and one fill, where
// a translucent veil over the live screen made every frame repaint the whole
// screen beneath it (cards and their effects, the sidebar, the memo page).
// Between frames the screen stays live: what it repaints (a typed key, a
// card that arrives) is painted as usual with the colour over it, and goes
// into the picture for the frames after.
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
        setOpaque(!showsScreen());
        setGeometry(screen->rect());
        screen->installEventFilter(this);
        show();
        raise();
    }

    void setCover(qreal cover)
    {
        _cover = cover;
        if (!showsScreen()) {
            update();
            return;
        }
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (_picture.isNull() || _picture.size() != pixels) {
            // The first frame that shows the screen (and the first after a
            // resize) paints it as usual, beneath the colour, and keeps what
            // was painted as the picture: the screen is painted once, as
            // any first frame paints it.
            _picture = QPixmap(pixels);
            _picture.setDevicePixelRatio(ratio);
            _stale = rect();
            setOpaque(false);
            repaint();
            retake();
            return;
        }
        // What the screen changed since the last frame is painted first, as
        // usual: painted with this frame, under the veil, it would pass
        // unseen and stay out of the picture.
        if (QWidget *top = window()) {
            QEvent pending(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(top, &pending);
        }
        retake();
        // Opaque to Qt for this frame only: Qt paints nothing beneath it. In
        // between, a change beneath reaches the screen (Qt drops a repaint
        // hidden under an opaque widget).
        setOpaque(true);
        _ownFrame = true;
        repaint();
        _ownFrame = false;
        setOpaque(false);
    }
    qreal cover() const { return _cover; }

    // The fade is over and its last frame showed the screen as it is: the
    // veil goes without Qt painting the screen again. Hidden or deleted as
    // it stands, a child has Qt repaint its whole rectangle, here every
    // widget of the screen (the cards, the page, the sidebar) only to show
    // the same pixels, a turn long enough to hold a key typed then. With
    // its updates off a hidden child marks nothing to repaint, and out of
    // its parent its deletion leaves the parent's place alone.
    void leave()
    {
        if (_cover > 0) {
            // Stopped short: the colour is still on screen.
            deleteLater();
            return;
        }
        parentWidget()->removeEventFilter(this);
        _picture = QPixmap();
        setUpdatesEnabled(false);
        hide();
        setParent(nullptr);
        // Not at once: its animation is still finishing.
        deleteLater();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (_taking)
            return;
        QPainter p(this);
        if (!_picture.isNull()) {
            if (_ownFrame) {
                p.setClipRegion(event->region());
                p.drawPixmap(0, 0, _picture);
            } else if (keepPainted(p, event->region())) {
                _stale -= event->region();
            } else {
                // The live screen was painted there, beneath: the colour
                // goes over it, and the picture is out of date there.
                _stale += event->region();
            }
        }
        if (_cover <= 0)
            return;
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
            _picture = QPixmap();
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        } else if (event->type() == QEvent::ChildAdded) {
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // The screen shows through the colour: not while the colour covers it
    // wholly. Until then the veil is opaque to Qt, which paints nothing
    // beneath it: the screen's first frame would be painted only to be
    // hidden, and input would wait for it.
    bool showsScreen() const { return !(_cover >= 1 && _color.alpha() == 255); }

    void setOpaque(bool opaque)
    {
        if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
            setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    }

    // Copies what Qt has just painted beneath into the picture, from the
    // window's own buffer, before the colour goes over it: the screen is not
    // painted a second time for the picture. False where that buffer is not
    // the plain image of the whole window.
    bool keepPainted(QPainter &painter, const QRegion &region)
    {
        QPaintEngine *engine = painter.paintEngine();
        QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return false;
        const auto *buffer = static_cast<const QImage *>(device);
        const qreal ratio = _picture.devicePixelRatio();
        if (buffer->devicePixelRatio() != ratio || buffer->size() != (QSizeF(window()->size()) * ratio).toSize())
            return false;
        const QPoint offset = mapTo(window(), QPoint());
        QPainter keep(&_picture);
        keep.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : region) {
            const QRectF from(QPointF(r.topLeft() + offset) * ratio, QSizeF(r.size()) * ratio);
            keep.drawImage(QRectF(r), *buffer, from);
        }
        return true;
    }

    // Takes again the parts of the picture the screen changed where they
    // could not be kept as they were painted.
    void retake()
    {
        _stale &= rect();
        if (_stale.isEmpty())
            return;
        // The veil draws nothing into its own picture.
        _taking = true;
        parentWidget()->render(&_picture, _stale.boundingRect().topLeft(), _stale,
                               QWidget::DrawWindowBackground | QWidget::DrawChildren);
        _taking = false;
        _stale = QRegion();
    }

    QColor _color;
    qreal _cover = 1;
    QPixmap _picture;
    // What the screen repainted since the picture was taken there.
    QRegion _stale;
    bool _taking = false;
    bool _ownFrame = false;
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
    QObject::connect(anim, &QVariantAnimation::finished, veil, [veil] { veil->leave(); });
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

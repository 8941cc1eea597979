#include "app/fade_in.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QThreadPool>
#include <QVariantAnimation>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// x * a / 255 in each byte of x, rounded as the raster engine rounds it (its
// translucent fills use the same), so a frame drawn here has the pixels the
// engine's copy and fill would give.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// One row of a frame: the opaque picture under the colour, premultiplied,
// that lets `through` / 255 of the picture show.
void blendRow(const quint32 *picture, quint32 *out, int n, quint32 color, quint32 through)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int(0xff000000));
    const __m128i colorV = _mm_set1_epi32(int(color));
    const __m128i throughV = _mm_set1_epi16(short(through));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i redBlue = _mm_set1_epi32(0x00ff00ff);
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(picture + i)), opaque);
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(p, 8), throughV);
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(p, redBlue), throughV);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        ag = _mm_andnot_si128(redBlue, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_add_epi32(_mm_or_si128(ag, rb), colorV));
    }
#endif
    for (; i < n; ++i)
        out[i] = color + byteMul(picture[i] | 0xff000000, through);
}

// A frame drawn in bands of rows, shared with idle threads of the pool: the
// thread that paints takes bands too, and waits only for bands another
// thread has begun. A helper that starts late finds none left and ends
// without touching the images.
struct FrameBands
{
    const uchar *picture = nullptr;
    qsizetype pictureStride = 0;
    uchar *out = nullptr;
    qsizetype outStride = 0;
    QPoint offset; // of the picture in the buffer
    quint32 color = 0;
    quint32 through = 0;
    std::vector<QRect> bands; // in the buffer
    std::atomic<int> next{0};
    std::atomic<int> done{0};

    void run()
    {
        const int count = int(bands.size());
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            const QRect &r = bands[size_t(i)];
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const auto *from = reinterpret_cast<const quint32 *>(picture + (y - offset.y()) * pictureStride)
                    + (r.left() - offset.x());
                auto *to = reinterpret_cast<quint32 *>(out + y * outStride) + r.left();
                blendRow(from, to, r.width(), color, through);
            }
            if (done.fetch_add(1) + 1 == count)
                done.notify_all();
        }
    }
};

constexpr int kBandRows = 48;
constexpr int kFrameHelpers = 3;

// The veil of FadeIn::fromColor: the colour at the animation's opacity,
// over the whole of its screen, blind to the pointer.
//
// Once the screen shows through, each frame of the fade draws the screen
// from a picture of it with the colour over it, in one pass over the pixels
// shared with idle threads where the window's buffer allows it, where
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
            _picture = QImage(pixels, QImage::Format_RGB32);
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
        _picture = QImage();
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
        if (_ownFrame && drawFrame(p, event->region()))
            return;
        if (!_picture.isNull()) {
            if (_ownFrame) {
                p.setClipRegion(event->region());
                p.drawImage(0, 0, _picture);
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
            _picture = QImage();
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

    // The window's own buffer where it is the plain image of the whole
    // window, in a format a frame can be written into directly.
    QImage *windowBuffer(QPainter &painter) const
    {
        QPaintEngine *engine = painter.paintEngine();
        QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return nullptr;
        auto *buffer = static_cast<QImage *>(device);
        const qreal ratio = _picture.devicePixelRatio();
        if (buffer->devicePixelRatio() != ratio || buffer->size() != (QSizeF(window()->size()) * ratio).toSize())
            return nullptr;
        return buffer;
    }

    // One of the fade's own frames, written into the window's buffer in one
    // pass: each pixel is the picture's under the colour, as the engine's
    // copy of the picture and translucent fill over it would give, where
    // those were two passes over the whole screen (the copy alone about a
    // millisecond a frame). False where the buffer cannot be written so.
    bool drawFrame(QPainter &painter, const QRegion &region)
    {
        if (_picture.isNull() || _picture.devicePixelRatio() != 1 || _picture.format() != QImage::Format_RGB32)
            return false;
        QImage *buffer = windowBuffer(painter);
        if (!buffer
            || (buffer->format() != QImage::Format_RGB32 && buffer->format() != QImage::Format_ARGB32_Premultiplied))
            return false;
        auto job = std::make_shared<FrameBands>();
        job->offset = mapTo(window(), QPoint());
        const QRect inBuffer = buffer->rect() & QRect(job->offset, _picture.size());
        for (const QRect &r : region.translated(job->offset) & inBuffer) {
            for (int top = r.top(); top <= r.bottom(); top += kBandRows)
                job->bands.emplace_back(r.left(), top, r.width(), qMin(kBandRows, r.bottom() + 1 - top));
        }
        QColor c = _color;
        c.setAlphaF(float(_cover * _color.alphaF()));
        job->color = c.rgba64().premultiplied().toArgb32();
        job->through = 255 - qAlpha(job->color);
        job->picture = _picture.constBits();
        job->pictureStride = _picture.bytesPerLine();
        // The very memory the engine paints into (bits() could detach it).
        job->out = const_cast<uchar *>(buffer->constBits());
        job->outStride = buffer->bytesPerLine();
        const int count = int(job->bands.size());
        for (int i = 0; i < qMin(kFrameHelpers, count - 1); ++i) {
            if (!QThreadPool::globalInstance()->tryStart([job] { job->run(); }))
                break;
        }
        job->run();
        for (int d = job->done.load(); d < count; d = job->done.load())
            job->done.wait(d);
        return true;
    }

    // Copies what Qt has just painted beneath into the picture, from the
    // window's own buffer, before the colour goes over it: the screen is not
    // painted a second time for the picture. False where that buffer is not
    // the plain image of the whole window.
    bool keepPainted(QPainter &painter, const QRegion &region)
    {
        const QImage *buffer = windowBuffer(painter);
        if (!buffer)
            return false;
        const qreal ratio = _picture.devicePixelRatio();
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
    QImage _picture;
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

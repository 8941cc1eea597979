#include "widgets/chat/screenshot_overlay.h"

#include "theme/app_theme.h"
#include "utils/url_utils.h"
#include "widgets/chat/chat_glyphs.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace {
constexpr int kBarHeight = 40;
constexpr QSizeF kStandIn(300, 200);
} // namespace

// The overlay becomes a child of the window and deletes itself once closed, so the returned
// pointer must not be used after that. Focus is taken so that Escape arrives at keyPressEvent().
ScreenshotOverlay *ScreenshotOverlay::open(QWidget *window, const QString &url, const QImage &cached, const S &s)
{
    auto *overlay = new ScreenshotOverlay(window, url, cached, s);
    overlay->show();
    overlay->raise();
    overlay->setFocus();
    return overlay;
}

// Takes what follows the first comma as base64; without a comma the result is null. Decoding is
// strict: one character outside the alphabet gives a null image instead of partly decoded bytes,
// and trimmed() first removes surrounding white space that would trip it. The image format is
// detected from the bytes, not from the type named in the address.
QImage ScreenshotOverlay::decodeDataUrl(const QString &url)
{
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        url.mid(comma + 1).trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return QImage::fromData(*decoded);
}

ScreenshotOverlay::ScreenshotOverlay(QWidget *window, const QString &url, const QImage &cached, const S &s)
    : QWidget(window)
    , _url(url)
    , _s(s)
    , _image(cached)
{
    setObjectName(QStringLiteral("screenshotOverlay"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    _spinner = new Spinner(22, QColor(0x9C, 0xA3, 0xAF), this);
    _spinner->hide();

    _close = new TapBox(this);
    _close->setObjectName(QStringLiteral("screenshotClose"));
    _close->setFixedSize(32, 32);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setPainter([](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 153));
        p.drawEllipse(QRectF(box.rect()));
        ChatGlyph::paint(p, QRectF(8, 8, 16, 16), ChatGlyph::Kind::close, Qt::white);
    });
    // close() only schedules the deletion, so this handler, held by a child of the overlay, can
    // finish running.
    _close->setOnTap([this] { close(); });

    _openOriginal = new TapBox(this);
    _openOriginal->setObjectName(QStringLiteral("screenshotOpenOriginal"));
    _openOriginal->setFixedSize(104, 24);
    _openOriginal->setCursor(Qt::PointingHandCursor);
    _openOriginal->setPainter([this](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, box.isHovered() ? 56 : 36));
        p.drawRoundedRect(QRectF(box.rect()), 12, 12);
        p.setPen(Qt::white);
        p.setFont(AppTheme::font(11, QFont::DemiBold));
        p.drawText(QRectF(box.rect()), Qt::AlignCenter, _s.tx("ScreenshotOverlay", "Open Original"));
    });
    // A failure to open is ignored, and the view stays open.
    _openOriginal->setOnTap([this] { openExternalUrl(_url); });

    setGeometry(window->rect());
    // No layout sizes the overlay; it follows the window through this filter.
    window->installEventFilter(this);
    // load() may show the spinner, so the child widgets have to exist before this point.
    if (_image.isNull())
        load();
    else
        _state = State::ready;
    layoutControls();
}

void ScreenshotOverlay::load()
{
    if (_url.startsWith(QLatin1String("data:image"))) {
        _image = decodeDataUrl(_url);
        _state = _image.isNull() ? State::failed : State::ready;
        return;
    }
    const QUrl address(_url);
    if (!address.isValid() || address.scheme().isEmpty()) {
        _state = State::failed;
        return;
    }
    _state = State::loading;
    _network = new QNetworkAccessManager(this);
    QNetworkReply *reply = _network->get(QNetworkRequest(address));
    _spinner->show();
    // The overlay is the context object and owns the network manager, so closing it during a
    // download also ends the connection and the handler cannot run on a deleted overlay. A network
    // or HTTP error and bytes that are no image both leave a null image, hence failed.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        _image = reply->error() == QNetworkReply::NoError ? QImage::fromData(reply->readAll()) : QImage();
        _state = _image.isNull() ? State::failed : State::ready;
        _spinner->hide();
        update();
    });
}

// Keeps 40 pixels free at the top for the close button (32 high and a gap of 8), and the bar and
// another 8 at the bottom. An overlay of 1000 x 800 leaves x 16 to 984 and y 56 to 736, so 968 x
// 680.
QRectF ScreenshotOverlay::area() const
{
    return QRectF(rect()).adjusted(kEdge, kEdge + 40, -kEdge, -kEdge - kBarHeight - 8);
}

QRectF ScreenshotOverlay::fittedRect() const
{
    const QRectF a = area();
    if (_state != State::ready)
        return QRectF(a.center() - QPointF(kStandIn.width() / 2, kStandIn.height() / 2), kStandIn);
    QSizeF size = _image.size();
    size.scale(a.size(), Qt::KeepAspectRatio);
    return QRectF(a.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QRectF ScreenshotOverlay::imageRect() const
{
    const QRectF fit = fittedRect();
    if (_state != State::ready)
        return fit;
    const QSizeF size = fit.size() * _zoom;
    return QRectF(fit.center() + _pan - QPointF(size.width() / 2, size.height() / 2), size);
}

void ScreenshotOverlay::setZoom(qreal zoom)
{
    _zoom = std::clamp(zoom, 1.0, kMaxZoom);
    // At 1 the image is shown whole and cannot be dragged, so a leftover pan would keep it off
    // centre. The exact comparison works because clamp returns the bound itself for smaller
    // values.
    if (_zoom == 1.0)
        _pan = {};
    update();
}

void ScreenshotOverlay::layoutControls()
{
    _close->move(width() - kEdge - _close->width(), kEdge);
    _close->raise();
    // Must stay equal to the bar rectangle in paintEvent(), or the chip leaves the bar drawn
    // beneath it.
    const QRectF bar(kEdge, height() - kEdge - kBarHeight, width() - 2 * kEdge, kBarHeight);
    _openOriginal->move(int(bar.right() - 10 - _openOriginal->width()),
                        int(bar.center().y() - _openOriginal->height() / 2.0));
    _openOriginal->raise();
    const QRectF box = fittedRect();
    _spinner->move(int(box.center().x() - _spinner->width() / 2.0), int(box.center().y() - _spinner->height() / 2.0));
}

void ScreenshotOverlay::resizeEvent(QResizeEvent *) { layoutControls(); }

// The new geometry leads to resizeEvent(), which places the controls again. Returning false lets
// the window handle its own resize too.
bool ScreenshotOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void ScreenshotOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), QColor(0, 0, 0, 217));
    const bool dark = AppTheme::isDark;

    const QRectF target = imageRect();
    if (_state == State::ready) {
        QPainterPath clip;
        clip.addRoundedRect(target, 12, 12);
        p.save();
        // Widens the clip to the full width and to 16 pixels from the top and bottom, so a zoomed
        // image may run under the controls. The rounded path is intersected with it, and restore()
        // lifts both before the bar is drawn.
        p.setClipRect(area().adjusted(-kEdge, -40, kEdge, kBarHeight + 8));
        p.setClipPath(clip, Qt::IntersectClip);
        p.drawImage(target, _image);
        p.restore();
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xF3, 0xF4, 0xF6));
        p.drawRoundedRect(target, 12, 12);
        if (_state == State::failed) {
            const QColor ink = dark ? QColor(0x6B, 0x72, 0x80) : QColor(0xD1, 0xD5, 0xDB);
            ChatGlyph::paint(p, QRectF(target.center().x() - 18, target.center().y() - 34, 36, 36),
                             ChatGlyph::Kind::brokenImage, ink);
            p.setPen(ink);
            p.setFont(AppTheme::font(13, QFont::Medium));
            p.drawText(QRectF(target.left(), target.center().y() + 8, target.width(), 22), Qt::AlignCenter,
                       _s.tx("ScreenshotOverlay", "Image not available"));
        }
    }

    const QRectF bar(kEdge, height() - kEdge - kBarHeight, width() - 2 * kEdge, kBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 153));
    p.drawRoundedRect(bar, 8, 8);
    ChatGlyph::paint(p, QRectF(bar.left() + 12, bar.center().y() - 9, 18, 18), ChatGlyph::Kind::camera, Qt::white);
    p.setPen(Qt::white);
    p.setFont(AppTheme::font(12, QFont::Medium));
    p.drawText(QRectF(bar.left() + 38, bar.top(), bar.width() - 160, bar.height()), Qt::AlignVCenter | Qt::AlignLeft,
               _s.tx("ScreenshotOverlay", "Browser Agent Screenshot"));
}

void ScreenshotOverlay::mousePressEvent(QMouseEvent *event)
{
    _dragging = event->button() == Qt::LeftButton;
    _moved = false;
    _dragFrom = event->position();
}

void ScreenshotOverlay::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking also delivers moves with no button down, which _dragging filters out.
    if (!_dragging || _zoom <= 1.0)
        return;
    const QPointF delta = event->position() - _dragFrom;
    if (delta.manhattanLength() > 2)
        _moved = true;
    _pan += delta;
    // Moving the start point along makes each delta the step since the last event; otherwise the
    // pan would add the same distance again.
    _dragFrom = event->position();
    update();
}

void ScreenshotOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasDrag = _moved;
    _dragging = false;
    _moved = false;
    // A click on the backdrop closes; a click on the image or a pan does not.
    if (event->button() == Qt::LeftButton && !wasDrag && !imageRect().contains(event->position()))
        close();
}

void ScreenshotOverlay::wheelEvent(QWheelEvent *event)
{
    if (_state != State::ready)
        return;
    // The factors are reciprocal, so a step in and a step out cancel unless a limit cut one. From
    // 1, six steps in give about 3.81 and the seventh is held at 4.
    const qreal step = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    setZoom(_zoom * step);
}

void ScreenshotOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
}

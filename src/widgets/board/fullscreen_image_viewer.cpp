/*
 * Lays one picture on black over a window, with a bar on top that closes it or fits the picture
 * again. Wheel and drag input only change the zoom and the pan; paintEvent works out the picture's
 * place from those two and the current size at each repaint, so a resize needs no bookkeeping. The
 * parent's resizes arrive through the event filter, which resizes the viewer, and that in turn
 * stretches the bar.
 */
#include "widgets/board/fullscreen_image_viewer.h"

#include "widgets/common/glyph_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include <algorithm>

FullscreenImageViewer::FullscreenImageViewer(const QString &path, const S &s, QWidget *parent)
    : QWidget(parent)
    , _image(path)
    , _bar(new QWidget(this))
    , _fit(new QPushButton(_bar))
    , _close(new QPushButton(_bar))
{
    setObjectName(QStringLiteral("fullscreenImageViewer"));
    // Closing deletes the viewer, so a pointer kept from openFor must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt then skips erasing the background, so paintEvent has to fill the whole rect itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *row = new QHBoxLayout(_bar);
    row->setContentsMargins(12, 8, 12, 8);
    const QString buttonStyle = QStringLiteral("QPushButton { border: none; background: transparent; }");
    _close->setObjectName(QStringLiteral("viewerClose"));
    _close->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::close, 20, Qt::white));
    _close->setStyleSheet(buttonStyle);
    _close->setCursor(Qt::PointingHandCursor);
    _fit->setObjectName(QStringLiteral("viewerFit"));
    _fit->setToolTip(s.tx("FullscreenImageViewer", "Fit to screen"));
    _fit->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::grid, 20, Qt::white));
    _fit->setStyleSheet(buttonStyle);
    _fit->setCursor(Qt::PointingHandCursor);
    row->addWidget(_close);
    row->addStretch();
    row->addWidget(_fit);
    connect(_close, &QPushButton::clicked, this, &QWidget::close);
    connect(_fit, &QPushButton::clicked, this, &FullscreenImageViewer::resetTransform);
    if (parent) {
        // No layout manages the viewer, so it has to watch its parent to keep covering it.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

FullscreenImageViewer *FullscreenImageViewer::openFor(QWidget *parent, const QString &path, const S &s)
{
    QWidget *window = parent ? parent->window() : nullptr;
    auto *viewer = new FullscreenImageViewer(path, s, window);
    viewer->show();
    viewer->raise();
    viewer->setFocus();
    return viewer;
}

void FullscreenImageViewer::setZoom(qreal zoom)
{
    _zoom = std::clamp(zoom, 1.0, kMaxZoom);
    update();
}

void FullscreenImageViewer::resetTransform()
{
    _zoom = 1.0;
    _pan = {};
    update();
}

bool FullscreenImageViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is only observed: returning true here would keep the resize from the parent.
    return QWidget::eventFilter(watched, event);
}

void FullscreenImageViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (_image.isNull()) {
        const int size = std::min(96, std::min(width(), height()) / 3);
        const QRectF r((width() - size) / 2.0, (height() - size) / 2.0, size, size);
        GlyphIcon::paint(p, r, GlyphIcon::Kind::image, QColor(0x6B, 0x72, 0x80));
        p.setPen(QPen(QColor(0x6B, 0x72, 0x80), 3));
        p.drawLine(r.bottomLeft(), r.topRight());
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 1600x900 image in an 800x600 viewer fits as 800x450; zoom 2 makes it 1600x900 with its
    // corner at (-400, -150), before the pan is added.
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * _zoom;
    const QPointF topLeft = QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2) + _pan;
    p.drawPixmap(QRectF(topLeft, fitted), _image, QRectF(_image.rect()));
}

void FullscreenImageViewer::wheelEvent(QWheelEvent *event)
{
    // Away from the user zooms in.
    const qreal steps = event->angleDelta().y() / 120.0;
    // One notch of 120 multiplies the zoom by 1.2, two by 1.44. Zooming out past the fit clamps to
    // exactly 1.0, so the comparison below holds and the picture is centred again.
    setZoom(_zoom * std::pow(1.2, steps));
    if (_zoom == 1.0)
        _pan = {};
    event->accept();
}

void FullscreenImageViewer::mousePressEvent(QMouseEvent *event)
{
    _dragFrom = event->position();
    event->accept();
}

void FullscreenImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        _pan += event->position() - _dragFrom;
        // Moving the origin along makes each event add only its own step.
        _dragFrom = event->position();
        update();
    }
    event->accept();
}

void FullscreenImageViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _bar->setGeometry(0, 0, width(), _bar->sizeHint().height());
    _bar->raise();
}

#include "widgets/chat/screenshot_overlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

ScreenshotOverlay *ScreenshotOverlay::open(QWidget *window, const QImage &image)
{
    auto *overlay = new ScreenshotOverlay(window, image);
    overlay->show();
    overlay->raise();
    overlay->setFocus();
    return overlay;
}

ScreenshotOverlay::ScreenshotOverlay(QWidget *window, const QImage &image)
    : QWidget(window)
    , _image(image)
{
    setObjectName(QStringLiteral("screenshotOverlay"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
}

bool ScreenshotOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void ScreenshotOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 217));
    if (_image.isNull())
        return;
    const QRect area = rect().adjusted(32, 32, -32, -32);
    QSize size = _image.size();
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2), size),
                _image);
}

void ScreenshotOverlay::mousePressEvent(QMouseEvent *) { close(); }

void ScreenshotOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
}

#pragma once

#include "l10n/strings.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;
class Spinner;
class TapBox;

// One browser-agent screenshot at full size over the window on a black
// backdrop at 85 %: fitted whole, zoomable up to four times and pannable,
// with a close button and a bar that opens the original address. A data
// address is decoded in memory; any other is loaded over the network. What
// cannot be loaded or decoded shows "Image not available". Closes on its
// close button, a click on the backdrop or Escape.
class ScreenshotOverlay : public QWidget
{
    Q_OBJECT
public:
    enum class State { loading, ready, failed };
    static constexpr int kEdge = 16;
    static constexpr qreal kMaxZoom = 4.0;

    // `cached` is used when the caller already holds the image.
    static ScreenshotOverlay *open(QWidget *window, const QString &url, const QImage &cached = {}, const S &s = {});

    State state() const { return _state; }
    QString url() const { return _url; }
    qreal zoom() const { return _zoom; }
    void setZoom(qreal zoom);
    TapBox *closeButton() const { return _close; }
    TapBox *openOriginalChip() const { return _openOriginal; }
    // Where the image (or its stand-in box) is drawn.
    QRectF imageRect() const;

    // The image of a "data:image" address; null when it cannot be decoded.
    static QImage decodeDataUrl(const QString &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScreenshotOverlay(QWidget *window, const QString &url, const QImage &cached, const S &s);
    void load();
    void layoutControls();
    QRectF area() const;
    QRectF fittedRect() const;

    QString _url;
    S _s;
    QImage _image;
    State _state = State::loading;
    qreal _zoom = 1.0;
    QPointF _pan;
    bool _dragging = false;
    bool _moved = false;
    QPointF _dragFrom;
    QNetworkAccessManager *_network = nullptr;
    Spinner *_spinner;
    TapBox *_close;
    TapBox *_openOriginal;
};

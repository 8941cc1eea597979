#pragma once

#include "l10n/strings.h"

#include <QPixmap>
#include <QPointF>
#include <QWidget>

class QPushButton;

// A task's screenshot over the whole window on black: fitted at first,
// zoomed by the wheel up to eight times and panned by dragging. The top
// bar closes it or fits the image again.
class FullscreenImageViewer : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMaxZoom = 8.0;

    FullscreenImageViewer(const QString &path, const S &s, QWidget *parent);

    static FullscreenImageViewer *openFor(QWidget *parent, const QString &path, const S &s);

    bool hasImage() const { return !_image.isNull(); }
    qreal zoom() const { return _zoom; }
    QPointF pan() const { return _pan; }
    void setZoom(qreal zoom);
    void resetTransform();
    QPushButton *fitButton() const { return _fit; }
    QPushButton *closeButton() const { return _close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPixmap _image;
    qreal _zoom = 1.0;
    QPointF _pan;
    QPointF _dragFrom;
    QWidget *_bar;
    QPushButton *_fit;
    QPushButton *_close;
};

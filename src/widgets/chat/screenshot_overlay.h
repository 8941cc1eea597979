#pragma once

#include <QImage>
#include <QWidget>

// A screenshot at full size over the whole window on a black backdrop at
// 85 %; a click or Escape closes it.
class ScreenshotOverlay : public QWidget
{
public:
    static ScreenshotOverlay *open(QWidget *window, const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScreenshotOverlay(QWidget *window, const QImage &image);
    QImage _image;
};

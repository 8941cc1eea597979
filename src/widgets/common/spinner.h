/*
 * Keeps a colour, an angle and a timer: painting reads the first two, while show and hide events
 * start and stop the third.
 */
#pragma once

#include <QColor>
#include <QWidget>

// An indeterminate progress ring.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    Spinner(int size, QColor color, QWidget *parent = nullptr);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor _color;
    int _angle = 0;
    class QTimer *_timer;
};

#pragma once

#include <QColor>
#include <QWidget>

// A container that paints its own rounded fill and border, in place of a
// "background; border; border-radius" style sheet: its children keep Qt's
// plain style, which polishes and paints far faster.
class FilledBox : public QWidget
{
public:
    explicit FilledBox(QWidget *parent = nullptr);

    // An invalid colour paints nothing of that part; a border is 1 px wide
    // unless told otherwise. Repaints only on a change.
    void setLook(const QColor &fill, const QColor &border = {}, qreal radius = 0, qreal borderWidth = 1);

    QColor fill() const { return _fill; }
    QColor border() const { return _border; }
    qreal radius() const { return _radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _fill;
    QColor _border;
    qreal _radius = 0;
    qreal _borderWidth = 1;
};

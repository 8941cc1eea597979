#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A container that paints its own rounded fill and border, in place of a
// "background; border; border-radius" style sheet: its children keep Qt's
// plain style, which polishes and paints far faster.
class FilledBox : public QWidget
{
public:
    explicit FilledBox(QWidget *parent = nullptr);

    // An invalid colour paints nothing of that part; the border is 1 px
    // wide, inside the box. Repaints only on a change.
    void setLook(const QColor &fill, const QColor &border = {}, int radius = 0);

    QColor fill() const { return _fill; }
    QColor border() const { return _border; }
    int radius() const { return _radius; }

    // The same box, for views that paint one of their own.
    static void paint(QPainter &p, const QRect &rect, const QColor &fill, const QColor &border, int radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _fill;
    QColor _border;
    int _radius = 0;
};

// The two colours of a box that a view paints under content of its own (a
// field, a list, a button), with FilledBox::paint.
struct BoxLook
{
    QColor fill;
    QColor border;

    // Takes the colours; true when they changed and the view should repaint.
    bool set(const QColor &newFill, const QColor &newBorder)
    {
        if (newFill == fill && newBorder == border)
            return false;
        fill = newFill;
        border = newBorder;
        return true;
    }
};

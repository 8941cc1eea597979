#pragma once

#include <QGraphicsEffect>
#include <QPixmap>

// Draws its widget from a picture of it, rendered again only once the
// widget or a widget inside it has asked to be repainted. For a widget that
// stands over changing views (a notice over the board): everything repainted
// beneath it repaints it too, and a word-wrapped label lays its text out
// again at every paint, at every frame of a card's entrance under it.
class PictureEffect : public QGraphicsEffect
{
public:
    explicit PictureEffect(QWidget *widget);

protected:
    void draw(QPainter *painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The widget as it is now, and where it is drawn: the picture kept, or
    // one rendered again when the widget has changed since.
    QPixmap picture(const QPainter *painter, QPoint *offset);

private:
    bool pictureIsCurrent(qreal dpr) const;

    QWidget *_widget;
    QPixmap _picture;
    QPoint _offset;
};

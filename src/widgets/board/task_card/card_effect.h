#pragma once

#include <QGraphicsEffect>

class TaskCard;

// The card's entrance (fade and slide, the board's rise) and the dimming
// while it is dragged, in one effect so a card never nests two of its own.
class CardEffect : public QGraphicsEffect
{
public:
    explicit CardEffect(TaskCard *card);

    QRectF boundingRectFor(const QRectF &rect) const override;
    void refresh();

protected:
    void draw(QPainter *painter) override;

private:
    TaskCard *_card;
};

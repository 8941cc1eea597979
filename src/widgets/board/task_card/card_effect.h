#pragma once

#include "widgets/common/picture_effect.h"

#include <QPointF>

class TaskCard;

// The card's entrance (fade and slide, the board's rise) and the dimming
// while it is dragged, in one effect so a card never nests two of its own.
// Between the frames of an entrance only the opacity and the offset move:
// the card is rendered once and that picture is drawn again until the card
// or something in it asks to be repainted.
class CardEffect : public PictureEffect
{
public:
    explicit CardEffect(TaskCard *card);

    QRectF boundingRectFor(const QRectF &rect) const override;
    void refresh();

protected:
    void draw(QPainter *painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followReach();

    TaskCard *_card;
    // How far the entrance can still shift the card (TaskCard::effectReach)
    // as the effect's box last stood.
    QPointF _reach;
};

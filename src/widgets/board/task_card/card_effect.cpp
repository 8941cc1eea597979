#include "widgets/board/task_card/card_effect.h"

#include "widgets/board/task_card.h"

#include <QEvent>
#include <QPainter>

CardEffect::CardEffect(TaskCard *card)
    : PictureEffect(card)
    , _card(card)
    , _reach(card->effectReach())
{
}

QRectF CardEffect::boundingRectFor(const QRectF &rect) const
{
    // Every place the entrance can still draw the card, the same from one
    // frame to the next: a frame repaints the card's own box. A box that
    // followed the offset would change each frame, and Qt repaints the
    // whole parent when an effect's box changes (every card on the board,
    // those long entered too, each frame of each entrance).
    return rect.united(rect.translated(_reach));
}

void CardEffect::refresh()
{
    followReach();
    update();
}

void CardEffect::followReach()
{
    const QPointF reach = _card->effectReach();
    if (reach == _reach)
        return;
    _reach = reach;
    updateBoundingRect();
}

bool CardEffect::eventFilter(QObject *watched, QEvent *event)
{
    // The slide is a share of the card's width.
    if (watched == _card && event->type() == QEvent::Resize)
        followReach();
    return PictureEffect::eventFilter(watched, event);
}

void CardEffect::draw(QPainter *painter)
{
    const qreal opacity = _card->effectOpacity();
    if (opacity <= 0)
        return;
    QPoint offset;
    const QPixmap shown = picture(painter, &offset);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    painter->drawPixmap(QPointF(offset) + _card->effectOffset(), shown);
    painter->restore();
}

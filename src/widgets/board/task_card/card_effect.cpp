#include "widgets/board/task_card/card_effect.h"

#include "widgets/board/task_card.h"

#include <QPainter>

CardEffect::CardEffect(TaskCard *card)
    : QGraphicsEffect(card)
    , _card(card)
{
}

QRectF CardEffect::boundingRectFor(const QRectF &rect) const
{
    const QPointF d = _card->effectOffset();
    return rect.united(rect.translated(d));
}

void CardEffect::refresh()
{
    updateBoundingRect();
    update();
}

void CardEffect::draw(QPainter *painter)
{
    const qreal opacity = _card->effectOpacity();
    if (opacity <= 0)
        return;
    QPoint offset;
    const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    painter->drawPixmap(QPointF(offset) + _card->effectOffset(), pm);
    painter->restore();
}

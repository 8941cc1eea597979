#include "widgets/board/task_card/card_effect.h"

#include "widgets/board/task_card.h"

#include <QEvent>
#include <QPainter>

CardEffect::CardEffect(TaskCard *card)
    : QGraphicsEffect(card)
    , _card(card)
    , _reach(card->effectReach())
{
    card->installEventFilter(this);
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
    // While the card or its window is hidden Qt drops the repaints a change
    // asks for, so nothing would tell the picture that the card changed.
    if (watched == _card && (event->type() == QEvent::Hide || event->type() == QEvent::Show))
        _picture = QPixmap();
    // The slide is a share of the card's width.
    if (watched == _card && event->type() == QEvent::Resize)
        followReach();
    return QGraphicsEffect::eventFilter(watched, event);
}

bool CardEffect::pictureIsCurrent(qreal dpr) const
{
    // Qt keeps the source it rendered last in its pixmap cache under a key
    // of its own, and drops it there whenever the card or any widget inside
    // it asks to be repainted (a text, a chip, the hover, the theme, a size,
    // a glow or flash step), but not for the effect's own updates. While Qt
    // still holds it, our copy is shared with it and shows the card as it
    // is. Anything else that evicts it from the cache costs one render.
    return !_picture.isNull() && !_picture.isDetached() && _card->isVisible() && _picture.devicePixelRatio() == dpr
        && _picture.deviceIndependentSize() == QSizeF(_card->size());
}

void CardEffect::draw(QPainter *painter)
{
    const qreal opacity = _card->effectOpacity();
    if (opacity <= 0)
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QPixmap picture = pictureIsCurrent(dpr)
        ? _picture
        : sourcePixmap(Qt::LogicalCoordinates, &_pictureOffset, QGraphicsEffect::NoPad);
    // A card rendered while hidden changes unheard until it shows.
    _picture = _card->isVisible() ? picture : QPixmap();
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    painter->drawPixmap(QPointF(_pictureOffset) + _card->effectOffset(), picture);
    painter->restore();
}

#include "widgets/common/picture_effect.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

PictureEffect::PictureEffect(QWidget *widget)
    : QGraphicsEffect(widget)
    , _widget(widget)
{
    widget->installEventFilter(this);
}

bool PictureEffect::eventFilter(QObject *watched, QEvent *event)
{
    // While the widget or its window is hidden Qt drops the repaints a
    // change asks for, so nothing would tell the picture that it changed.
    if (watched == _widget && (event->type() == QEvent::Hide || event->type() == QEvent::Show))
        _picture = QPixmap();
    return QGraphicsEffect::eventFilter(watched, event);
}

bool PictureEffect::pictureIsCurrent(qreal dpr) const
{
    // Qt keeps the picture it rendered last in its pixmap cache and drops it
    // there whenever the widget or one inside it asks to be repainted (not
    // for repaints beneath it). While Qt still holds it, our copy is shared
    // with it and shows the widget as it is.
    return !_picture.isNull() && !_picture.isDetached() && _widget->isVisible() && _picture.devicePixelRatio() == dpr
        && _picture.deviceIndependentSize() == QSizeF(_widget->size());
}

QPixmap PictureEffect::picture(const QPainter *painter, QPoint *offset)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    if (!pictureIsCurrent(dpr)) {
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &_offset, QGraphicsEffect::NoPad);
        // A widget rendered while hidden changes unheard until it shows.
        _picture = _widget->isVisible() ? picture : QPixmap();
        *offset = _offset;
        return picture;
    }
    *offset = _offset;
    return _picture;
}

void PictureEffect::draw(QPainter *painter)
{
    QPoint offset;
    const QPixmap shown = picture(painter, &offset);
    painter->drawPixmap(offset, shown);
}

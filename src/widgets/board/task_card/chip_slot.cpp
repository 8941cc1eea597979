/*
 * Holds one chip at its own size, centred in height, and cuts its width to the slot when the slot
 * is narrower.
 */
#include "widgets/board/task_card/chip_slot.h"

#include "widgets/common/chip.h"

#include <QEvent>

ChipSlot::ChipSlot(Chip *chip, QWidget *parent)
    : QWidget(parent)
    , _chip(chip)
{
    chip->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events pass through the slot and its chip to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ChipSlot::sizeHint() const
{
    return _chip->sizeHint();
}

QSize ChipSlot::minimumSizeHint() const
{
    // A minimum width of 0 lets the row squeeze the slot below the chip's width.
    return {0, _chip->sizeHint().height()};
}

void ChipSlot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool ChipSlot::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void ChipSlot::place()
{
    const QSize hint = _chip->sizeHint();
    _chip->setGeometry(0, (height() - hint.height()) / 2, qMin(hint.width(), width()), hint.height());
}

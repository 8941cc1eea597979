#pragma once

#include <QPixmap>
#include <QPoint>

struct TaskItem;

namespace CardDrag {
// The picture under the pointer while a card is dragged: the task's title
// on a small raised card with its priority's bar. grabAt is where the card
// was grabbed; hotSpot receives the matching point of the picture.
QPixmap feedback(const TaskItem &task, bool dark, QPoint grabAt, QPoint *hotSpot);
} // namespace CardDrag

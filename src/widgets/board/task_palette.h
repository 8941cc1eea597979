#pragma once

#include "l10n/strings.h"
#include "models/task_item.h"

#include <QColor>
#include <QString>

// The colours and chip labels the task board and the task cards share: one
// palette per theme tone, so a section and its cards always agree.
namespace TaskPalette {

QColor priorityColor(TaskPriority priority, bool dark);
// By slot index 0..5 of the priority order; out-of-range indexes clamp.
QColor priorityColorAt(int index, bool dark);
QColor categoryColor(TaskCategory category, bool dark);
// The colour of a category section, recognised from its label in either language.
QColor categoryColorForLabel(const QString &label, bool dark);
// The chip text, without blanks around the dot.
QString categoryChipLabel(TaskCategory category, const S &s);
// Red past the deadline, amber within three days, blue further ahead.
QColor dDayColor(qint64 dDay, bool dark);

// Accent blue of the board (buttons, handles, grid mode).
QColor accent(bool dark);
// Colour with the given opacity (0..1).
QColor withAlpha(QColor color, qreal opacity);

} // namespace TaskPalette

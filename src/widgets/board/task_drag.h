#pragma once

#include "models/task_item.h"

#include <optional>

class QMimeData;

// A dragged task card carries the task itself, as its JSON form under a
// private MIME type; drop targets (calendar days, chat, the browser-agent
// drop zone) read it back with fromMimeData.
namespace TaskDrag {

inline constexpr char kMimeType[] = "application/x-zarvo-task";

QMimeData *mimeData(const TaskItem &task);
bool carriesTask(const QMimeData *mime);
std::optional<TaskItem> fromMimeData(const QMimeData *mime);

} // namespace TaskDrag

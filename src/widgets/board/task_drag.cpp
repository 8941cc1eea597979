/*
 * Packs a task into drag data as compact JSON and unpacks it again, with carriesTask as the check
 * that fromMimeData passes before parsing.
 */
#include "widgets/board/task_drag.h"

#include <QJsonDocument>
#include <QMimeData>

namespace TaskDrag {

QMimeData *mimeData(const TaskItem &task)
{
    auto *mime = new QMimeData;
    // The JSON form drops isEnriching (memory only), the same as storage does.
    mime->setData(QLatin1String(kMimeType), QJsonDocument(task.toJson()).toJson(QJsonDocument::Compact));
    // Plain text serves drop targets that do not know the private type.
    mime->setText(task.cleanDisplayText());
    return mime;
}

bool carriesTask(const QMimeData *mime)
{
    return mime && mime->hasFormat(QLatin1String(kMimeType));
}

std::optional<TaskItem> fromMimeData(const QMimeData *mime)
{
    if (!carriesTask(mime))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(mime->data(QLatin1String(kMimeType)), &error);
    // Malformed JSON, or a top level that is not an object, counts as no task.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return TaskItem::fromJson(doc.object());
}

} // namespace TaskDrag

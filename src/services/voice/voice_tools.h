#pragma once

#include "models/task_item.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// What a realtime voice session is given when it starts: the fifteen
// function tools the model may call and the system instructions (a snapshot
// of the memo and the task list, and the rules for the tools), in Korean or
// in English.
namespace VoiceTools {

// The fifteen tool definitions, in their fixed order.
QJsonArray definitions(bool korean);
// The instructions for this memo text and task list.
QString instructions(bool korean, const QString &memoText, const QList<TaskItem> &tasks);

// How much of the memo and the task list the instructions carry.
inline constexpr int kMemoExcerptChars = 800;
inline constexpr int kTaskLines = 40;

} // namespace VoiceTools

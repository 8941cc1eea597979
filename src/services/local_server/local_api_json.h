#pragma once

#include "models/memo_page.h"
#include "models/task_item.h"

#include <QByteArray>
#include <QList>

// The loopback API's task and page lists written straight into the answer.
// The bytes are those of QJsonDocument's compact form of TaskItem::toJson and
// MemoPage::toJson (keys in QJsonObject's sorted order), without building the
// objects first: for a thousand tasks that building was most of an answer's
// time.
namespace LocalApiJson {

void appendTask(QByteArray &out, const TaskItem &task);
void appendPage(QByteArray &out, const MemoPage &page);
// JSON arrays of the same.
void appendTasks(QByteArray &out, const QList<TaskItem> &tasks);
void appendPages(QByteArray &out, const QList<MemoPage> &pages);

} // namespace LocalApiJson

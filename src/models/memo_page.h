#pragma once

#include "models/task_user_edit.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One memo page, which is also one workspace. Unlike tasks, a page is edited
// in place; the default-constructed page is the one a fresh account gets.
struct MemoPage
{
    QString id = QStringLiteral("1");
    QString title = QStringLiteral("Page 1");
    QString text;  // lines separated by "\n"
    std::optional<QString> emoji;
    std::optional<quint32> colorValue;  // ARGB
    std::optional<QDateTime> updatedAt;
    // What the user set by hand on this page's tasks, by line: kept with the
    // page so that it is stored and reaches the other devices with it.
    TaskUserEdits taskEdits;

    // Never fails: a colour that is no integer is dropped, an unreadable time is absent.
    static MemoPage fromJson(const QJsonObject &json);
    // id, title and text always; the optional fields only when present.
    QJsonObject toJson() const;

    // Marks a local change now; the cloud merge compares these times.
    void touch();
};

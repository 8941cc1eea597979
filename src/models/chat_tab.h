#pragma once

#include "models/chat_message.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One chat tab: its messages, oldest first, and what it belongs to (a task
// under investigation, a workspace).
struct ChatTab
{
    QString id; // creation time in milliseconds since the epoch, as text
    QString title;
    QList<ChatMessagePtr> messages;
    QDateTime createdAt;
    std::optional<QString> linkedTaskId;
    std::optional<QString> workspaceId; // absent: the tab belongs to every workspace

    static constexpr int kDefaultMaxMessages = 300;

    // Keys "id", "title", "createdAt", "linkedTaskId" and "workspaceId" when
    // set, "messages": only the last `maxMessages` messages are written.
    QJsonObject toJson(int maxMessages = kDefaultMaxMessages) const;
    // Reads what it can: entries that are not objects and messages that
    // cannot be read are skipped, values of the wrong kind take their
    // defaults; each is named in `problems`.
    static ChatTab fromJson(const QJsonObject &json, QStringList *problems = nullptr);
};

// Tabs are shared: a send keeps writing into the tab it started in, even
// after the user removed that tab.
using ChatTabPtr = std::shared_ptr<ChatTab>;

/*
 * Turns a chat tab into JSON and back. Writing takes a window of the newest messages and lets each
 * one decide through isStored() whether it is kept; reading puts the tab together value by value
 * through one reader, and hands the same `problems` list on to the messages.
 */
#include "models/chat_tab.h"

#include "models/chat_json.h"
#include "utils/clock.h"

#include <QJsonArray>

#include <algorithm>

QJsonObject ChatTab::toJson(int maxMessages) const
{
    QJsonObject json;
    json.insert(QLatin1String("id"), id);
    json.insert(QLatin1String("title"), title);
    json.insert(QLatin1String("createdAt"), createdAt.toMSecsSinceEpoch());
    if (linkedTaskId)
        json.insert(QLatin1String("linkedTaskId"), *linkedTaskId);
    if (workspaceId)
        json.insert(QLatin1String("workspaceId"), *workspaceId);
    QJsonArray list;
    // The window is cut before the isStored() filter, so skipped messages use up places in it: of
    // 450 messages with a limit of 300, indexes 150 to 449 are looked at. A negative limit counts
    // as 0 and writes none.
    const qsizetype first = std::max<qsizetype>(0, messages.size() - std::max(0, maxMessages));
    for (qsizetype i = first; i < messages.size(); ++i)
        if (messages[i]->isStored())
            list.append(messages[i]->toJson());
    json.insert(QLatin1String("messages"), list);
    return json;
}

ChatTab ChatTab::fromJson(const QJsonObject &json, QStringList *problems)
{
    ChatJson::Reader read(json, QStringLiteral("tab"), problems);
    // Read once, so that a tab lacking both values gets an id that agrees with its creation time.
    const QDateTime now = Clock::now();
    ChatTab tab;
    tab.id = read.text("id", QString::number(now.toMSecsSinceEpoch()));
    tab.title = read.text("title", QStringLiteral("Chat"));
    tab.createdAt = read.timestamp("createdAt", now);
    tab.linkedTaskId = read.optionalText("linkedTaskId");
    tab.workspaceId = read.optionalText("workspaceId");
    const QJsonValue messages = json.value(QLatin1String("messages"));
    if (messages.isArray()) {
        const QJsonArray list = messages.toArray();
        tab.messages.reserve(list.size());
        for (const QJsonValue &m : list) {
            if (!m.isObject()) {
                read.note(QStringLiteral("tab: a message entry is not an object"));
                continue;
            }
            if (std::optional<ChatMessage> message = ChatMessage::fromJson(m.toObject(), problems))
                tab.messages.append(std::make_shared<ChatMessage>(std::move(*message)));
        }
    } else if (!messages.isUndefined() && !messages.isNull()) {
        read.note(QStringLiteral("tab: \"messages\" has the wrong type"));
    }
    return tab;
}

#pragma once

#include "models/agent_action.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class ChatController;

// Carries out the action of one agent reply on the user's data: deletes and
// edits tasks through their memo lines, appends research and memo lines,
// saves and cancels calendar events, adds a cycle or starts a browser run,
// and posts short confirmations into the chat tab current at that moment.
class AgentActionExecutor : public QObject
{
public:
    AgentActionExecutor(ZarvoProvider &provider, ChatController &chat);

    // Throws AgentReplyFormatError when a value of `data` the action reads
    // has the wrong type; the send road reports it.
    QCoro::Task<> execute(AgentResult result);

    // An argument that must be text: absent when missing or null.
    static std::optional<QString> textArg(const QJsonObject &data, const char *key);
    // An argument that must be an object: an object as is, a non-empty list
    // whose first element is an object gives that element, anything else absent.
    static std::optional<QJsonObject> objectArg(const QJsonObject &data, const char *key);

private:
    QCoro::Task<> deleteTask(QJsonObject data);
    // Applies "updateData" to the target task; true when "updateData" was there.
    bool updateTask(const QJsonObject &data);
    QCoro::Task<> searchWeb(QJsonObject data);
    void addMemo(const QJsonObject &data);
    QCoro::Task<> saveToCalendar(QJsonObject data);
    QCoro::Task<> cancelCalendar(QJsonObject data);
    QCoro::Task<> addToCycle(QJsonObject data);
    void browserAgent(const QJsonObject &data);

    // Appends to the current page through the rewrite road of the memo;
    // false when there is no page.
    bool appendToMemo(const QString &suffix);
    void post(const QString &text);
    bool googleSignedIn() const;
    QString describeRecurrence(const QString &rule) const;

    ZarvoProvider &_provider;
    ChatController &_chat;
};

#pragma once

#include "models/task_item.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class OpenAIRealtimeService;

// A function call whose argument has the wrong JSON type (a number where
// text is expected, and so on); the caller reports it instead of a result.
class VoiceCallArgumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The voice share of the state: the realtime client that holds spoken
// sessions, what a session is given when it starts (tools and instructions
// in the app's language), and the executor that carries out one function
// call of the model (or of the bubble chat) on the application state and
// answers with a short text in the app's language.
class VoiceController : public QObject
{
    Q_OBJECT
public:
    explicit VoiceController(ZarvoProvider &provider);
    ~VoiceController() override;

    OpenAIRealtimeService &realtime() const { return *_realtime; }
    // Cloud sync start hands every voice client the account's token.
    void setToken(const QString &token);

    QJsonArray _voiceRealtimeToolDefinitions(bool korean) const;
    QString _voiceRealtimeSystemInstructions(bool korean) const;

    // One function call; throws VoiceCallArgumentError for an argument of
    // the wrong type. Unknown names (end_voice_session included) answer "ok".
    QCoro::Task<QString> _executeFunctionCall(QString name, QJsonObject args);
    int _findTaskIndexVoice(const std::optional<QString> &taskId, const std::optional<QString> &taskTitle) const;
    static TaskPriority _parsePriorityVoice(const QString &name);

    // Teardown: ends a session without waiting for it.
    void dispose();

private:
    QString addTask(const QJsonObject &args);
    QString completeTask(const QJsonObject &args);
    QString editTask(const QJsonObject &args);
    QString deleteTask(const QJsonObject &args);
    QString addMemo(const QJsonObject &args);
    QString openUrl(const QJsonObject &args);
    QCoro::Task<QString> webSearch(QJsonObject args);
    QString runAgent(const QJsonObject &args);
    QString openView(const QJsonObject &args);
    QString setDarkMode(const QJsonObject &args);
    QCoro::Task<QString> addCalendarEvent(QJsonObject args);
    QCoro::Task<QString> sendEmail(QJsonObject args);
    QCoro::Task<QString> readEmails(QJsonObject args);
    QCoro::Task<QString> createCycle(QJsonObject args);

    bool korean() const;
    QString t(const char *ko, const char *en) const;

    ZarvoProvider &_provider;
    OpenAIRealtimeService *_realtime;
};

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
    // `surface` is where the call came from ("voice" or "bubble"): a call
    // that sends something out, and on the bubble one that deletes, opens a
    // page or hands work to the agent, first waits for the user's leave on
    // that surface; a refusal comes back as the result.
    QCoro::Task<QString> _executeFunctionCall(QString name, QJsonObject args,
                                              QString surface = QStringLiteral("voice"));
    // The result a declined call gives, in the app's language.
    QString declinedResult() const;
    // The log line of a call: its name and the length of each argument,
    // never their text (mail bodies, addresses, prompts).
    static QString callSummary(const QString &name, const QJsonObject &args);
    int _findTaskIndexVoice(const std::optional<QString> &taskId, const std::optional<QString> &taskTitle) const;
    static TaskPriority _parsePriorityVoice(const QString &name);

    // Teardown: ends a session without waiting for it.
    void dispose();

private:
    QString addTask(const QJsonObject &args);
    QString completeTask(const QJsonObject &args);
    QString editTask(const QJsonObject &args);
    QCoro::Task<QString> deleteTask(QJsonObject args, QString surface);
    QString addMemo(const QJsonObject &args);
    QCoro::Task<QString> openUrl(QJsonObject args, QString surface);
    QCoro::Task<QString> webSearch(QJsonObject args);
    QCoro::Task<QString> runAgent(QJsonObject args, QString surface);
    QString openView(const QJsonObject &args);
    QString setDarkMode(const QJsonObject &args);
    QCoro::Task<QString> addCalendarEvent(QJsonObject args);
    QCoro::Task<QString> sendEmail(QJsonObject args, QString surface);
    // Waits for the user's answer on the surface; true when allowed.
    QCoro::Task<bool> askUser(QString tool, QString title, QStringList details, QString surface);
    QCoro::Task<QString> readEmails(QJsonObject args);
    QCoro::Task<QString> createCycle(QJsonObject args);

    bool korean() const;
    QString tx(const char *context, const char *source) const;

    ZarvoProvider &_provider;
    OpenAIRealtimeService *_realtime;
};

#pragma once

#include "models/task_item.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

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

// What one function call did: the text the model (and the bubble) gets, and
// whether the step really ran. A denial, a refusal, a task that was not found
// or a failure did not: the bubble then shows only what happened, never the
// model's sentence that claims the deed.
struct VoiceCallResult
{
    VoiceCallResult() = default;
    VoiceCallResult(QString text, bool ran, QString shown = {})
        : text(std::move(text))
        , ran(ran)
        , shown(std::move(shown))
    {
    }

    // What the model is told. Outside text in it (a web answer, senders and
    // subjects of mail) sits inside a data block.
    QString text;
    bool ran = false;
    // What a person reads when it differs from `text`: the same words
    // without the data block around them.
    QString shown;

    QString forReader() const { return shown.isEmpty() ? text : shown; }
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
    // `surface` is where the call came from ("voice" or "bubble"): every call
    // that changes or sends something (VoiceTools::asksFirst) first waits for
    // the user's answer on that surface's card, which shows what it will do
    // in full; a denial or no answer comes back as the result.
    QCoro::Task<QString> _executeFunctionCall(QString name, QJsonObject args,
                                              QString surface = QStringLiteral("voice"));
    // The same, telling whether the step ran.
    QCoro::Task<VoiceCallResult> executeCall(QString name, QJsonObject args, QString surface);
    // The result a declined call gives, in the app's language.
    QString declinedResult() const;
    // The result of a call whose card nobody answered in time.
    QString timedOutResult() const;
    // The log line of a call: its name and the length of each argument,
    // never their text (mail bodies, addresses, prompts).
    static QString callSummary(const QString &name, const QJsonObject &args);
    int _findTaskIndexVoice(const std::optional<QString> &taskId, const std::optional<QString> &taskTitle) const;
    // Every task the words may mean: the one with the id; else those whose
    // text is the title (any case); else those that contain it.
    QList<int> matchingTasks(const std::optional<QString> &taskId, const std::optional<QString> &taskTitle) const;
    static TaskPriority _parsePriorityVoice(const QString &name);

    // Teardown: ends a session without waiting for it.
    void dispose();

private:
    // One task the call names, or the answer that it names none or several.
    struct TaskPick
    {
        std::optional<TaskItem> task;
        QString failure;
    };
    TaskPick pickTask(const QJsonObject &args) const;

    VoiceCallResult addTask(const QJsonObject &args);
    QCoro::Task<VoiceCallResult> completeTask(QJsonObject args, QString surface);
    QCoro::Task<VoiceCallResult> editTask(QJsonObject args, QString surface);
    QCoro::Task<VoiceCallResult> deleteTask(QJsonObject args, QString surface);
    VoiceCallResult addMemo(const QJsonObject &args);
    QCoro::Task<VoiceCallResult> openUrl(QJsonObject args, QString surface);
    QCoro::Task<VoiceCallResult> webSearch(QJsonObject args);
    QCoro::Task<VoiceCallResult> runAgent(QJsonObject args, QString surface);
    VoiceCallResult openView(const QJsonObject &args);
    VoiceCallResult setDarkMode(const QJsonObject &args);
    QCoro::Task<VoiceCallResult> addCalendarEvent(QJsonObject args, QString surface);
    QCoro::Task<VoiceCallResult> sendEmail(QJsonObject args, QString surface);
    // Waits for the user's answer on the surface's card; empty when allowed,
    // else what the model is told (declined, or no answer in time).
    QCoro::Task<std::optional<QString>> askUser(QString tool, QString title, QStringList details, QString surface);
    // The same, as a call's road: none to go on, else the result the call
    // ends with (empty when the controller went while the card waited).
    QCoro::Task<std::optional<VoiceCallResult>> confirm(QString tool, QString title, QStringList details,
                                                        QString surface);
    // As confirm, for a call on one task, which must still be there after
    // the wait.
    QCoro::Task<std::optional<VoiceCallResult>> confirmForTask(QString tool, QString title, QStringList details,
                                                               QString surface, QString taskId);
    // A change to the memo is stored and pushed at once, and every view told.
    void storeMemoChange();
    QCoro::Task<VoiceCallResult> readEmails(QJsonObject args);
    QCoro::Task<VoiceCallResult> createCycle(QJsonObject args, QString surface);

    bool korean() const;
    QString tx(const char *context, const char *source) const;

    ZarvoProvider &_provider;
    OpenAIRealtimeService *_realtime;
};

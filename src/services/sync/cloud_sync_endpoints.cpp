// The back-end's agent chat, enrichment and cycle calls. They share the sync
// client's token, headers and 401 rule, so they live on the same client.
#include "services/sync/cloud_sync_service.h"

#include "l10n/strings.h"
#include "models/model_json.h"
#include "models/task_item.h"
#include "services/ai/model_text.h"
#include "utils/log.h"
#include "utils/text_cut.h"
#include "utils/thread_pool_task.h"

#include <QJsonDocument>
#include <QPointer>

namespace {

const char kTag[] = "CloudSync";

QByteArray encode(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Gives none for an empty body, broken JSON or a top-level array, so callers have a single check
// for an unusable reply.
std::optional<QJsonObject> objectOf(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString serverError(int status, const S &s)
{
    return s.tx("CloudSyncEndpoints", "Server error (%1)").arg(status);
}

QString cut500(const QByteArray &body)
{
    return leftWhole(QString::fromUtf8(body), 500);
}

QJsonValue deadlineOf(const TaskItem &task)
{
    // A task without a deadline gives JSON null, so the "deadline" key is still present in the
    // request.
    return task.deadline ? QJsonValue(ModelJson::writeDateTime(*task.deadline)) : QJsonValue();
}

// The agent chat's request body.
QByteArray agentChatBody(const QString &chatHistory, const QString &memoText, const QString &selectedText,
                         const QList<TaskItem> &tasks, const QString &userMessage)
{
    QJsonArray summaries;
    for (const TaskItem &task : tasks) {
        QJsonObject summary;
        // The priority goes out as its text label, not as the enum's number.
        summary.insert(QStringLiteral("priority"), ModelText::priorityLabel(task.priority));
        summary.insert(QStringLiteral("displayText"), task.displayText);
        summary.insert(QStringLiteral("lineIndex"), task.lineIndex);
        summary.insert(QStringLiteral("deadline"), deadlineOf(task));
        summaries.append(summary);
    }
    QJsonObject body{{QStringLiteral("userMessage"), userMessage},
                     {QStringLiteral("memoText"), memoText},
                     {QStringLiteral("tasks"), summaries},
                     {QStringLiteral("chatHistory"), chatHistory}};
    // A blank selection leaves the key out altogether: "  " sends no selectedText, and " a b "
    // sends "a b". The memo text, in contrast, is sent untouched.
    if (!selectedText.trimmed().isEmpty())
        body.insert(QStringLiteral("selectedText"), selectedText.trimmed());
    return encode(body);
}

} // namespace

// Returns none only when there is nobody to answer: not configured, the service destroyed, or the
// session changed while the body was written. Each failure after sending becomes an object with
// error, action "none", response and steps, so the chat can show it like an ordinary answer.
QCoro::Task<std::optional<QJsonObject>> CloudSyncService::agentChat(QString chatHistory, QString memoText,
                                                                    QString selectedText, QList<TaskItem> tasks,
                                                                    QString userMessage)
{
    if (!isConfigured())
        co_return std::nullopt;
    QPointer<CloudSyncService> self(this);
    // Remembered before the first wait and compared after it, because the account can change while
    // the worker runs.
    const quint64 session = _session;
    // The page's text and every task go into the request: on a long page
    // that is tens of milliseconds of JSON (80 ms at 20,000 tasks), written
    // on a worker from shared copies of what the caller holds. Bound to a
    // local first: g++ 12 destroys a temporary callable in a co_await
    // expression twice.
    std::function<QByteArray()> write = [chatHistory, memoText, selectedText, tasks, userMessage] {
        // Runs on a worker thread and uses only the captured copies. It must not reach for the
        // service, which may be changed or destroyed meanwhile.
        return agentChatBody(chatHistory, memoText, selectedText, tasks, userMessage);
    };
    const QByteArray body = co_await onThreadPool(std::move(write));
    // A request written for an account signed out meanwhile goes nowhere.
    if (!self || session != _session || !isConfigured())
        co_return std::nullopt;

    // Filled in by the call but not consulted here; the status of the reply decides what the user
    // is told.
    bool refreshFailed = false;
    const Reply reply = co_await sendWithRefresh(QByteArrayLiteral("POST"), QStringLiteral("/api/ai/chat"), body, refreshFailed,
                                                 _limits.agentChatMs);
    if (!self)
        co_return std::nullopt;

    // Read after the waits, so the messages use the language set when the answer arrives.
    const S lang = S::of(!korean || korean());
    // This object has the fixed error "network" and no "status" key, while failures with an HTTP
    // status carry one. Callers can tell the two kinds apart by that.
    auto networkFailure = [lang](const QString &error) {
        zlog(kTag, QStringLiteral("agentChat error: ") + error);
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("network")},
                           {QStringLiteral("action"), QStringLiteral("none")},
                           {QStringLiteral("response"), lang.tx("CloudSyncEndpoints", "Network error: %1").arg(error)},
                           {QStringLiteral("steps"), QJsonArray()}};
    };
    // Status 0 stands for no HTTP answer at all; the reason is then in reply.error.
    if (reply.status == 0)
        co_return networkFailure(reply.error);
    if (reply.status == 200) {
        // A good answer is handed on unchanged, with no check of its keys.
        if (const auto object = objectOf(reply.body))
            co_return *object;
        // A 200 whose body cannot be used is presented to the user as a network error too.
        co_return networkFailure(QStringLiteral("the reply is not a JSON object"));
    }

    zlog(kTag, QStringLiteral("agentChat error: ") + QString::number(reply.status) + QLatin1Char(' ') + cut500(reply.body));
    const auto object = objectOf(reply.body);
    // A missing key is fine, but one that is present must be text. An error sent as a number or an
    // object makes the whole reply count as unreadable.
    const bool errorIsText = object && (!object->contains(QStringLiteral("error")) || object->value(QStringLiteral("error")).isString());
    const bool hintIsText = object && (!object->contains(QStringLiteral("hint")) || object->value(QStringLiteral("hint")).isString());
    // Nothing from an unreadable reply is shown; its beginning is only in the log line above.
    if (!object || !errorIsText || !hintIsText) {
        co_return QJsonObject{{QStringLiteral("error"), serverError(reply.status, lang)},
                              {QStringLiteral("action"), QStringLiteral("none")},
                              {QStringLiteral("status"), reply.status},
                              {QStringLiteral("response"), lang.tx("CloudSyncEndpoints",
                                                                         "The AI chat server didn't answer. Please try again in a moment.")},
                              {QStringLiteral("steps"), QJsonArray()}};
    }
    // An object without an error, such as {} with status 500, gets the general text "Server error
    // (500)" in the user's language.
    const QString error = object->contains(QStringLiteral("error")) ? object->value(QStringLiteral("error")).toString()
                                                                    : serverError(reply.status, lang);
    QJsonObject failure{{QStringLiteral("error"), error},
                        {QStringLiteral("action"), QStringLiteral("none")},
                        {QStringLiteral("status"), reply.status}};
    // The visible text is the error followed by the hint after a blank line: error "Limit reached"
    // with hint "Wait a minute" gives both as two paragraphs, while the hint also stays under its
    // own key.
    QString response = error;
    if (object->contains(QStringLiteral("hint"))) {
        const QString hint = object->value(QStringLiteral("hint")).toString();
        failure.insert(QStringLiteral("hint"), hint);
        response += QStringLiteral("\n\n") + hint;
    }
    failure.insert(QStringLiteral("response"), response);
    const QJsonValue steps = object->value(QStringLiteral("steps"));
    // Anything but a list is replaced by an empty one, so a reader can walk through steps without
    // checking.
    failure.insert(QStringLiteral("steps"), steps.isArray() ? steps : QJsonValue(QJsonArray()));
    co_return failure;
}

// Sends the tasks and returns the enriched items together with a flag that is true when the
// failure may pass by itself. A reply is taken whole or not at all: one malformed item voids the
// list.
QCoro::Task<CloudSyncService::EnrichOutcome> CloudSyncService::enrichTasksWithOutcome(QJsonArray tasks)
{
    if (!isConfigured())
        co_return EnrichOutcome{};
    QPointer<CloudSyncService> self(this);
    bool refreshFailed = false;
    // Bodies are built before the await: GCC 12 cannot keep an initializer
    // list alive across a suspension point.
    const QByteArray body = encode(QJsonObject{{QStringLiteral("tasks"), tasks}});
    const Reply reply = co_await sendWithRefresh(QByteArrayLiteral("POST"), QStringLiteral("/api/ai/enrich-tasks"), body,
                                                 refreshFailed, _limits.enrichMs);
    // The service is gone, so no member may be used; the outcome reports no items with the flag
    // set.
    if (!self)
        co_return EnrichOutcome{std::nullopt, true};
    if (reply.status == 0) {
        zlog(kTag, QStringLiteral("Enrich error: ") + reply.error);
        co_return EnrichOutcome{std::nullopt, true};
    }
    if (reply.status != 200) {
        zlog(kTag, QStringLiteral("Enrich error: ") + QString::number(reply.status) + QLatin1Char(' ')
                       + QString::fromUtf8(reply.body));
        // A timeout (408), too many requests (429) and server faults from 500 up are marked as
        // passing. With 503 the flag is true; with 400 or 404 it is false, since the same request
        // would meet the same answer.
        co_return EnrichOutcome{std::nullopt, reply.status == 408 || reply.status == 429 || reply.status >= 500};
    }
    const auto object = objectOf(reply.body);
    if (!object) {
        zlog(kTag, QStringLiteral("Enrich error: the reply is not a JSON object"));
        co_return EnrichOutcome{};
    }
    // A reply without the key gives no items and, unlike a key of the wrong type, is not logged.
    if (!object->contains(QStringLiteral("enriched")))
        co_return EnrichOutcome{};
    const QJsonValue enriched = object->value(QStringLiteral("enriched"));
    if (!enriched.isArray()) {
        zlog(kTag, QStringLiteral("Enrich error: \"enriched\" is not a list"));
        co_return EnrichOutcome{};
    }
    QList<QJsonObject> items;
    for (const QJsonValue &item : enriched.toArray()) {
        // Returning here discards the items already collected, so the caller never works with part
        // of a reply.
        if (!item.isObject()) {
            zlog(kTag, QStringLiteral("Enrich error: an enriched item is not an object"));
            co_return EnrichOutcome{};
        }
        items.append(item.toObject());
    }
    // The list can be empty, which is still a success and differs from the none of a failure.
    co_return EnrichOutcome{items, false};
}

QCoro::Task<std::optional<QList<QJsonObject>>> CloudSyncService::enrichTasks(QJsonArray tasks)
{
    const EnrichOutcome outcome = co_await enrichTasksWithOutcome(std::move(tasks));
    // Drops the flag, so callers of this form cannot tell a passing failure from a lasting one.
    co_return outcome.items;
}

// True means the server answered 200. The body of the answer is not read, so nothing in it can
// turn the result into false.
QCoro::Task<bool> CloudSyncService::pushCycles(QJsonArray cycles)
{
    if (!isConfigured())
        co_return false;
    QPointer<CloudSyncService> self(this);
    bool refreshFailed = false;
    const QByteArray body = encode(QJsonObject{{QStringLiteral("cycles"), cycles}});
    const Reply reply = co_await sendWithRefresh(QByteArrayLiteral("POST"), QStringLiteral("/api/cycle/sync"), body,
                                                 refreshFailed, _limits.cycleMs);
    // A failed token refresh ends the call before the status is looked at, and without a log line
    // here.
    if (!self || refreshFailed)
        co_return false;
    if (reply.status == 0) {
        zlog(kTag, QStringLiteral("Cycle push error: ") + reply.error);
        co_return false;
    }
    if (reply.status != 200) {
        zlog(kTag, QStringLiteral("Cycle push failed: ") + QString::number(reply.status));
        co_return false;
    }
    // The number is that of the cycles sent, not a count confirmed by the server.
    zlog(kTag, QStringLiteral("Pushed ") + QString::number(cycles.size()) + QStringLiteral(" cycles to server"));
    co_return true;
}

// Shared by the two cycle fetches, which differ in path, key and log texts. An empty result can
// mean an empty list on the server or any failure, so a caller must not take it as proof that
// nothing is there.
QCoro::Task<QList<QJsonObject>> CloudSyncService::pullList(QString path, QString key, QString countLog, QString errorLog)
{
    if (!isConfigured())
        co_return {};
    QPointer<CloudSyncService> self(this);
    bool refreshFailed = false;
    const Reply reply = co_await sendWithRefresh(QByteArrayLiteral("GET"), path, {}, refreshFailed, _limits.cycleMs);
    if (!self || refreshFailed)
        co_return {};
    if (reply.status == 0) {
        zlog(kTag, errorLog + reply.error);
        co_return {};
    }
    // Other statuses give an empty list without a log line; only a missing answer or an unreadable
    // body is logged.
    if (reply.status != 200)
        co_return {};
    const auto object = objectOf(reply.body);
    if (!object) {
        zlog(kTag, errorLog + QStringLiteral("the reply is not a JSON object"));
        co_return {};
    }
    // Elements that are not objects are skipped here rather than failing the
    // caller halfway through its list.
    QList<QJsonObject> items;
    // A missing key or a value that is not a list gives an empty array, so the loop does not run.
    // From [{"id":1}, 3] one item is kept, and the log reports 1.
    for (const QJsonValue &item : object->value(key).toArray()) {
        if (item.isObject())
            items.append(item.toObject());
    }
    zlog(kTag, QStringLiteral("Pulled ") + QString::number(items.size()) + countLog);
    co_return items;
}

QCoro::Task<QList<QJsonObject>> CloudSyncService::pullCycles()
{
    // The texts are joined directly to a number and to an error, hence the leading space in one
    // and the trailing ": " in the other.
    co_return co_await pullList(QStringLiteral("/api/cycle/sync"), QStringLiteral("cycles"),
                                QStringLiteral(" cycle definitions from server"), QStringLiteral("Cycle pull error: "));
}

QCoro::Task<QList<QJsonObject>> CloudSyncService::pullCycleResults()
{
    // markCycleResultsRead posts to this same path, so fetching the results does not by itself
    // send the read mark.
    co_return co_await pullList(QStringLiteral("/api/cycle/results"), QStringLiteral("results"),
                                QStringLiteral(" cycle results"), QStringLiteral("Cycle results pull error: "));
}

QCoro::Task<> CloudSyncService::markCycleResultsRead(QStringList resultIds)
{
    if (!isConfigured())
        co_return;
    QPointer<CloudSyncService> self(this);
    // No 401 rule here: the call is a courtesy and its answer is ignored.
    const QByteArray body = encode(QJsonObject{{QStringLiteral("resultIds"), QJsonArray::fromStringList(resultIds)}});
    // Uses send() directly, so a 401 does not start a token refresh as it would through
    // sendWithRefresh.
    const Reply reply = co_await send(QByteArrayLiteral("POST"), QStringLiteral("/api/cycle/results"), body,
                                      _limits.markReadMs);
    // Only a missing answer is logged. An HTTP error such as 500 passes silently, and the caller
    // is told nothing in either case.
    if (self && reply.status == 0)
        zlog(kTag, QStringLiteral("Mark results read error: ") + reply.error);
}

// Runs one cycle on the server and waits for its output. None means not configured or destroyed
// during the wait; other failures come back as an object with success false and a text for the
// user in output.
QCoro::Task<std::optional<QJsonObject>> CloudSyncService::runSingleCycle(int actionType, QString cycleName, QString prompt)
{
    if (!isConfigured())
        co_return std::nullopt;
    QPointer<CloudSyncService> self(this);
    const QByteArray body = encode(QJsonObject{{QStringLiteral("prompt"), prompt},
                                               {QStringLiteral("actionType"), actionType},
                                               {QStringLiteral("cycleName"), cycleName}});
    bool refreshFailed = false;
    const Reply reply = co_await sendWithRefresh(QByteArrayLiteral("POST"), QStringLiteral("/api/cycle/run-single"), body,
                                                 refreshFailed, _limits.runSingleMs);
    if (!self)
        co_return std::nullopt;
    const S lang = S::of(!korean || korean());
    // In a failure the engine field holds "timeout" or "error" instead of an engine, which lets a
    // caller separate the two.
    auto failure = [](const QString &engine, const QString &output) {
        return QJsonObject{{QStringLiteral("success"), false},
                           {QStringLiteral("output"), output},
                           {QStringLiteral("engine"), engine}};
    };
    // Tested before the status, so that a timeout gets its own advice and not the general network
    // message. The text says 5 minutes in fixed words while the wait comes from
    // _limits.runSingleMs; change both together.
    if (reply.timedOut) {
        co_return failure(QStringLiteral("timeout"),
                          lang.tx("CloudSyncEndpoints",
                                  "The agent didn't answer within 5 minutes. Split the request into smaller ones (e.g. "
                                  "one subject only), or if the site is slow, try again in a moment."));
    }
    if (reply.status == 0) {
        zlog(kTag, QStringLiteral("RunSingle error: ") + reply.error);
        co_return failure(QStringLiteral("error"), lang.tx("CloudSyncEndpoints", "Network error: %1").arg(reply.error));
    }
    if (reply.status == 200) {
        // The server's object is returned as it is, so a run that failed on the server can still
        // arrive with status 200.
        if (const auto object = objectOf(reply.body))
            co_return *object;
        zlog(kTag, QStringLiteral("RunSingle error: the reply is not a JSON object"));
        co_return failure(QStringLiteral("error"), lang.tx("CloudSyncEndpoints", "Network error: %1").arg(QStringLiteral("the reply is not a JSON object")));
    }
    zlog(kTag, QStringLiteral("RunSingle error: ") + QString::number(reply.status) + QLatin1Char(' ')
                   + QString::fromUtf8(reply.body));
    if (const auto object = objectOf(reply.body)) {
        // The server's own wording is used only when it is text; an object without such an error
        // falls back to the general one with the status number.
        const QJsonValue error = object->value(QStringLiteral("error"));
        co_return failure(QStringLiteral("error"), error.isString() ? error.toString() : serverError(reply.status, lang));
    }
    // Reached when the body is no JSON object, as with a proxy's HTML page: a 502 gives "Server
    // error (502). Please try again in a moment." in English.
    co_return failure(QStringLiteral("error"), lang.tx("CloudSyncEndpoints", "%1. Please try again in a moment.").arg(serverError(reply.status, lang)));
}

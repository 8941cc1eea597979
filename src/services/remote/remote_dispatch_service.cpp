/*
 * Polls the back-end for jobs, runs them on this desktop one after another and reports how they
 * ended. start() needs a token and launches _loop, whose rounds send the kept reports, fetch a job
 * and pass it to _runJob, which asks for consent, executes a tool and sends the outcome. The
 * coroutines share _token, _account and _generation, which other calls may change while one of
 * them waits, and a QPointer tells them after a wait whether the service still exists. A report
 * the session cannot deliver stays in _pending under its account until that account polls again.
 */
#include "services/remote/remote_dispatch_service.h"

#include "services/agent/tools/claude_code_dispatch_tool.h"
#include "services/agent/tools/cursor_dispatch_tool.h"
#include "services/agent/tools/tool_result.h"
#include "services/remote/backend_request.h"
#include "l10n/strings.h"
#include "utils/log.h"
#include "utils/protected_paths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>

#include <chrono>
#include <exception>

#include <qcoro/qcorotimer.h>

namespace {

constexpr const char *kTag = "RemoteDispatch";
// The 20 seconds asked for here must stay below pollTimeoutMs (30'000 by default). Otherwise an
// idle poll would time out on this side first and be handled as an error, with a pause, instead of
// as "no job".
const QString kPendingPath = QStringLiteral("/api/remote/jobs/pending?wait=20");

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A key of the job that is present must have the table's type; null counts as absent.
bool typed(const QJsonObject &job, const char *key, QJsonValue::Type type, QString &error)
{
    // A missing key reads as Undefined and an explicit null as Null. Both pass, because _runJob
    // has a default for such keys.
    const QJsonValue v = job.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull() || v.type() == type)
        return true;
    error = QStringLiteral("invalid job: \"") + QLatin1String(key) + QStringLiteral("\" has the wrong type");
    return false;
}

} // namespace

RemoteDispatchService::RemoteDispatchService(QObject *parent)
    : QObject(parent)
    , _network(new QNetworkAccessManager(this))
{
    // The default factory, which setToolFactory can replace. Only the exact text "claude_code"
    // selects Claude Code; an unknown target falls through to Cursor, the same split that
    // RemoteJobConsent::targetLabel shows the user.
    _makeTool = [](const QString &target) -> std::unique_ptr<AgentTool> {
        if (target == QLatin1String("claude_code"))
            return std::make_unique<ClaudeCodeDispatchTool>();
        return std::make_unique<CursorDispatchTool>();
    };
}

RemoteDispatchService::~RemoteDispatchService() = default;

QString RemoteDispatchService::promptPreview(const QString &prompt)
{
    if (prompt.size() <= 60)
        return prompt;
    // The count is in UTF-16 units, so a cut after unit 60 could split a character stored as a
    // surrogate pair. If unit 60 is the first half of a pair, 59 units are kept and the preview is
    // 62 long with its dots.
    qsizetype keep = 60;
    if (prompt.at(keep - 1).isHighSurrogate())
        --keep;
    return prompt.left(keep) + QStringLiteral("...");
}

// Stores the token without starting anything. A loop that is already running uses the new token
// from its next request on. The log gets the token's length, not its text.
void RemoteDispatchService::configure(const QString &token)
{
    _token = token;
    zlog(kTag, QStringLiteral("Configured (token len=") + QString::number(token.size()) + QLatin1Char(')'));
}

void RemoteDispatchService::setAccount(const std::optional<QString> &email)
{
    // Lower case makes "User" and "user" one account, both in the comparison at the end of _runJob
    // and as the key of the kept reports.
    _account = email ? std::optional<QString>(email->toLower()) : std::nullopt;
}

QString RemoteDispatchService::tx(const char *context, const char *source) const
{
    return S::of(korean && korean()).tx(context, source);
}

void RemoteDispatchService::status(const QString &icon, const QString &title, const QString &detail)
{
    if (onStatus)
        onStatus(icon, title, detail);
}

// Returns true when a loop is running or has just been launched, and false without a token. It
// does not wait for a first poll, so true says nothing about whether the back-end accepts the
// token.
QCoro::Task<bool> RemoteDispatchService::start()
{
    if (_running)
        co_return true;
    if (!_token || _token->isEmpty()) {
        zlog(kTag, u("start skipped — no access token"));
        co_return false;
    }
    _stopRequested = false;
    _running = true;
    // A loop still waiting on an older poll sees a newer generation and
    // ends there, so a stop and a start never leave two loops.
    const quint64 generation = ++_generation;
    status(u("🛰️"), tx("RemoteDispatchService", "Remote receiving started"), tx("RemoteDispatchService", "Waiting for commands from your phone..."));
    zlog(kTag, QStringLiteral("Loop started"));
    // Not awaited on purpose: a QCoro task starts at once, runs to its first suspension and then
    // continues from the event loop. The flags and the generation must therefore be set before
    // this call, since _loop tests them right away.
    _loop(generation);
    co_return true;
}

// Only asks the loop to end: a poll or pause in progress is not interrupted, and the loop notices
// at its next check. _running drops at once, so start() can follow immediately. A second stop()
// sends no status.
void RemoteDispatchService::stop()
{
    if (_running)
        status(u("🔌"), tx("RemoteDispatchService", "Remote receiving stopped"), QString());
    _stopRequested = true;
    _running = false;
}

void RemoteDispatchService::clearAuth()
{
    // With the token gone, a job that is still executing finds no session when it ends, and its
    // report is kept for its account. Reports already in _pending are left alone.
    _token.reset();
    stop();
}

QCoro::Task<> RemoteDispatchService::_loop(quint64 generation)
{
    QPointer<RemoteDispatchService> self(this);
    ++_activeLoops;
    // Refusals in a row: a back-end that refuses even fresh tokens is asked
    // again only after the error pause, not in a tight loop.
    int refusals = 0;
    // self is tested first, because _current reads members of an object that may have been
    // destroyed during the last wait.
    while (self && _current(generation)) {
        if (!_token || _token->isEmpty())
            break;
        // Kept reports go out before the poll, since a job may occupy the loop for a long time
        // once it has been fetched.
        co_await _sendKeptReports();
        if (!self)
            co_return;
        const Fetch fetched = co_await _fetchNextJob();
        if (!self)
            co_return;
        // Any outcome other than a refused token resets the count. With refreshes that succeed,
        // the first refusal gives 1 and polls again at once; a second in a row gives 2 and waits
        // errorPauseMs.
        refusals = fetched.kind == Fetch::Kind::AuthFailed ? refusals + 1 : 0;
        if (fetched.kind == Fetch::Kind::Job) {
            // A job the back-end handed out is run even by a loop that was
            // stopped meanwhile: nobody else would ever get it.
            co_await _runJob(fetched.job);
            if (!self)
                co_return;
        } else if (fetched.kind == Fetch::Kind::AuthFailed) {
            const bool refreshed = co_await _tryRefreshToken();
            if (!self)
                co_return;
            if (!refreshed) {
                status(u("🔒"), tx("RemoteDispatchService", "Sign-in expired"), tx("RemoteDispatchService", "Couldn't refresh the Google token — retrying in 30 seconds"));
                co_await QCoro::sleepFor(std::chrono::milliseconds(_timings.authPauseMs));
            } else if (refusals > 1) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(_timings.errorPauseMs));
            }
        } else if (fetched.kind == Fetch::Kind::Error) {
            zlog(kTag, QStringLiteral("loop error: ") + fetched.error);
            status(u("⚠️"), tx("RemoteDispatchService", "Remote receiving error"), fetched.error);
            co_await QCoro::sleepFor(std::chrono::milliseconds(_timings.errorPauseMs));
        }
        // No job: the back-end's hold paces the loop, so the next poll follows at once.
    }
    if (!self)
        co_return;
    --_activeLoops;
    // A loop replaced by a newer one must not clear the flag: if generation 1 ends while 2 is
    // running, _running has to stay true for 2.
    if (generation == _generation)
        _running = false;
    zlog(kTag, QStringLiteral("Loop stopped"));
}

// Turns one poll into a Fetch. Kind::None is the default, so the plain returns below mean "no
// job"; Error makes the loop pause, and AuthFailed makes it try a fresh token.
QCoro::Task<RemoteDispatchService::Fetch> RemoteDispatchService::_fetchNextJob()
{
    const HttpResult r = co_await backendRequest(*_network, QByteArrayLiteral("GET"), kPendingPath, _token,
                                                 QByteArray(), _timings.pollTimeoutMs);
    Fetch out;
    if (!r.answered()) {
        out.kind = Fetch::Kind::Error;
        out.error = r.error;
        co_return out;
    }
    if (r.status == 204)
        co_return out;
    if (r.status == 401) {
        out.kind = Fetch::Kind::AuthFailed;
        co_return out;
    }
    if (r.status != 200) {
        out.kind = Fetch::Kind::Error;
        out.error = QStringLiteral("pending fetch ") + QString::number(r.status) + QStringLiteral(": ")
                    + QString::fromUtf8(r.body);
        co_return out;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    const QJsonValue job = doc.object().value(QStringLiteral("job"));
    // Text that is not JSON gives a document without an object and is an error, as is a "job"
    // holding a number or a list. {} and {"job":null} are valid answers that mean the queue is
    // empty.
    if (!doc.isObject() || !(job.isObject() || job.isNull() || job.isUndefined())) {
        out.kind = Fetch::Kind::Error;
        out.error = QStringLiteral("pending fetch: the answer is not a job");
        co_return out;
    }
    if (!job.isObject())
        co_return out;
    const QJsonObject o = job.toObject();
    QString error;
    // The id is the one required key: without it the result could not be reported, so such a job
    // is rejected before anything runs.
    if (!o.value(QStringLiteral("id")).isString())
        error = QStringLiteral("invalid job: no \"id\" text");
    // The chain stops at the first mismatch, so error names a single key.
    // {"id":"7","submit":"yes"} gives: invalid job: "submit" has the wrong type.
    const bool ok = error.isEmpty() && typed(o, "prompt", QJsonValue::String, error)
                    && typed(o, "target", QJsonValue::String, error)
                    && typed(o, "workspacePath", QJsonValue::String, error)
                    && typed(o, "mode", QJsonValue::String, error) && typed(o, "submit", QJsonValue::Bool, error);
    if (!ok) {
        out.kind = Fetch::Kind::Error;
        out.error = error;
        co_return out;
    }
    out.kind = Fetch::Kind::Job;
    out.job = o;
    co_return out;
}

// Takes a job through consent, execution and report. Refusals and tool exceptions become a
// "failed" report instead of leaving this coroutine, so the back-end learns how the job ended and
// the loop goes on.
QCoro::Task<> RemoteDispatchService::_runJob(QJsonObject job)
{
    QPointer<RemoteDispatchService> self(this);
    // _fetchNextJob has checked the types, so the defaults apply only to absent or null keys:
    // target "cursor", mode "agent", submit true.
    const QString id = job.value(QStringLiteral("id")).toString();
    const QString prompt = job.value(QStringLiteral("prompt")).toString();
    const QString target = job.value(QStringLiteral("target")).toString(QStringLiteral("cursor"));
    const QString folder = job.value(QStringLiteral("workspacePath")).toString();
    const QString mode = job.value(QStringLiteral("mode")).toString(QStringLiteral("agent"));
    const bool submit = job.value(QStringLiteral("submit")).toBool(true);
    // The report belongs to the account that took the job, whoever is
    // signed in when it ends.
    const std::optional<QString> account = _account;

    status(u("📨"), tx("RemoteDispatchService", "Remote command received"), target + u(" ← ") + promptPreview(prompt));

    // The folder as it really is (`~`, `..` and links resolved): the user
    // is asked about, and the tool runs in, the same place.
    const RemoteJobAsk ask{id, prompt, target, folder.isEmpty() ? QString() : ProtectedPaths::resolve(folder)};
    // Starts as a refusal, so a service without a consent check runs nothing. Only a check that
    // returns no text clears it, and an exception from the check counts as a refusal too.
    std::optional<QString> refusal = tx("RemoteDispatchService", "Refused: this desktop has no approval step for remote jobs.");
    if (consent) {
        try {
            refusal = co_await consent(ask);
        } catch (const std::exception &e) {
            refusal = tx("RemoteDispatchService", "Error while approving the remote job: ") + QString::fromUtf8(e.what());
        }
    }
    if (!self)
        co_return;

    bool success = false;
    QString output;
    if (refusal) {
        output = *refusal;
        status(u("⛔"), tx("RemoteDispatchService", "Remote command refused"), target + u(" ← ") + promptPreview(prompt));
    } else {
        QJsonObject args;
        args.insert(QStringLiteral("prompt"), prompt);
        if (!ask.folder.isEmpty())
            args.insert(QStringLiteral("workspacePath"), ask.folder);
        // mode and submit are passed only to the Cursor side; a Claude Code job gets just the
        // prompt and, if there is one, the folder.
        if (target != QLatin1String("claude_code")) {
            args.insert(QStringLiteral("mode"), mode);
            args.insert(QStringLiteral("submit"), submit);
        }
        std::unique_ptr<AgentTool> tool = _makeTool(target);
        // The report is read on the phone by the same user: in their language.
        tool->setLocale(korean && !korean() ? AppLocale::en : AppLocale::ko);
        if (onJobRunning)
            onJobRunning(ask, true);
        // Both handlers are needed to keep the running notice paired: whatever the tool throws,
        // control reaches onJobRunning(ask, false) as long as the service exists.
        try {
            const ToolResult result = co_await tool->execute(args);
            success = result.success();
            output = result.output();
        } catch (const std::exception &e) {
            output = S{tool->locale()}.tx("RemoteDispatchService", "Tool error: %1").arg(QString::fromUtf8(e.what()));
        } catch (...) {
            output = S{tool->locale()}.tx("RemoteDispatchService", "Tool error: %1").arg(QStringLiteral("unknown error"));
        }
        if (!self)
            co_return;
        if (onJobRunning)
            onJobRunning(ask, false);
    }
    QJsonObject body;
    body.insert(QStringLiteral("status"), success ? QStringLiteral("completed") : QStringLiteral("failed"));
    // The text travels under one key only: a success sends {"status":"completed","output":...},
    // while a refusal or tool failure sends {"status":"failed","error":...}.
    body.insert(success ? QStringLiteral("output") : QStringLiteral("error"), output);

    if (!account || (_account && *_account != *account) || !_token || _token->isEmpty()) {
        // Signed out, or another account is in: only this job's own account
        // may report it, when it is back.
        if (account) {
            _pending.keep(*account, {id, body});
            zlog(kTag, QStringLiteral("report kept until the account is back: ") + id);
        } else {
            zlog(kTag, QStringLiteral("report dropped: no account for job ") + id);
        }
        co_return;
    }
    // A refresh is allowed here because a long job can outlive the token it was fetched with.
    const bool delivered = co_await _sendReport(id, body, true);
    if (!self)
        co_return;
    if (!delivered && account)
        _pending.keep(*account, {id, body});
}

// True when the back-end took the report or refused it for good; false only
// when the session was gone (401 and no fresh token), so it is worth keeping.
QCoro::Task<bool> RemoteDispatchService::_sendReport(QString jobId, QJsonObject body, bool refreshOn401)
{
    QPointer<RemoteDispatchService> self(this);
    // Encoding keeps the id a single path segment: "a/b" becomes "a%2Fb" and cannot address
    // another route.
    const QString path = QStringLiteral("/api/remote/jobs/") + QString::fromLatin1(QUrl::toPercentEncoding(jobId));
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    HttpResult r = co_await backendRequest(*_network, QByteArrayLiteral("PATCH"), path, _token, json,
                                           _timings.reportTimeoutMs);
    if (!self)
        co_return true;
    // Only a 401 leads to a refresh. The resend carries the same JSON with the new token, and a
    // second 401 returns false so that the caller keeps the report.
    if (r.answered() && r.status == 401) {
        if (!refreshOn401)
            co_return false;
        const bool refreshed = co_await _tryRefreshToken();
        if (!self || !refreshed)
            co_return false;
        // The second answer is not examined: the first refusal was the token's.
        r = co_await backendRequest(*_network, QByteArrayLiteral("PATCH"), path, _token, json,
                                    _timings.reportTimeoutMs);
        co_return !(r.answered() && r.status == 401);
    }
    if (!r.answered())
        zlog(kTag, QStringLiteral("report error: ") + r.error);
    else if (r.status != 200)
        zlog(kTag, QStringLiteral("report failed ") + QString::number(r.status) + QStringLiteral(": ")
                       + QString::fromUtf8(r.body));
    co_return true;
}

// Sends the current account's reports in turn without refreshing the token. The first 401 ends the
// pass, and that report and those after it stay for a later round.
QCoro::Task<> RemoteDispatchService::_sendKeptReports()
{
    QPointer<RemoteDispatchService> self(this);
    if (!_account)
        co_return;
    const QString account = *_account;
    for (const PendingRemoteReports::Report &report : _pending.list(account)) {
        const bool done = co_await _sendReport(report.jobId, report.body, false);
        if (!self)
            co_return;
        if (!done)
            co_return; // refused token: the poll's own refresh comes next
        // Removed only after _sendReport is done with it. An answer such as 404 also counts as
        // done, so a report the back-end rejects does not hold up the ones behind it.
        _pending.remove(account, report.jobId);
        zlog(kTag, QStringLiteral("kept report sent: ") + report.jobId);
    }
}

// True means that _token now holds a fresh, non-empty token which the caller can use at once.
// Without a handler, or when it returns nothing or an empty text or throws a standard exception,
// the old token stays and the result is false.
QCoro::Task<bool> RemoteDispatchService::_tryRefreshToken()
{
    if (!onTokenRefresh)
        co_return false;
    QPointer<RemoteDispatchService> self(this);
    try {
        const std::optional<QString> token = co_await onTokenRefresh();
        if (!self)
            co_return false;
        if (token && !token->isEmpty()) {
            _token = token;
            zlog(kTag, QStringLiteral("Token refreshed"));
            co_return true;
        }
    } catch (const std::exception &e) {
        if (self)
            zlog(kTag, QStringLiteral("Token refresh error: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

/*
 * Keeps one queue of jobs per account in the remote_jobs table and serves it over HTTP. dispatch
 * inserts a pending row and wakes the held polls, takePending moves the oldest pending job to
 * inflight and returns it, and jobRoute reads, cancels or finishes a job by its id. A job is
 * stored as JSON text, with its status repeated in a column of its own so that takePending can
 * select on it; saveJob writes both together. Each handler resolves the account from the request
 * before it touches the table, and each query is bound to that account.
 */
#include "remote_routes.h"

#include "dev_server.h"
#include "sync_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QUuid>

namespace {

const QString kJobsPrefix = QStringLiteral("/api/remote/jobs/");
// This path also begins with kJobsPrefix, so the held route has to win over the prefix route for
// it; jobRoute would look for a job whose id is "pending".
const QString kPendingPath = QStringLiteral("/api/remote/jobs/pending");
const QString kDispatchPath = QStringLiteral("/api/remote/dispatch");
constexpr int kMaxWaitSec = 20;

QString text(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> loadJob(DevServer &server, const QString &account, const QString &id)
{
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT job FROM remote_jobs WHERE account = ? AND id = ?"));
    q.addBindValue(account);
    q.addBindValue(id);
    // A failed query and a missing row look the same to jobRoute, which answers both with 404.
    if (!q.exec() || !q.next())
        return std::nullopt;
    return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
}

bool saveJob(DevServer &server, const QString &account, const QJsonObject &job)
{
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("UPDATE remote_jobs SET job = ?, status = ? WHERE account = ? AND id = ?"));
    q.addBindValue(text(job));
    // The column is filled from the JSON, so a caller changes the status in the job object alone
    // and the two copies stay equal.
    q.addBindValue(job.value(QStringLiteral("status")).toString());
    q.addBindValue(account);
    q.addBindValue(job.value(QStringLiteral("id")).toString());
    // An UPDATE that matches no row still succeeds as a query; the row count is what shows that
    // the job was there.
    return q.exec() && q.numRowsAffected() == 1;
}

HttpResponse dispatch(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    const QJsonObject body = request.jsonObject().value_or(QJsonObject{});
    const QString prompt = body.value(QStringLiteral("prompt")).toString();
    // Blanks alone do not count as a prompt, but a prompt that passes is stored untrimmed. A
    // request without a JSON object became an empty object above and ends here too.
    if (prompt.trimmed().isEmpty())
        return HttpResponse::error(400, QStringLiteral("prompt is required"));
    QJsonObject job;
    job.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    job.insert(QStringLiteral("status"), QStringLiteral("pending"));
    job.insert(QStringLiteral("prompt"), prompt);
    // The default stands in when the field is absent or not a string; an empty string is kept as
    // sent.
    job.insert(QStringLiteral("target"), body.value(QStringLiteral("target")).toString(QStringLiteral("cursor")));
    const QString folder = body.value(QStringLiteral("workspacePath")).toString();
    if (!folder.isEmpty())
        job.insert(QStringLiteral("workspacePath"), folder);
    job.insert(QStringLiteral("mode"), body.value(QStringLiteral("mode")).toString(QStringLiteral("agent")));
    job.insert(QStringLiteral("submit"), body.value(QStringLiteral("submit")).toBool(true));
    job.insert(QStringLiteral("createdAt"), server.now().toString(Qt::ISODateWithMs));
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("INSERT INTO remote_jobs (id, account, job, status) VALUES (?, ?, ?, 'pending')"));
    q.addBindValue(job.value(QStringLiteral("id")).toString());
    q.addBindValue(*account);
    q.addBindValue(text(job));
    if (!q.exec())
        return HttpResponse::error(500, QStringLiteral("storage error"));
    // Has to follow the INSERT: a held poll that looked again before it would still find no row.
    server.http().wakeHeld();
    return HttpResponse::json(QJsonObject{{QStringLiteral("jobId"), job.value(QStringLiteral("id"))},
                                          {QStringLiteral("job"), job}});
}

HttpResponse history(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    bool ok = false;
    int limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
    // "abc", 0 and -3 all become 12 here, while 200 passes and is cut to 50 when it is bound
    // below.
    if (!ok || limit <= 0)
        limit = 12;
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT job FROM remote_jobs WHERE account = ? ORDER BY seq DESC LIMIT ?"));
    q.addBindValue(*account);
    q.addBindValue(qMin(limit, 50));
    if (!q.exec())
        return HttpResponse::error(500, QStringLiteral("storage error"));
    QJsonArray jobs;
    while (q.next())
        jobs.append(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object());
    return HttpResponse::json(QJsonObject{{QStringLiteral("jobs"), jobs}});
}

// Hands out the oldest pending job of the account, once.
std::optional<HttpResponse> takePending(DevServer &server, const HttpRequest &request, bool final)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT job FROM remote_jobs WHERE account = ? AND status = 'pending'"
                             " ORDER BY seq LIMIT 1"));
    q.addBindValue(*account);
    if (!q.exec())
        return HttpResponse::error(500, QStringLiteral("storage error"));
    // An empty optional means "no answer yet"; only the final call turns an empty queue into a
    // 204.
    if (!q.next()) {
        if (final)
            return HttpResponse{204, {}, {}};
        return std::nullopt;
    }
    QJsonObject job = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    job.insert(QStringLiteral("status"), QStringLiteral("inflight"));
    // Written before the job is returned: once the status column says inflight, the SELECT above
    // no longer matches the row, so the next poll gets a later job or none.
    if (!saveJob(server, *account, job))
        return HttpResponse::error(500, QStringLiteral("storage error"));
    return HttpResponse::json(QJsonObject{{QStringLiteral("job"), job}});
}

int holdFor(DevServer &server, const HttpRequest &request)
{
    // A request without a valid token is answered at once (401).
    if (!syncAccountFor(server, request))
        return 0;
    const int seconds = request.query.queryItemValue(QStringLiteral("wait")).toInt();
    // Seconds become milliseconds after the clamp: wait=5 gives 5000, wait=60 gives 20000, and a
    // missing, unreadable or negative value gives 0.
    return qBound(0, seconds, kMaxWaitSec) * 1000;
}

HttpResponse jobRoute(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    const QString id = request.path.mid(kJobsPrefix.size());
    std::optional<QJsonObject> job = loadJob(server, *account, id);
    // The id is whatever follows the prefix, so "/api/remote/jobs/a/b" yields "a/b" and is
    // refused. Another account's job is a 404 as well, because loadJob filters by account.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || !job)
        return HttpResponse::error(404, QStringLiteral("job not found"));
    const QString status = job->value(QStringLiteral("status")).toString();
    if (request.method == "GET")
        return HttpResponse::json(QJsonObject{{QStringLiteral("job"), *job}});
    if (request.method == "DELETE") {
        // Only a job that nobody has taken can be cancelled; for a taken one the message names its
        // state, such as "job is inflight".
        if (status != QLatin1String("pending"))
            return HttpResponse::error(409, QStringLiteral("job is ") + status);
        job->insert(QStringLiteral("status"), QStringLiteral("cancelled"));
    } else {
        const std::optional<QJsonObject> body = request.jsonObject();
        const QString next = body ? body->value(QStringLiteral("status")).toString() : QString();
        // A PATCH without a JSON object leaves next empty and fails here, which is why body can be
        // dereferenced further down.
        if (next != QLatin1String("completed") && next != QLatin1String("failed"))
            return HttpResponse::error(400, QStringLiteral("status must be completed or failed"));
        // Cancelled is an end state: a later report must not bring the job back as completed or
        // failed.
        if (status == QLatin1String("cancelled"))
            return HttpResponse::error(409, QStringLiteral("job is cancelled"));
        job->insert(QStringLiteral("status"), next);
        // The outcome picks the one field that is read and stored: "output" for completed, "error"
        // for failed. If the request lacks it, an empty string is stored.
        const QString key = next == QLatin1String("completed") ? QStringLiteral("output") : QStringLiteral("error");
        job->insert(key, body->value(key).toString());
    }
    job->insert(QStringLiteral("updatedAt"), server.now().toString(Qt::ISODateWithMs));
    if (!saveJob(server, *account, *job))
        return HttpResponse::error(500, QStringLiteral("storage error"));
    return HttpResponse::json(QJsonObject{{QStringLiteral("job"), *job}});
}

} // namespace

void addRemoteRoutes(DevServer &server)
{
    // The handlers keep this pointer, so the DevServer must outlive its routes.
    DevServer *srv = &server;
    server.http().route("POST", kDispatchPath, [srv](const HttpRequest &r) { return dispatch(*srv, r); });
    server.http().route("GET", kDispatchPath, [srv](const HttpRequest &r) { return history(*srv, r); });
    server.http().routeHeld(
        "GET", kPendingPath, [srv](const HttpRequest &r) { return holdFor(*srv, r); },
        [srv](const HttpRequest &r, bool final) { return takePending(*srv, r, final); });
    // jobRoute treats whatever is neither GET nor DELETE as a status report, so a method added
    // here would behave like PATCH.
    for (const char *method : {"GET", "PATCH", "DELETE"})
        server.http().routePrefix(method, kJobsPrefix, [srv](const HttpRequest &r) { return jobRoute(*srv, r); });
}

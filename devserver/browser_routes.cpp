/*
 * Plays browser agent runs from JSON scripts. Creating a task picks a script and stores it with
 * the task; each status poll then answers with the script's entry at the task's stored position
 * and moves that position on, except at an entry that waits for the user, which an assist call
 * gets past. Tasks, queued scripts, received requests and saved files sit in tables of the
 * server's store, each row tied to an account, and no task state stays in memory between calls.
 * ensureTables() has to run before the first query of a call, so the handlers and the public
 * functions that query call it early.
 */
#include "browser_routes.h"

#include "ai_routes.h"
#include "dev_server.h"
#include "file_routes.h"
#include "sync_routes.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include <functional>

namespace {

const QString kStatusPath = QStringLiteral("/api/ai/browser-status");
const QString kAssistPath = QStringLiteral("/api/ai/computer-use-assist");

// Made on first use, so the routes need no change to the store's schema.
bool ensureTables(DevServer &server)
{
    // Each statement is harmless when its table exists, so this can run on every call. The chain
    // ends at the first failure, and callers treat false as a storage error.
    QSqlQuery q(server.store().database());
    return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS browser_scripts (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                                 " account TEXT NOT NULL, script TEXT NOT NULL)"))
        && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS browser_tasks (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                                 " id TEXT NOT NULL, account TEXT NOT NULL, task TEXT NOT NULL, script TEXT NOT NULL,"
                                 " pos INTEGER NOT NULL DEFAULT 0, stopped INTEGER NOT NULL DEFAULT 0,"
                                 " UNIQUE (account, id))"))
        && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS browser_requests (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                                 " account TEXT NOT NULL, kind TEXT NOT NULL, task_id TEXT NOT NULL,"
                                 " query TEXT NOT NULL, body TEXT NOT NULL)"))
        // The files a task's script saved, one per poll entry that names one.
        && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS browser_task_files (account TEXT NOT NULL,"
                                 " task_id TEXT NOT NULL, pos INTEGER NOT NULL, file_id TEXT NOT NULL,"
                                 " kind TEXT NOT NULL, file_name TEXT NOT NULL, PRIMARY KEY (account, task_id, pos))"));
}

QString compact(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
// Text that is not a JSON object comes back as an empty object, so callers see missing fields
// rather than an error.
QJsonObject parse(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

void record(DevServer &server, const QString &account, const QString &kind, const QString &taskId,
            const HttpRequest &request)
{
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("INSERT INTO browser_requests (account, kind, task_id, query, body) VALUES (?, ?, ?, ?, ?)"));
    // SQLite takes a null text as NULL: empty parts are stored as "".
    const auto text = [](const QString &t) { return t.isNull() ? QStringLiteral("") : t; };
    q.addBindValue(account);
    q.addBindValue(kind);
    q.addBindValue(text(taskId));
    q.addBindValue(text(request.query.toString(QUrl::FullyEncoded)));
    q.addBindValue(text(QString::fromUtf8(request.body)));
    q.exec();
}

// The fallback run, three polls long: running with one step, running with two, then finished with
// two steps, an output and a file. A fourth poll repeats the third entry, because entryAt() holds
// at the last one.
QJsonObject demoScript()
{
    const auto step = [](int n, const QString &goal, const QString &url) {
        return QJsonObject{{QStringLiteral("number"), n}, {QStringLiteral("nextGoal"), goal}, {QStringLiteral("url"), url}};
    };
    const QString url = QStringLiteral("https://example.com/");
    const QJsonArray one{step(1, QStringLiteral("Open the start page"), url)};
    // Steps are cumulative: each poll lists every step so far, so the second list starts with the
    // first one's step.
    const QJsonArray two{one.at(0), step(2, QStringLiteral("Read the page and note the result"), url)};
    // The run ends with a small report, so that a run shows its file as the back-end's do.
    const QJsonObject report{{QStringLiteral("name"), QStringLiteral("zarvo-demo-report.pdf")},
                             {QStringLiteral("text"), QStringLiteral("Zarvo demo run\nPage read: https://example.com/\n"
                                                                     "Result: the page was read.")}};
    const QJsonArray polls{
        QJsonObject{{QStringLiteral("status"), QStringLiteral("running")}, {QStringLiteral("steps"), one}},
        QJsonObject{{QStringLiteral("status"), QStringLiteral("running")}, {QStringLiteral("steps"), two}},
        QJsonObject{{QStringLiteral("status"), QStringLiteral("finished")},
                    {QStringLiteral("isSuccess"), true},
                    {QStringLiteral("steps"), two},
                    {QStringLiteral("output"), QStringLiteral("The page was read.")},
                    {QStringLiteral("file"), report}}};
    return QJsonObject{{QStringLiteral("polls"), polls}};
}

// The script the reply script holds for a new task, when it holds one.
std::optional<QJsonObject> scriptedTask(DevServer &server)
{
    // Looked up directly rather than through aiStandIn(), which asserts that the object exists.
    // Here a server without the AI routes is allowed and simply has no scripted task.
    auto *ai = server.http().findChild<AiStandIn *>(QString(), Qt::FindDirectChildrenOnly);
    if (!ai)
        return std::nullopt;
    // The reply is taken under the status path as its tag, with no account involved. Only its body
    // matters here: the status and content type are ignored, and a body that is not an object is
    // used up and leads to the demo run.
    const std::optional<ScriptedReply> reply = ai->script().take(kStatusPath);
    if (!reply)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->body);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// The kind the back-end gives a file, from its name.
QString kindOf(const QString &fileName)
{
    // The last suffix decides, in any case: "Plan.DOC" gives "docx", while "logs.tar.gz" has the
    // suffix "gz" and gives "file", as does a name without a suffix.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("doc"))
        return QStringLiteral("docx");
    if (suffix == QLatin1String("xls"))
        return QStringLiteral("xlsx");
    static const QStringList known{QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("xlsx"),
                                   QStringLiteral("pptx"), QStringLiteral("hwp"), QStringLiteral("csv")};
    return known.contains(suffix) ? suffix : QStringLiteral("file");
}

// The bytes a script's "file" describes; none when it names no content.
std::optional<QByteArray> fileBytes(const QJsonObject &file, const QString &name)
{
    // "base64" wins over "text" when both are there. Broken base64 yields nothing instead of a
    // partly decoded file, and the text is not tried in its place.
    if (file.value(QStringLiteral("base64")).isString()) {
        const auto decoded = QByteArray::fromBase64Encoding(file.value(QStringLiteral("base64")).toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    if (!file.value(QStringLiteral("text")).isString())
        return std::nullopt;
    const QString text = file.value(QStringLiteral("text")).toString();
    // Plain text under a .pdf name would not open as a PDF, so its lines are laid out on a page.
    // Other names get the text as UTF-8.
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return onePagePdf(text.split(QLatin1Char('\n')));
    return text.toUtf8();
}

// Takes the account's oldest queued script and deletes its row, so each queued script serves one
// task, in the order they were queued. The account is compared exactly as given.
std::optional<QJsonObject> takeScript(DevServer &server, const QString &account)
{
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT seq, script FROM browser_scripts WHERE account = ? ORDER BY seq LIMIT 1"));
    q.addBindValue(account);
    if (!q.exec() || !q.next())
        return std::nullopt;
    // Deleting by seq removes just the row that was read, even when the account has queued the
    // same script twice.
    const qint64 seq = q.value(0).toLongLong();
    const QJsonObject script = parse(q.value(1).toString());
    QSqlQuery del(server.store().database());
    del.prepare(QStringLiteral("DELETE FROM browser_scripts WHERE seq = ?"));
    del.addBindValue(seq);
    del.exec();
    return script;
}

// Ids may be written in a script as a number or as text: 42 and "42" both give "42". A missing
// value or another type gives an empty string, which callers read as no id. A fraction is cut off.
QString idText(const QJsonValue &v)
{
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

// A task as one call sees it: loaded from its row, changed in memory, and kept only if saveTask()
// is called.
struct TaskRow
{
    QString id;
    QJsonObject script;
    // Index of the next poll entry, from 0. It may run past the end of the list; entryAt() clamps
    // it.
    int pos = 0;
    bool stopped = false;
};

std::optional<TaskRow> loadTask(DevServer &server, const QString &account, const QString &id)
{
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT script, pos, stopped FROM browser_tasks WHERE account = ? AND id = ?"));
    q.addBindValue(account);
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return TaskRow{id, parse(q.value(0).toString()), q.value(1).toInt(), q.value(2).toInt() != 0};
}

// Writes back the two fields that change during a run. The script and the task text stay as
// insertTask() stored them.
void saveTask(DevServer &server, const QString &account, const TaskRow &row)
{
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("UPDATE browser_tasks SET pos = ?, stopped = ? WHERE account = ? AND id = ?"));
    q.addBindValue(row.pos);
    q.addBindValue(row.stopped ? 1 : 0);
    q.addBindValue(account);
    q.addBindValue(row.id);
    q.exec();
}

// The entry the next poll will show. Positions past the end give the last entry: with three polls,
// position 5 reads index 2, so a finished run goes on reporting its end.
QJsonObject entryAt(const TaskRow &row)
{
    const QJsonArray polls = row.script.value(QStringLiteral("polls")).toArray();
    // A script without polls runs for ever. Returning here also keeps the upper bound below from
    // becoming -1.
    if (polls.isEmpty())
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("running")}};
    return polls.at(qBound(0, row.pos, int(polls.size()) - 1)).toObject();
}

// Shared by status() and assist(), so that the entry polling holds at is the same one an assist
// call may release. The status is matched in any case.
bool waitsForUser(const QJsonObject &entry)
{
    return entry.value(QStringLiteral("status")).toString().toLower() == QLatin1String("awaiting_user");
}

// The script a new task of the account plays: its first queued one, else the
// reply script's next, else the demo run.
QJsonObject nextScript(DevServer &server, const QString &account)
{
    // Taking a script uses it up, so call this once per task and only after the request has been
    // checked. The reply script is asked only when the account's own queue is empty.
    std::optional<QJsonObject> queued = takeScript(server, account);
    if (!queued)
        queued = scriptedTask(server);
    return queued.value_or(demoScript());
}

// Stores a task under `id`, or under the script's forced id, or under a
// fresh numeric one as the back-end hands out; the id, or none when the
// store failed.
std::optional<QString> insertTask(DevServer &server, const QString &account, const QString &task,
                                  const QJsonObject &script, QString id)
{
    QSqlQuery q(server.store().database());
    // A second task with the same account and id replaces the first row. The position and the
    // stopped flag are not listed, so they return to 0 and the new run starts from its first
    // entry.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO browser_tasks (id, account, task, script) VALUES (?, ?, ?, ?)"));
    const QString forced = idText(script.value(QStringLiteral("id")));
    // The fresh id is built from the row's seq, which SQLite assigns during the insert, so a
    // placeholder fills the required column until then.
    q.addBindValue(!id.isEmpty() ? id : forced.isEmpty() ? QStringLiteral("pending") : forced);
    q.addBindValue(account);
    q.addBindValue(task);
    q.addBindValue(compact(script));
    if (!q.exec())
        return std::nullopt;
    if (id.isEmpty() && forced.isEmpty()) {
        // seq is the table's integer primary key and therefore the last insert id: row 7 becomes
        // task "1007".
        id = QString::number(q.lastInsertId().toLongLong() + 1000);
        QSqlQuery fix(server.store().database());
        fix.prepare(QStringLiteral("UPDATE browser_tasks SET id = ? WHERE seq = ?"));
        fix.addBindValue(id);
        fix.addBindValue(q.lastInsertId());
        fix.exec();
    } else if (id.isEmpty()) {
        // The row already holds the forced id; this only makes the return value match it.
        id = forced;
    }
    return id;
}

HttpResponse create(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    if (!ensureTables(server))
        return HttpResponse::error(500, QStringLiteral("storage error"));
    const std::optional<QJsonObject> body = request.jsonObject();
    if (!body || !body->value(QStringLiteral("task")).isString())
        return HttpResponse::error(400, QStringLiteral("body must hold a text \"task\""));
    // Taken after the body check, so a malformed request does not use up a queued script.
    const QJsonObject script = nextScript(server, *account);
    // A script may dictate the creation answer itself, for example an error status. The answer
    // then goes out as written, with 201 when no status is given.
    const QJsonObject override = script.value(QStringLiteral("create")).toObject();
    QString id;
    HttpResponse answer;
    if (!override.isEmpty()) {
        answer = HttpResponse::json(override.value(QStringLiteral("body")).toObject(),
                                    override.value(QStringLiteral("status")).toInt(201));
        // The task must be stored under the id the dictated answer tells the client, or its polls
        // would not find it.
        id = idText(override.value(QStringLiteral("body")).toObject().value(QStringLiteral("id")));
    }
    // A dictated answer without an id, such as a refusal, creates no task, and the request below
    // is then recorded with an empty task id.
    if (override.isEmpty() || !id.isEmpty()) {
        const std::optional<QString> made = insertTask(server, *account, body->value(QStringLiteral("task")).toString(), script, id);
        if (!made)
            return HttpResponse::error(500, QStringLiteral("storage error"));
        id = *made;
    }
    // Recorded only now because the id is not known earlier. Requests refused above leave no
    // record.
    record(server, *account, QStringLiteral("create"), id, request);
    if (!override.isEmpty())
        return answer;
    bool numeric = false;
    // An id that reads as a whole number is sent as a JSON number, so "1007" goes out as 1007;
    // others, such as "job-a", stay text.
    const qint64 n = id.toLongLong(&numeric);
    return HttpResponse::json(QJsonObject{{QStringLiteral("id"), numeric ? QJsonValue(double(n)) : QJsonValue(id)}},
                              201);
}

QString queryTaskId(const HttpRequest &request)
{
    // A missing parameter gives an empty string, not an absent optional, so polls and stops
    // without a taskId end in 404 rather than onTask()'s 400.
    return request.query.queryItemValue(QStringLiteral("taskId"), QUrl::FullyDecoded);
}

// The road every call on an existing task takes: the bearer, the tables, the
// task id (none: the body is malformed), the request recorded, the task
// loaded; `step` answers for a task that exists and saves what it changes.
HttpResponse onTask(DevServer &server, const HttpRequest &request, const QString &kind,
                    const std::optional<QString> &taskId,
                    const std::function<HttpResponse(const QString &account, TaskRow &row)> &step)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    if (!ensureTables(server))
        return HttpResponse::error(500, QStringLiteral("storage error"));
    if (!taskId)
        return HttpResponse::error(400, QStringLiteral("body must hold a text \"taskId\""));
    // Recorded before the task is looked up, so calls on unknown tasks show up in
    // browserRequests() too.
    record(server, *account, kind, *taskId, request);
    std::optional<TaskRow> row = loadTask(server, *account, *taskId);
    if (!row)
        return HttpResponse::error(404, QStringLiteral("no such task"));
    // The step runs before this function returns, which is why the callers' lambdas can capture
    // their locals by reference.
    return step(*account, *row);
}

// Saves the file of the poll entry at `pos` once (a last entry that repeats
// saves nothing more); false when the entry's file names no content.
bool saveEntryFile(DevServer &server, const QString &account, const QString &taskId, int pos, const QJsonObject &file)
{
    // The row for this account, task and position marks the entry's file as saved. Without this
    // check, each poll of a finished run would add another copy.
    QSqlQuery seen(server.store().database());
    seen.prepare(QStringLiteral("SELECT 1 FROM browser_task_files WHERE account = ? AND task_id = ? AND pos = ?"));
    seen.addBindValue(account);
    seen.addBindValue(taskId);
    seen.addBindValue(pos);
    if (seen.exec() && seen.next())
        return true;
    // Only the last path component is kept: "out/report.pdf" becomes "report.pdf".
    QString name = QFileInfo(file.value(QStringLiteral("name")).toString()).fileName();
    if (name.isEmpty())
        name = QStringLiteral("result.txt");
    const std::optional<QByteArray> bytes = fileBytes(file, name);
    if (!bytes)
        return false;
    // An id of the artifact grammar's letters, unique across tasks and runs of the stand-in.
    static const QRegularExpression notIdChar(QStringLiteral("[^A-Za-z0-9]"));
    // Task "1007" at position 2 gives something like "run1007-2-00a4f1". The random part is masked
    // to 24 bits, which is exactly six hex digits once padded with zeros.
    const QString id = QStringLiteral("run%1-%2-%3")
                           .arg(QString(taskId).remove(notIdChar).left(24))
                           .arg(pos)
                           .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    // A kind given as text in the script wins over the one derived from the name.
    const QString kind = file.value(QStringLiteral("kind")).toString(kindOf(name));
    // The file is stored before its row is written, so a row never lists a file that was refused.
    if (!addArtifactFile(server, account, id, name, *bytes))
        return false;
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("INSERT INTO browser_task_files (account, task_id, pos, file_id, kind, file_name)"
                             " VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(account);
    q.addBindValue(taskId);
    q.addBindValue(pos);
    q.addBindValue(id);
    q.addBindValue(kind);
    q.addBindValue(name);
    return q.exec();
}

// Every file the task saved so far, as the back-end lists them on each poll.
QJsonArray savedFiles(DevServer &server, const QString &account, const QString &taskId)
{
    // A failed query gives an empty list, which status() treats like a task with no files.
    QJsonArray out;
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT file_id, kind, file_name FROM browser_task_files WHERE account = ? AND task_id = ?"
                             " ORDER BY pos"));
    q.addBindValue(account);
    q.addBindValue(taskId);
    if (!q.exec())
        return out;
    while (q.next())
        out.append(QJsonObject{{QStringLiteral("fileId"), q.value(0).toString()},
                               {QStringLiteral("kind"), q.value(1).toString()},
                               {QStringLiteral("filename"), q.value(2).toString()}});
    return out;
}

HttpResponse status(DevServer &server, const HttpRequest &request)
{
    return onTask(server, request, QStringLiteral("status"), queryTaskId(request),
                  [&](const QString &account, TaskRow &row) {
                      // Checked first: a stopped task shows no further entries and saves no files,
                      // and its position stays put.
                      if (row.stopped)
                          return HttpResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("stopped")}});
                      // Kept from before the increment, because the file below belongs to the
                      // entry being shown, not to the next one.
                      const int at = row.pos;
                      QJsonObject entry = entryAt(row);
                      // A waiting entry is shown again on every poll until assist() moves past it.
                      // The others advance at once, before the answer is built.
                      if (!waitsForUser(entry)) {
                          ++row.pos;
                          saveTask(server, account, row);
                      }
                      // A scripted HTTP failure. The position has already moved, so unless it is
                      // the last entry, the next poll carries on with the run. A "file" in such an
                      // entry is not saved.
                      if (entry.contains(QStringLiteral("httpStatus")))
                          return HttpResponse::json(entry.value(QStringLiteral("body")).toObject(),
                                                    entry.value(QStringLiteral("httpStatus")).toInt(500));
                      // Taken out so that the client never sees the script's description of the
                      // file, only the artifact made from it.
                      const QJsonValue file = entry.take(QStringLiteral("file"));
                      if (file.isObject()) {
                          const int polls = int(row.script.value(QStringLiteral("polls")).toArray().size());
                          // Clamped as in entryAt(), so repeats of the last entry share one
                          // position: with three polls, positions 2, 3 and 4 all save under 2, and
                          // only the first of them stores a file.
                          if (!saveEntryFile(server, account, row.id, qBound(0, at, qMax(0, polls - 1)), file.toObject()))
                              return HttpResponse::error(500, QStringLiteral("the script's file names no \"text\" or \"base64\""));
                      }
                      const QJsonArray saved = savedFiles(server, account, row.id);
                      if (!saved.isEmpty()) {
                          // Artifacts written in the script come first, followed by all files
                          // saved so far, including those of earlier entries.
                          QJsonArray artifacts = entry.value(QStringLiteral("artifacts")).toArray();
                          for (const QJsonValue &f : saved)
                              artifacts.append(f);
                          entry.insert(QStringLiteral("artifacts"), artifacts);
                      }
                      return HttpResponse::json(entry);
                  });
}

HttpResponse stop(DevServer &server, const HttpRequest &request)
{
    return onTask(server, request, QStringLiteral("stop"), queryTaskId(request),
                  [&](const QString &account, TaskRow &row) {
                      // Stopping twice answers ok both times. The position is kept, but status()
                      // no longer looks at it.
                      row.stopped = true;
                      saveTask(server, account, row);
                      return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                  });
}

HttpResponse assist(DevServer &server, const HttpRequest &request)
{
    const std::optional<QJsonObject> body = request.jsonObject();
    // Left unset when the body is unusable. onTask() turns that into a 400, but only after the
    // bearer check, so a call without a valid account still gets 401.
    std::optional<QString> id;
    if (body && body->value(QStringLiteral("taskId")).isString())
        id = body->value(QStringLiteral("taskId")).toString();
    return onTask(server, request, QStringLiteral("assist"), id, [&](const QString &account, TaskRow &row) {
        // Input is accepted only while the current entry waits. Otherwise the increment below
        // would skip an entry the client has not been shown.
        if (row.stopped || !waitsForUser(entryAt(row)))
            return HttpResponse::error(409, QStringLiteral("the task is not waiting for input"));
        // Moves past the waiting entry, so the next poll shows the one after it. The user's input
        // does not steer the script; it is only kept in the recorded request.
        ++row.pos;
        saveTask(server, account, row);
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}

} // namespace

bool queueBrowserScript(DevServer &server, const QString &account, const QJsonObject &script)
{
    if (!ensureTables(server))
        return false;
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("INSERT INTO browser_scripts (account, script) VALUES (?, ?)"));
    // Stored in lower case, while takeScript() compares exactly, so a script is found only for an
    // account given in lower case there.
    q.addBindValue(account.toLower());
    q.addBindValue(compact(script));
    return q.exec();
}

std::optional<QString> createServerBrowserTask(DevServer &server, const QString &account, const QString &task)
{
    if (!ensureTables(server))
        return std::nullopt;
    QJsonObject script = nextScript(server, account);
    // The server agent makes its task itself: a creation answer has no place here.
    script.remove(QStringLiteral("create"));
    // The empty id lets insertTask() choose: the script's own "id" if it has one, else a fresh
    // number.
    return insertTask(server, account, task, script, QString());
}

QList<QJsonObject> browserRequests(DevServer &server, const QString &account, const QString &kind)
{
    QList<QJsonObject> out;
    if (!ensureTables(server))
        return out;
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT kind, task_id, query, body FROM browser_requests WHERE account = ? ORDER BY seq"));
    // Lower-cased like the queue's accounts, so callers may pass the address in any case as long
    // as the requests were recorded in lower case.
    q.addBindValue(account.toLower());
    if (!q.exec())
        return out;
    while (q.next()) {
        // An empty kind returns everything, oldest first. Otherwise it must equal one of the
        // recorded kinds: "create", "status", "stop" or "assist".
        if (!kind.isEmpty() && q.value(0).toString() != kind)
            continue;
        out << QJsonObject{{QStringLiteral("kind"), q.value(0).toString()},
                           {QStringLiteral("taskId"), q.value(1).toString()},
                           {QStringLiteral("query"), q.value(2).toString()},
                           {QStringLiteral("body"), parse(q.value(3).toString())}};
    }
    return out;
}

void addBrowserRoutes(DevServer &server)
{
    DevServer *srv = &server;
    // These routes are not wrapped in protect(): each handler asks syncAccountFor() itself,
    // because it needs the account and not just a yes. The captured pointer means the server must
    // outlive its routes.
    server.http().route("POST", kStatusPath, [srv](const HttpRequest &r) { return create(*srv, r); });
    server.http().route("GET", kStatusPath, [srv](const HttpRequest &r) { return status(*srv, r); });
    server.http().route("DELETE", kStatusPath, [srv](const HttpRequest &r) { return stop(*srv, r); });
    server.http().route("POST", kAssistPath, [srv](const HttpRequest &r) { return assist(*srv, r); });
}

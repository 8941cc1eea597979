#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class DevServer;

// The back-end's cloud browser agent. The stand-in drives no browser: each
// task plays a task script, one entry per status poll, kept per account.
//
//   POST   /api/ai/browser-status        bearer; {"task", "runtime", "secrets"?}
//                                        -> 201 {"id"}; 400 without a text task
//   GET    /api/ai/browser-status?taskId  bearer -> the script's next status body;
//                                        404 for a task of another account
//   DELETE /api/ai/browser-status?taskId  bearer -> {"ok": true}; later polls say "stopped"
//   POST   /api/ai/computer-use-assist    bearer; {"taskId", "answer"?, "secrets"?}
//                                        -> {"ok": true} while the task waits on an
//                                        "awaiting_user" entry (which it then leaves), else 409
//
// A script is {"id"?: forced task id, "create"?: {"status", "body"} answered
// instead of making a task, "polls": [status bodies]}. A poll entry is the
// body as the back-end writes it ({"status": "running", "steps": [...], ...});
// {"httpStatus": n, "body": {...}} answers with that status instead. The
// last entry repeats; an "awaiting_user" entry repeats until an assist comes.
// An entry may save a file the run made: "file": {"name", "text" | "base64",
// "kind"?}. It is stored once under a fresh id (GET /api/ai/files/<id>,
// file_routes.h), and from then on every poll lists the task's files under
// "artifacts" ({"fileId", "kind", "filename"}; the kind from the name's
// extension unless given). A ".pdf" name with a "text" saves a one-page PDF
// showing that text.
// A task takes the account's first queued script, else the next script of
// the reply script's "/api/ai/browser-status" list, else a short demo run
// that reads a page and saves a one-page PDF report.
void addBrowserRoutes(DevServer &server);

// The task the back-end's server agent makes when its chat answer runs the
// browser agent (the chat route's "serverCreatesTask", ai_routes.h): the same
// script choice as a created task; its id, or none when the store failed.
std::optional<QString> createServerBrowserTask(DevServer &server, const QString &account, const QString &task);

// Tests: the next task the account creates plays this script (first queued, first used).
bool queueBrowserScript(DevServer &server, const QString &account, const QJsonObject &script);

// Tests: what the routes were sent for an account, oldest first. Each is
// {"kind": "create" | "status" | "stop" | "assist", "taskId", "query", "body"}.
QList<QJsonObject> browserRequests(DevServer &server, const QString &account, const QString &kind = QString());

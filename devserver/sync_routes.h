#pragma once

#include <optional>

#include <QString>

class DevServer;
struct HttpRequest;

// The back-end's sync endpoints: one versioned full state (pages, tasks,
// settings) per account, in the server's store.
//
//   POST /api/sync/push   bearer; body {"pages":[...],"tasks":[...],"settings":{...}, "baseVersion"?}
//                         -> {"version", "updatedAt", "pages": count, "tasks": count}
//                         409 {"version"} when baseVersion is given and is not the stored version
//   GET  /api/sync/pull   bearer; "?since=N" answers 304 unless a newer version exists
//                         -> {"version", "pages", "tasks", "settings", "updatedAt"}
//
// A new account pulls version 0 with empty lists.
void addSyncRoutes(DevServer &server);

// The account a request's bearer token was issued for (an unexpired token
// of this server that names one), in lower case; or nothing.
std::optional<QString> syncAccountFor(DevServer &server, const HttpRequest &request);

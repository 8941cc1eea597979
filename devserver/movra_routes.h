#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class DevServer;

// A stand-in for the user's always-on agent coordinator, under its own base
// path: the app's coordinator URL is the server's address with "/movra".
// Every route needs a bearer token of this server whose account's tenant id
// ("u" and the FNV-1a hash of the e-mail in hex) is the path's tenant:
// no or a wrong token gets 401, another account's tenant 403.
//
//   GET  /movra/tenants/{id}/status     -> the seeded status, else
//                                          {"awake", "queueSize": 0, "budget": {"usedUsd": 0, "capUsd": 5, "blocked": false}}
//                                          with "awake" while the tenant is active
//   GET  /movra/tenants/{id}/approvals  -> {"items": [...]} as seeded (empty at first)
//   POST /movra/tenants/{id}/activate   -> {"ok": true}; the tenant is active
//   POST /movra/tenants/{id}/suspend    -> {"ok": true}; the tenant is not
//
// Test-only, with control enabled:
//   POST /__control/movra {"tenant", "status"?: object, "items"?: list}
//                         replaces what the tenant's status and approvals answer
//   GET  /__control/movra?tenant=id -> {"active": bool, "requests": n}
void addMovraRoutes(DevServer &server);

// In-process forms of the control route, for tests.
void seedMovraTenant(DevServer &server, const QString &tenant, const std::optional<QJsonObject> &status,
                     const std::optional<QJsonArray> &items);
int movraRequestCount(DevServer &server, const QString &tenant);
bool movraTenantActive(DevServer &server, const QString &tenant);

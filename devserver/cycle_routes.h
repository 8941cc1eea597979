#pragma once

class DevServer;

// The back-end's cycle store, per account (the account behind the bearer
// token, as for sync):
//   GET  /api/cycle/sync      {cycles: [...]} as last pushed
//   POST /api/cycle/sync      {cycles: [...]} replaces the account's cycles
//   GET  /api/cycle/results   {results: [...]}
//   POST /api/cycle/results   {resultIds: [...]} marks those cycles' results read
// Results are added by tests through addCycleResult (the stand-in runs no
// cycles on its own).
void addCycleRoutes(DevServer &server);

class QJsonObject;
class QString;
bool addCycleResult(DevServer &server, const QString &account, const QJsonObject &result);

#pragma once

#include "models/cycle_task.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the cycle list that involve no I/O: reading the stored list,
// merging the back end's copy, reading a run result.
namespace CycleStore {

// The stored list read entry by entry: a record that cannot be read is
// left out and named in `skipped`. Throws CycleReadError when the text is
// no JSON array at all.
struct Decoded
{
    QList<CycleTask> cycles;
    QStringList skipped;
};
Decoded decodeStored(const QString &text);

// Every active cycle without a next run gets one from `now`; true when any did.
bool normalizeMissingSchedules(QList<CycleTask> &cycles, const QDateTime &now);

// The list sorted by id and encoded: two lists with the same cycles in any
// order give the same text.
QString canonicalJson(QList<CycleTask> cycles);
// Whether two lists hold the same cycles in any order: the same answer as
// comparing their canonical JSON (every date-time here is local), without
// encoding two thousand records on every periodic pull.
bool sameCycles(const QList<CycleTask> &a, const QList<CycleTask> &b);

// The merge of the server's records into the local list: definitions stay
// local, the run state the server reports wins, nothing is deleted. Records
// the server alone has and that cannot be read are left out (`skipped`).
// Throws CycleReadError on a non-text id or a wrongly typed run-state field
// of a known cycle.
struct Merged
{
    QList<CycleTask> cycles;
    QStringList skipped; // "<id>: <error>"
    // False when the merged list holds the same cycles as the local one (in
    // any order), as sameCycles would say.
    bool changed = false;
};
Merged merge(const QList<CycleTask> &local, const QList<QJsonObject> &server, const QDateTime &now);

// One record of the back end's results list. Throws CycleReadError on a
// field of the wrong JSON type.
struct RunResult
{
    QString cycleId;
    QString cycleName;
    QString result;
    bool success = false;
    std::optional<QDateTime> executedAt;
    std::optional<QString> engine;
};
inline constexpr int kResultLimit = 5000;
inline constexpr int kNotificationBodyLimit = 100;
// A result counts as new unless "read" is the boolean true.
bool isFresh(const QJsonObject &result);
RunResult readResult(const QJsonObject &result);
// The same; a result without a cycle name gets one in the given language.
RunResult readResult(const QJsonObject &result, const S &s);
// The cycle with its run state taken from the result.
CycleTask applyResult(const CycleTask &cycle, const RunResult &result);
QString notificationTitle(const RunResult &result);
QString notificationBody(const RunResult &result);

} // namespace CycleStore

/*
 * Reads, compares and merges lists of cycles, and applies run results to them. Stored text is
 * decoded record by record, and merge lays the server's run state over the local definitions and
 * reports whether the outcome differs from what was there. A run result takes its own path:
 * readResult checks the JSON, applyResult writes it into a copy of the cycle, and the notification
 * functions turn it into a title and body. The functions keep no state between calls, so storing
 * what they return is up to the caller. JSON of the wrong kind is raised as CycleReadError, which
 * is caught here only where a single record can be skipped.
 */
#include "services/cycles/cycle_store.h"

#include "l10n/strings.h"
#include "models/model_json.h"
#include "utils/markdown_blocks.h"
#include "utils/text_cut.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>

namespace CycleStore {

namespace {

// The message is written as UTF-8, which is also how decodeStored and merge read what() back when
// they list a skipped record.
[[noreturn]] void refuse(const QString &what)
{
    throw CycleReadError(what.toStdString());
}

// Separates a field without a value, which gives nullopt and lets the caller keep or default its
// own, from one of the wrong kind, which throws. The where text only goes into the message.
std::optional<QString> textOrAbsent(const QJsonObject &json, const char *key, const QString &where)
{
    const ModelJson::Field<QString> field = ModelJson::readText(json.value(QLatin1String(key)));
    if (field.wrongKind)
        refuse(where + QStringLiteral(": \"") + QLatin1String(key) + QStringLiteral("\" is not text"));
    return field.value;
}

} // namespace

Decoded decodeStored(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that is not an array as a whole is an error for the caller, not an empty list, so
    // unreadable storage cannot be mistaken for having no cycles.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw CycleReadError("stored cycles are not a JSON array");
    Decoded out;
    const QJsonArray array = doc.array();
    out.cycles.reserve(array.size());
    int index = 0;
    for (const QJsonValue &item : array) {
        // A bad element costs only itself: an array of one good record followed by 5 gives one
        // cycle and the note "#1: not a JSON object". Exceptions other than CycleReadError still
        // leave the function.
        try {
            if (!item.isObject())
                throw CycleReadError("not a JSON object");
            out.cycles.append(CycleTask::fromJson(item.toObject()));
        } catch (const CycleReadError &e) {
            out.skipped.append(QStringLiteral("#") + QString::number(index) + QStringLiteral(": ")
                               + QString::fromUtf8(e.what()));
        }
        // Counts skipped elements too, so the number in a note is the element's zero-based
        // position in the stored array.
        ++index;
    }
    return out;
}

bool normalizeMissingSchedules(QList<CycleTask> &cycles, const QDateTime &now)
{
    bool changed = false;
    for (CycleTask &c : cycles) {
        // Paused cycles stay without a next run, and an existing time is kept even when it is
        // already past. The result tells the caller whether the list was altered.
        if (c.isActive && !c.nextRunAt) {
            c = c.copyWith({.nextRunAt = c.calculateNextRun(now)});
            changed = true;
        }
    }
    return changed;
}

QString canonicalJson(QList<CycleTask> cycles)
{
    // Sorts the function's own copy, so the caller's order is untouched and two lists that differ
    // only in order give the same text. The stable sort keeps records with a repeated id in their
    // given order.
    std::stable_sort(cycles.begin(), cycles.end(),
                     [](const CycleTask &a, const CycleTask &b) { return a.id < b.id; });
    return CycleTask::encodeList(cycles);
}

namespace {

// Date-times compare as their JSON text does: the same wall clock in the
// same kind of time (reading a local date-time's fields costs no zone lookup).
bool sameWallClock(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (!a || !b)
        return !a && !b;
    // Compares how the time is expressed, not the instant: 12:00 UTC and 21:00 local time at UTC+9
    // count as different.
    if (a->timeSpec() != b->timeSpec())
        return false;
    if (a->timeSpec() == Qt::OffsetFromUTC && a->offsetFromUtc() != b->offsetFromUtc())
        return false;
    return a->date() == b->date() && a->time() == b->time();
}

// Lists the fields one by one. A field added to CycleTask must be added here as well, or
// sameCycles will call two lists equal when they differ only in it.
bool sameRecord(const CycleTask &a, const CycleTask &b)
{
    return a.id == b.id && a.name == b.name && a.prompt == b.prompt && a.frequency == b.frequency
           && a.actionType == b.actionType && a.intervalHours == b.intervalHours
           && a.intervalMinutes == b.intervalMinutes && a.dailyTime == b.dailyTime && a.weekDay == b.weekDay
           && a.isActive == b.isActive && sameWallClock(a.lastRunAt, b.lastRunAt)
           && sameWallClock(a.nextRunAt, b.nextRunAt) && a.lastResult == b.lastResult
           && a.lastSuccess == b.lastSuccess && a.lastExecutionMs == b.lastExecutionMs
           && a.lastEngine == b.lastEngine && sameWallClock(a.createdAt, b.createdAt);
}

// A run-state date-time the server sent: its text when it is the local
// value's own text keeps the local value as it is; other text is parsed.
// True when the value changed.
bool takeDateTime(std::optional<QDateTime> &local, const std::optional<QString> &text)
{
    // A field the server left out keeps the local value, so the server cannot clear a time this
    // way.
    if (!text)
        return false;
    if (local && local->timeSpec() == Qt::LocalTime && ModelJson::writeDateTime(*local) == *text)
        return false;
    const auto parsed = ModelJson::parseDateTime(*text);
    // Text that does not parse is passed over like an absent field, whereas a value that is not
    // text has already made textOrAbsent throw.
    if (!parsed)
        return false;
    const std::optional<QDateTime> before = local;
    local = parsed->toLocalTime();
    // Different text can still mean the same local time. With a local value of 21:00 at UTC+9, a
    // server text that parses as 12:00 UTC on that day reports no change.
    return !sameWallClock(before, local);
}

} // namespace

// The order of the lists does not matter, except among records that share an id.
bool sameCycles(const QList<CycleTask> &a, const QList<CycleTask> &b)
{
    if (a.size() != b.size())
        return false;
    // With unique ids a lookup pairs the records; repeated ids fall back to
    // pairing the two lists sorted by id.
    const auto index = [](const QList<CycleTask> &list) {
        // Holds pointers into the list, so the list must outlive the index and stay unmodified
        // while it is used.
        QHash<QString, const CycleTask *> byId;
        byId.reserve(list.size());
        for (const CycleTask &c : list)
            byId.insert(c.id, &c);
        return byId;
    };
    const QHash<QString, const CycleTask *> aById = index(a);
    const QHash<QString, const CycleTask *> bById = index(b);
    // A repeated id overwrites its earlier entry and leaves the hash smaller than the list, so
    // equal sizes prove the ids unique.
    if (aById.size() == a.size() && bById.size() == b.size()) {
        // One direction is enough: both lists have the same length and unique ids, so if each
        // record of a has its partner in b, none is left over in b.
        for (const CycleTask &c : a) {
            const CycleTask *other = bById.value(c.id);
            if (!other || !sameRecord(c, *other))
                return false;
        }
        return true;
    }
    const auto sorted = [](const QList<CycleTask> &list) {
        QList<const CycleTask *> out;
        out.reserve(list.size());
        for (const CycleTask &c : list)
            out.append(&c);
        // Stability pairs repeated ids in list order: two records with id x match only if they
        // stand in the same order in both lists, wherever other ids lie between them.
        std::stable_sort(out.begin(), out.end(), [](const CycleTask *x, const CycleTask *y) { return x->id < y->id; });
        return out;
    };
    const QList<const CycleTask *> x = sorted(a);
    const QList<const CycleTask *> y = sorted(b);
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (!sameRecord(*x[i], *y[i]))
            return false;
    }
    return true;
}

// The result follows the server's order, with cycles known only locally at the end. A cycle new to
// this side is taken whole from the server; for one already known, only lastRunAt, nextRunAt,
// lastResult and lastSuccess can come from there, and the name, prompt and schedule stay local.
Merged merge(const QList<CycleTask> &local, const QList<QJsonObject> &server, const QDateTime &now)
{
    // Index by id; a later record with the same id replaces an earlier one.
    QHash<QString, qsizetype> serverIndex;
    serverIndex.reserve(server.size());
    QStringList serverIds;
    serverIds.reserve(server.size());
    for (qsizetype i = 0; i < server.size(); ++i) {
        const QJsonValue id = server[i].value(QStringLiteral("id"));
        // Without a usable id a record can be neither paired nor named in the skipped list, so the
        // whole merge is refused.
        if (!id.isString())
            refuse(QStringLiteral("a server cycle's id is not text"));
        serverIds.append(id.toString());
        serverIndex.insert(serverIds.last(), i);
    }
    QHash<QString, qsizetype> localIndex;
    localIndex.reserve(local.size());
    for (qsizetype i = 0; i < local.size(); ++i)
        localIndex.insert(local[i].id, i);

    Merged out;
    out.cycles.reserve(server.size() + local.size());
    for (qsizetype i = 0; i < server.size(); ++i) {
        const QString &id = serverIds[i];
        // The index holds the record that counts for this id.
        const QJsonObject &record = server[serverIndex.value(id)];
        const auto known = localIndex.constFind(id);
        if (known == localIndex.constEnd()) {
            // An unreadable new cycle is only skipped. A wrong-kind field in a known cycle,
            // further down, is not caught and ends the whole merge.
            try {
                out.cycles.append(CycleTask::fromJson(record));
                out.changed = true;
            } catch (const CycleReadError &e) {
                out.skipped.append(id + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            }
            continue;
        }
        const QString where = QStringLiteral("server cycle ") + id;
        CycleTask c = local[*known];
        // All four fields are read and checked before the first is applied. The changes go into a
        // copy, so a throw leaves the local list as it was.
        const std::optional<QString> lastRun = textOrAbsent(record, "lastRunAt", where);
        const std::optional<QString> nextRun = textOrAbsent(record, "nextRunAt", where);
        const std::optional<QString> lastResult = textOrAbsent(record, "lastResult", where);
        const ModelJson::Field<bool> lastSuccess = ModelJson::readBool(record.value(QStringLiteral("lastSuccess")));
        if (lastSuccess.wrongKind)
            refuse(where + QStringLiteral(": \"lastSuccess\" is not a boolean"));
        if (takeDateTime(c.lastRunAt, lastRun))
            out.changed = true;
        if (takeDateTime(c.nextRunAt, nextRun))
            out.changed = true;
        // An absent value keeps the local one, so the server can replace a result but not erase
        // it.
        if (lastResult && c.lastResult != lastResult) {
            c.lastResult = lastResult;
            out.changed = true;
        }
        if (lastSuccess.value && c.lastSuccess != lastSuccess.value) {
            c.lastSuccess = lastSuccess.value;
            out.changed = true;
        }
        out.cycles.append(std::move(c));
    }
    // The same id twice on the server gives one entry.
    if (serverIndex.size() != server.size()) {
        // Keeps the first position but the last content: for server records A1, B, A2 the loop
        // above has produced A2, B, A2, because it looks up the indexed record each time, and this
        // pass leaves A2, B.
        QSet<QString> placed;
        placed.reserve(out.cycles.size());
        QList<CycleTask> unique;
        unique.reserve(out.cycles.size());
        for (CycleTask &c : out.cycles) {
            if (!placed.contains(c.id)) {
                // The id is recorded before the move below, which may leave c without it.
                placed.insert(c.id);
                unique.append(std::move(c));
            }
        }
        out.cycles = std::move(unique);
    }
    // Absence on the server does not delete a cycle. Keeping one does not set changed either,
    // since the local list already holds it.
    for (const CycleTask &c : local) {
        if (!serverIndex.contains(c.id))
            out.cycles.append(c);
    }
    // Runs last, so that a next run sent by the server takes precedence over a calculated one and
    // the local-only cycles are covered too.
    if (normalizeMissingSchedules(out.cycles, now))
        out.changed = true;
    // Repeated ids on either side make the pairing above unsure.
    if (serverIndex.size() != server.size() || localIndex.size() != local.size())
        out.changed = !sameCycles(out.cycles, local);
    return out;
}

bool isFresh(const QJsonObject &result)
{
    const QJsonValue read = result.value(QStringLiteral("read"));
    // Only a boolean true marks a result as read; a missing field, the text "true" or the number 1
    // leave it fresh.
    return !(read.isBool() && read.toBool());
}

// The choice of S matters only for the name used when the JSON carries no cycleName.
RunResult readResult(const QJsonObject &json)
{
    return readResult(json, S::of(true));
}

RunResult readResult(const QJsonObject &json, const S &s)
{
    const QString where = QStringLiteral("cycle result");
    RunResult r;
    r.cycleId = textOrAbsent(json, "cycleId", where).value_or(QString());
    r.cycleName = textOrAbsent(json, "cycleName", where).value_or(s.tx("CycleStore", "Cycle"));
    r.result = textOrAbsent(json, "result", where).value_or(QString());
    const ModelJson::Field<bool> success = ModelJson::readBool(json.value(QStringLiteral("success")));
    if (success.wrongKind)
        refuse(where + QStringLiteral(": \"success\" is not a boolean"));
    // A result that does not say whether it succeeded counts as failed.
    r.success = success.value.value_or(false);
    // A missing or unparsable time leaves executedAt unset, and applyResult then keeps the cycle's
    // earlier lastRunAt.
    if (const auto executed = textOrAbsent(json, "executedAt", where))
        if (const auto parsed = ModelJson::parseDateTime(*executed))
            r.executedAt = parsed->toLocalTime();
    // Stays optional, unlike the texts above, so that applyResult can tell "not given" from a name
    // and keep the last known engine.
    r.engine = textOrAbsent(json, "engine", where);
    return r;
}

// Does not compare result.cycleId with the cycle's id, so the caller has to pair them. The next
// run time is not moved on here either.
CycleTask applyResult(const CycleTask &cycle, const RunResult &result)
{
    CycleTask c = cycle;
    if (result.executedAt)
        c.lastRunAt = result.executedAt;
    // Set unconditionally: an empty result replaces the text of the run before.
    c.lastResult = leftWhole(result.result, kResultLimit);
    c.lastSuccess = result.success;
    if (result.engine)
        c.lastEngine = result.engine;
    return c;
}

QString notificationTitle(const RunResult &result)
{
    return (result.success ? QStringLiteral("✅") : QStringLiteral("❌")) + QStringLiteral(" Zarvo Cycle: ")
           + result.cycleName;
}

QString notificationBody(const RunResult &result)
{
    // The result is a model's Markdown; the notice shows it as text.
    const QString plain = MarkdownBlocks::toPlainText(result.result);
    // The limit applies to the text left after the Markdown is converted, counted in UTF-16 units.
    // A body of exactly the limit is shown whole; the dots of a shortened one come on top of the
    // limit.
    if (plain.size() <= kNotificationBodyLimit)
        return plain;
    return leftWhole(plain, kNotificationBodyLimit) + QStringLiteral("...");
}

} // namespace CycleStore

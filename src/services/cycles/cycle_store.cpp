#include "services/cycles/cycle_store.h"

#include "models/model_json.h"
#include "utils/text_cut.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>

namespace CycleStore {

namespace {

[[noreturn]] void refuse(const QString &what)
{
    throw CycleReadError(what.toStdString());
}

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
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw CycleReadError("stored cycles are not a JSON array");
    Decoded out;
    const QJsonArray array = doc.array();
    out.cycles.reserve(array.size());
    int index = 0;
    for (const QJsonValue &item : array) {
        try {
            if (!item.isObject())
                throw CycleReadError("not a JSON object");
            out.cycles.append(CycleTask::fromJson(item.toObject()));
        } catch (const CycleReadError &e) {
            out.skipped.append(QStringLiteral("#") + QString::number(index) + QStringLiteral(": ")
                               + QString::fromUtf8(e.what()));
        }
        ++index;
    }
    return out;
}

bool normalizeMissingSchedules(QList<CycleTask> &cycles, const QDateTime &now)
{
    bool changed = false;
    for (CycleTask &c : cycles) {
        if (c.isActive && !c.nextRunAt) {
            c = c.copyWith({.nextRunAt = c.calculateNextRun(now)});
            changed = true;
        }
    }
    return changed;
}

QString canonicalJson(QList<CycleTask> cycles)
{
    std::stable_sort(cycles.begin(), cycles.end(),
                     [](const CycleTask &a, const CycleTask &b) { return a.id < b.id; });
    return CycleTask::encodeList(cycles);
}

Merged merge(const QList<CycleTask> &local, const QList<QJsonObject> &server, const QDateTime &now)
{
    // Index by id; a later record with the same id replaces an earlier one.
    QHash<QString, qsizetype> serverIndex;
    serverIndex.reserve(server.size());
    QStringList serverIds;
    serverIds.reserve(server.size());
    for (qsizetype i = 0; i < server.size(); ++i) {
        const QJsonValue id = server[i].value(QStringLiteral("id"));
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
            try {
                out.cycles.append(CycleTask::fromJson(record));
            } catch (const CycleReadError &e) {
                out.skipped.append(id + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            }
            continue;
        }
        const QString where = QStringLiteral("server cycle ") + id;
        CycleTask c = local[*known];
        const std::optional<QString> lastRun = textOrAbsent(record, "lastRunAt", where);
        const std::optional<QString> nextRun = textOrAbsent(record, "nextRunAt", where);
        const std::optional<QString> lastResult = textOrAbsent(record, "lastResult", where);
        const ModelJson::Field<bool> lastSuccess = ModelJson::readBool(record.value(QStringLiteral("lastSuccess")));
        if (lastSuccess.wrongKind)
            refuse(where + QStringLiteral(": \"lastSuccess\" is not a boolean"));
        if (lastRun)
            if (const auto parsed = ModelJson::parseDateTime(*lastRun))
                c.lastRunAt = parsed->toLocalTime();
        if (nextRun)
            if (const auto parsed = ModelJson::parseDateTime(*nextRun))
                c.nextRunAt = parsed->toLocalTime();
        if (lastResult)
            c.lastResult = lastResult;
        if (lastSuccess.value)
            c.lastSuccess = lastSuccess.value;
        out.cycles.append(std::move(c));
    }
    // The same id twice on the server gives one entry.
    QSet<QString> placed;
    placed.reserve(out.cycles.size());
    QList<CycleTask> unique;
    unique.reserve(out.cycles.size() + local.size());
    for (CycleTask &c : out.cycles) {
        if (!placed.contains(c.id)) {
            placed.insert(c.id);
            unique.append(std::move(c));
        }
    }
    for (const CycleTask &c : local) {
        if (!serverIndex.contains(c.id))
            unique.append(c);
    }
    normalizeMissingSchedules(unique, now);
    out.cycles = std::move(unique);
    return out;
}

bool isFresh(const QJsonObject &result)
{
    const QJsonValue read = result.value(QStringLiteral("read"));
    return !(read.isBool() && read.toBool());
}

RunResult readResult(const QJsonObject &json)
{
    const QString where = QStringLiteral("cycle result");
    RunResult r;
    r.cycleId = textOrAbsent(json, "cycleId", where).value_or(QString());
    r.cycleName = textOrAbsent(json, "cycleName", where).value_or(QStringLiteral("사이클"));
    r.result = textOrAbsent(json, "result", where).value_or(QString());
    const ModelJson::Field<bool> success = ModelJson::readBool(json.value(QStringLiteral("success")));
    if (success.wrongKind)
        refuse(where + QStringLiteral(": \"success\" is not a boolean"));
    r.success = success.value.value_or(false);
    if (const auto executed = textOrAbsent(json, "executedAt", where))
        if (const auto parsed = ModelJson::parseDateTime(*executed))
            r.executedAt = parsed->toLocalTime();
    r.engine = textOrAbsent(json, "engine", where);
    return r;
}

CycleTask applyResult(const CycleTask &cycle, const RunResult &result)
{
    CycleTask c = cycle;
    if (result.executedAt)
        c.lastRunAt = result.executedAt;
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
    if (result.result.size() <= kNotificationBodyLimit)
        return result.result;
    return leftWhole(result.result, kNotificationBodyLimit) + QStringLiteral("...");
}

} // namespace CycleStore

/*
 * Keeps undelivered job reports as one compact JSON list per account in the preference store. keep
 * and remove both read the list, change it and write it back whole, so entries that list skips as
 * broken vanish at the next write. Without a store or an account name the public calls do nothing.
 */
#include "services/remote/pending_remote_reports.h"

#include "services/core/preference_store.h"
#include "utils/account_key.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Lower case makes differently typed forms of one account share a key.
QString keyFor(const QString &account)
{
    return AccountKey::forAccount(QString::fromLatin1(PendingRemoteReports::kKey), account.toLower());
}

} // namespace

QList<PendingRemoteReports::Report> PendingRemoteReports::list(const QString &account) const
{
    QList<Report> out;
    if (!_store || account.isEmpty())
        return out;
    const std::optional<QString> raw = _store->getString(keyFor(account));
    if (!raw)
        return out;
    const QJsonDocument doc = QJsonDocument::fromJson(raw->toUtf8());
    if (!doc.isArray()) {
        _store->setAsideValue(keyFor(account), QStringLiteral("not a list of reports"));
        return out;
    }
    // Entry by entry: one broken entry never costs the others.
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        const QString id = o.value(QStringLiteral("jobId")).toString();
        if (id.isEmpty() || !o.value(QStringLiteral("body")).isObject()) {
            zlog("RemoteDispatch", QStringLiteral("skipped a broken kept report"));
            continue;
        }
        out.append(Report{id, o.value(QStringLiteral("body")).toObject()});
    }
    return out;
}

// The callers have checked _store already. An empty list removes the key instead of storing "[]".
void PendingRemoteReports::write(const QString &account, const QList<Report> &reports)
{
    if (reports.isEmpty()) {
        _store->remove(keyFor(account));
        return;
    }
    QJsonArray list;
    for (const Report &r : reports)
        list.append(QJsonObject{{QStringLiteral("jobId"), r.jobId}, {QStringLiteral("body"), r.body}});
    _store->setString(keyFor(account), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

void PendingRemoteReports::keep(const QString &account, const Report &report)
{
    if (!_store || account.isEmpty())
        return;
    QList<Report> reports = list(account);
    // At most one report per job: with a and b kept, a new a gives b, a.
    reports.removeIf([&](const Report &r) { return r.jobId == report.jobId; });
    reports.append(report);
    write(account, reports);
}

void PendingRemoteReports::remove(const QString &account, const QString &jobId)
{
    if (!_store || account.isEmpty())
        return;
    QList<Report> reports = list(account);
    // Nothing is written when the job had no report.
    if (reports.removeIf([&](const Report &r) { return r.jobId == jobId; }) > 0)
        write(account, reports);
}

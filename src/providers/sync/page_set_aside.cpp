/*
 * Keeps dated copies of memo pages for one account, newest first, and saves them as a JSON array
 * under a key made for that account. Loading picks the account and must come first: without one,
 * added pages stay in memory and nothing is written. Adding and taking rewrite the whole stored
 * list, and old copies are pruned on load and on each add.
 */
#include "providers/sync/page_set_aside.h"

#include "models/model_json.h"
#include "services/core/preference_store.h"
#include "utils/account_key.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char kSetAsidePagesKey[] = "zarvo_set_aside_pages";

} // namespace

PageSetAside::PageSetAside(std::function<PreferenceStore &()> prefs)
    : _prefs(std::move(prefs))
{
}

void PageSetAside::clear()
{
    _entries.clear();
    _account.clear();
}

void PageSetAside::load(const QString &account)
{
    // Emptied first, so one account's pages can never be saved under the next account's key.
    clear();
    if (account.isEmpty())
        return;
    _account = account;
    PreferenceStore &prefs = _prefs();
    const QString key = AccountKey::forAccount(QString::fromLatin1(kSetAsidePagesKey), _account);
    const auto text = prefs.getString(key);
    if (!text)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray()) {
        // Text that is not a JSON array is handed to the store to set aside, and the list starts
        // empty.
        prefs.setAsideValue(key, QStringLiteral("pages set aside"));
        return;
    }
    // Entry by entry: one that cannot be read is skipped, never the list.
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        const std::optional<QDateTime> at = ModelJson::readDateTime(o.value(QLatin1String("setAsideAt")));
        const QJsonObject page = o.value(QLatin1String("page")).toObject();
        if (!at || page.value(QLatin1String("id")).toString().isEmpty()) {
            zlog("CloudSync", QStringLiteral("A page set aside could not be read; skipped"));
            continue;
        }
        _entries.append(Entry{MemoPage::fromJson(page), *at});
    }
    // Counted after unreadable entries were skipped, so those alone cause no rewrite; they stay in
    // the stored text until the next save.
    const qsizetype before = _entries.size();
    prune();
    if (_entries.size() != before)
        store();
}

void PageSetAside::add(const QList<MemoPage> &pages)
{
    if (pages.isEmpty())
        return;
    const QDateTime now = Clock::now();
    for (const MemoPage &page : pages) {
        // A page has one copy at most: a newer one replaces it and restarts its time. Adding A
        // then B leaves B in front.
        _entries.removeIf([&](const Entry &e) { return e.page.id == page.id; });
        _entries.prepend(Entry{page, now});
    }
    prune();
    store();
}

std::optional<MemoPage> PageSetAside::take(const QString &id)
{
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries[i].page.id == id) {
            // Taking a page also removes it from storage, so a second call with the same id finds
            // nothing.
            MemoPage page = _entries.takeAt(i).page;
            store();
            return page;
        }
    }
    return std::nullopt;
}

void PageSetAside::prune()
{
    // Calendar days, so a clock change never shortens the time a copy is kept.
    const QDate today = Clock::now().date();
    // A copy exactly kKeepDays days old is still kept; it goes the day after.
    _entries.removeIf([&](const Entry &e) { return e.at.date().daysTo(today) > kKeepDays; });
}

void PageSetAside::store()
{
    if (_account.isEmpty())
        return;
    QJsonArray list;
    for (const Entry &e : std::as_const(_entries))
        list.append(QJsonObject{{QStringLiteral("setAsideAt"), ModelJson::writeDateTime(e.at)},
                                {QStringLiteral("page"), e.page.toJson()}});
    _prefs().setString(AccountKey::forAccount(QString::fromLatin1(kSetAsidePagesKey), _account),
                       QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

/*
 * Fills the baseline, looks, dirty set and merged version from an account's stored values, then
 * keeps memory and store in step as pages are edited, pushed and merged. The mark methods compare
 * page texts with the baseline to decide what is dirty; the capture methods first move the
 * baseline to what was pushed, then clear the marks it confirms. Dirty ids and the version are
 * written at once, while the baseline is encoded on a worker and written back through the
 * application's event loop. Generation numbers keep a late encoding from replacing a newer one.
 * Without an account nothing is stored.
 */
#include "providers/sync/sync_bookkeeping.h"

#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "utils/account_key.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QCoreApplication>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>

namespace {

// Titles, icons and colours of the pages as last known on the server, beside
// the texts of "zarvo_synced_page_baseline".
const char kSyncedPageMetaKey[] = "zarvo_synced_page_meta";
// The server version the baseline was merged from or pushed as.
const char kSyncedVersionKey[] = "zarvo_synced_version";

} // namespace

SyncBookkeeping::SyncBookkeeping(std::function<PreferenceStore &()> prefs)
    : _prefs(std::move(prefs))
    , _writes(std::make_shared<BaselineWrites>())
{
    // writeBaseline is static and can be reached through the weak pointer alone, so the shared
    // record needs its own way to the store.
    _writes->prefs = _prefs;
}

QString SyncBookkeeping::key(const char *base) const
{
    return AccountKey::forAccount(QString::fromLatin1(base), _account);
}

void SyncBookkeeping::clear()
{
    // A load after this reads the store.
    flush();
    _baseline.clear();
    _meta.clear();
    // Emptied without storeDirty(), which would take the empty set as a reason to remove the
    // stored ids.
    _dirty.clear();
    _mergedVersion = 0;
    _account.clear();
}

void SyncBookkeeping::load(const QString &account)
{
    clear();
    if (account.isEmpty())
        return;
    // Set before any key() call below, as key() builds its result from _account.
    _account = account;
    PreferenceStore &prefs = _prefs();

    // An absent value leaves its map empty, and so does one that is no JSON object, which is
    // handed to setAsideValue first.
    const auto readEntries = [&](const QString &key, const QString &what,
                                 const std::function<void(const QString &, const QJsonValue &)> &take) {
        const auto text = prefs.getString(key);
        if (!text)
            return;
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject()) {
            prefs.setAsideValue(key, what);
            return;
        }
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            take(it.key(), it.value());
    };
    readEntries(key(PrefKeys::syncedPageBaseline), QStringLiteral("not a JSON object of page texts"),
                [this](const QString &id, const QJsonValue &value) {
                    if (value.isString())
                        _baseline.insert(id, value.toString());
                    else
                        zlog("CloudSync", QStringLiteral("Skipped unreadable baseline entry ") + id);
                });
    readEntries(key(kSyncedPageMetaKey), QStringLiteral("not a JSON object of page titles"),
                [this](const QString &id, const QJsonValue &value) {
                    // Read as a page would be; a page without one is merged by its times.
                    if (value.isObject())
                        _meta.insert(id, PageMeta::of(MemoPage::fromJson(value.toObject())));
                });

    // A missing or negative number becomes 0, the value for no known version.
    _mergedVersion = std::max<qint64>(0, prefs.getInt(key(kSyncedVersionKey)).value_or(0));

    const QString dirtyKey = key(PrefKeys::dirtyPageIds);
    if (const auto text = prefs.getString(dirtyKey)) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isArray()) {
            prefs.setAsideValue(dirtyKey, QStringLiteral("not a JSON list of page ids"));
        } else {
            for (const QJsonValue &v : doc.array()) {
                if (v.isString())
                    _dirty.insert(v.toString());
            }
        }
    }
}

void SyncBookkeeping::setMergedVersion(qint64 version)
{
    // Only equality is tested, so a lower version, as from a back-end put back to an older copy,
    // is taken and stored too.
    if (version == _mergedVersion || _account.isEmpty())
        return;
    _mergedVersion = version;
    _prefs().setInt(key(kSyncedVersionKey), version);
}

void SyncBookkeeping::storeDirty()
{
    if (_account.isEmpty())
        return;
    PreferenceStore &prefs = _prefs();
    const QString dirtyKey = key(PrefKeys::dirtyPageIds);
    // An empty set is stored as no key at all, which load() reads back as nothing dirty.
    if (_dirty.isEmpty()) {
        prefs.remove(dirtyKey);
        return;
    }
    prefs.setString(dirtyKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(_dirty.ids()))
                                                    .toJson(QJsonDocument::Compact)));
}

void SyncBookkeeping::storeBaseline()
{
    if (_account.isEmpty())
        return;
    // The job carries its finished keys and its own copies, so a later change of account or
    // baseline does not alter what it writes or where. It takes the place of an earlier job still
    // in flight.
    BaselineWrites &writes = *_writes;
    // The hashes are shared with the copies, never written to there.
    writes.inFlight = BaselineStore{++writes.started, key(PrefKeys::syncedPageBaseline), key(kSyncedPageMetaKey),
                                    _baseline, _meta};
    // With no application there is no event loop to bring a result back, so flush() encodes and
    // writes the job just set, on this thread.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        flush();
        return;
    }
    // The worker encodes its own copy of the job, because flush() may move inFlight's contents out
    // meanwhile. It only encodes; the store is reached in the queued call, in the application
    // object's thread.
    QThreadPool::globalInstance()->start(
        [store = *writes.inFlight, weak = std::weak_ptr<BaselineWrites>(_writes), app = QPointer<QCoreApplication>(app)] {
            BaselineTexts texts = encodeBaseline(store);
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app.data(),
                [weak, generation = store.generation, baselineKey = store.baselineKey, metaKey = store.metaKey,
                 texts = std::move(texts)]() mutable {
                    if (const std::shared_ptr<BaselineWrites> writes = weak.lock())
                        writeBaseline(*writes, generation, baselineKey, metaKey, std::move(texts));
                },
                Qt::QueuedConnection);
        });
}

// Encodes on the calling thread instead of waiting for the worker. The worker's own result arrives
// later with a generation already stored, and writeBaseline drops it.
void SyncBookkeeping::flush()
{
    BaselineWrites &writes = *_writes;
    if (!writes.inFlight)
        return;
    const BaselineStore store = std::move(*writes.inFlight);
    // Moving the value out leaves the optional engaged; the reset is what marks that no job waits.
    writes.inFlight.reset();
    writeBaseline(writes, store.generation, store.baselineKey, store.metaKey, encodeBaseline(store));
}

SyncBookkeeping::BaselineTexts SyncBookkeeping::encodeBaseline(const BaselineStore &store)
{
    QJsonObject object;
    for (auto it = store.baseline.cbegin(); it != store.baseline.cend(); ++it)
        object.insert(it.key(), it.value());
    QJsonObject meta;
    for (auto it = store.meta.cbegin(); it != store.meta.cend(); ++it) {
        // Looks pass through a MemoPage so that toJson writes them in the form load() reads with
        // fromJson. The id is already the entry's key and the text has its own object, so both are
        // taken out.
        MemoPage page;
        page.title = it->title;
        page.emoji = it->emoji;
        page.colorValue = it->colorValue;
        page.taskEdits = it->taskEdits;
        QJsonObject entry = page.toJson();
        entry.remove(QStringLiteral("id"));
        entry.remove(QStringLiteral("text"));
        meta.insert(it.key(), entry);
    }
    return {QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)),
            QString::fromUtf8(QJsonDocument(meta).toJson(QJsonDocument::Compact))};
}

void SyncBookkeeping::writeBaseline(BaselineWrites &writes, quint64 generation, const QString &baselineKey,
                                    const QString &metaKey, BaselineTexts texts)
{
    // If jobs 1 and 2 are started and 2 comes back first, stored is 2 and job 1 is dropped here.
    if (generation <= writes.stored)
        return;
    writes.stored = generation;
    // When job 1 comes back while 2 is in flight, 1 is written but 2 stays, so that a flush still
    // finds it.
    if (writes.inFlight && writes.inFlight->generation <= generation)
        writes.inFlight.reset();
    PreferenceStore &prefs = writes.prefs();
    prefs.setString(baselineKey, std::move(texts.baseline));
    prefs.setString(metaKey, std::move(texts.meta));
}

void SyncBookkeeping::markDirty(const QString &id)
{
    if (_dirty.insert(id))
        storeDirty();
}

// Only adds marks: a page typed back to its baseline text stays dirty until a capture or
// markDifferences clears it. A page without a baseline counts as changed.
void SyncBookkeeping::markChanged(const QList<MemoPage> &pages, const std::function<void(const QString &)> &undated)
{
    bool grew = false;
    for (const MemoPage &page : pages) {
        const auto base = _baseline.constFind(page.id);
        if (base != _baseline.cend() && sameText(*base, page.text))
            continue;
        // The insert stands first, since after an earlier hit the || would skip it and leave this
        // page unmarked.
        grew = _dirty.insert(page.id) || grew;
        if (!page.updatedAt)
            undated(page.id);
    }
    if (grew)
        storeDirty();
}

void SyncBookkeeping::setBaselineTo(const QList<MemoPage> &pages)
{
    // The count reveals pages that left the list, which the loop over the given pages cannot see.
    // Order is not compared.
    bool changed = pages.size() != _baseline.size();
    for (qsizetype i = 0; !changed && i < pages.size(); ++i) {
        const MemoPage &page = pages[i];
        const auto text = _baseline.constFind(page.id);
        const auto meta = _meta.constFind(page.id);
        changed = text == _baseline.cend() || !sameText(*text, page.text) || meta == _meta.cend()
                  || !(*meta == PageMeta::of(page));
    }
    if (!changed)
        return;
    _baseline.clear();
    _meta.clear();
    _baseline.reserve(pages.size());
    _meta.reserve(pages.size());
    for (const MemoPage &page : pages) {
        _baseline.insert(page.id, page.text);
        _meta.insert(page.id, PageMeta::of(page));
    }
    storeBaseline();
}

void SyncBookkeeping::captureTexts(const QHash<QString, QString> &pushed, const QList<MemoPage> &current)
{
    QHash<QString, QString> now;
    for (const MemoPage &page : current)
        now.insert(page.id, page.text);
    for (auto it = pushed.cbegin(); it != pushed.cend(); ++it) {
        // Only the pushed pages' texts are replaced; other entries and all looks stay as they
        // were.
        _baseline.insert(it.key(), it.value());
        // A page edited while the push was on its way is still unconfirmed.
        const auto text = now.constFind(it.key());
        // With "a" pushed and "ab" on the page now, the mark stays; a page no longer listed loses
        // it.
        if (text == now.cend() || sameText(*text, it.value()))
            _dirty.remove(it.key());
    }
    dropRemoved(current);
    storeBaseline();
    storeDirty();
}

void SyncBookkeeping::captureFromPush(const QList<MemoPage> &pushed, const QList<MemoPage> &current)
{
    setBaselineTo(pushed);
    QHash<QString, qsizetype> at;
    at.reserve(current.size());
    // Positions by id spare a search through the current list for each pushed page.
    for (qsizetype i = 0; i < current.size(); ++i)
        at.insert(current[i].id, i);
    for (const MemoPage &page : pushed) {
        // A page edited while the push was on its way is still unconfirmed.
        const auto it = at.constFind(page.id);
        if (it == at.cend() || sameText(current[*it].text, page.text))
            _dirty.remove(page.id);
    }
    dropRemoved(current);
    storeDirty();
}

// Also clears marks, unlike markChanged, so the baseline must already be the server's pages when
// this runs.
void SyncBookkeeping::markDifferences(const QList<MemoPage> &current)
{
    for (const MemoPage &page : current) {
        const auto base = _baseline.constFind(page.id);
        if (base != _baseline.cend() && sameText(*base, page.text))
            _dirty.remove(page.id);
        else
            _dirty.insert(page.id);
    }
    dropRemoved(current);
    storeDirty();
}

// Looks count here, while dirty marks follow the text alone: a page that only changed colour
// differs although nothing is dirty.
bool SyncBookkeeping::differsFrom(const QList<MemoPage> &pages) const
{
    if (pages.size() != _baseline.size())
        return true;
    for (const MemoPage &page : pages) {
        const auto text = _baseline.constFind(page.id);
        if (text == _baseline.cend() || !sameText(*text, page.text))
            return true;
        const auto meta = _meta.constFind(page.id);
        if (meta == _meta.cend() || !(*meta == PageMeta::of(page)))
            return true;
    }
    return false;
}

// Changes memory only; the callers store the set afterwards.
void SyncBookkeeping::dropRemoved(const QList<MemoPage> &current)
{
    if (_dirty.isEmpty())
        return;
    QSet<QString> existing;
    for (const MemoPage &page : current)
        existing.insert(page.id);
    // The ids are taken as a list first, because the loop removes from the set.
    const QStringList ids = _dirty.ids();
    for (const QString &id : ids) {
        if (!existing.contains(id))
            _dirty.remove(id);
    }
}

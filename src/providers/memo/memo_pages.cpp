/*
 * Keeps an account's pages as an ordered list in memory and writes them as one JSON array under
 * the account's preference key. A change followed by requestSave starts a timer; when it fires,
 * saveSoon hands a copy of the list to a worker, and the finished text goes through store. saveNow
 * does the same work on the calling thread and overtakes a worker that is still encoding, with
 * generation numbers deciding which result counts. A page being removed leaves the list at once
 * but stays in the saved form, through forSync, until restoreRemoval or releaseRemoval settles it.
 */
#include "providers/memo/memo_pages.h"

#include "providers/memo/memo_text.h"
#include "providers/memo/memo_timings.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "utils/log.h"
#include "utils/thread_pool_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Decides whether encode may reuse a page's earlier bytes. A field written by toJson but not
// compared here would keep its old JSON in the store after it changed.
bool samePage(const MemoPage &a, const MemoPage &b)
{
    // Unchanged texts share their data with the copy kept here, so most of
    // these comparisons end at the first pointer check.
    return a.id == b.id && a.text == b.text && a.title == b.title && a.emoji == b.emoji
        && a.colorValue == b.colorValue && a.updatedAt == b.updatedAt && a.taskEdits == b.taskEdits;
}

} // namespace

MemoPages::MemoPages(AccountStore store, const MemoTimings &timings, QObject *parent)
    : QObject(parent)
    , _store(std::move(store))
    , _timings(timings)
{
    // There is a page to show and edit even before load runs.
    _pages.append(MemoPage{});
    _saveTimer = new QTimer(this);
    _saveTimer->setSingleShot(true);
    connect(_saveTimer, &QTimer::timeout, this, &MemoPages::saveSoon);
    _removalTimer = new QTimer(this);
    _removalTimer->setSingleShot(true);
    // The timer announces the end of the notice and changes nothing here; the page stays held
    // until releaseRemoval or restoreRemoval is called.
    connect(_removalTimer, &QTimer::timeout, this, &MemoPages::removalDue);
}

MemoPages::~MemoPages() = default;

// With 3 pages and a current index of 5 this gives 2. It needs at least one page, because with
// none the upper bound would be -1, below the lower one, which std::clamp does not allow;
// current() checks for that first.
int MemoPages::shownIndex() const
{
    return std::clamp(_currentIndex, 0, int(_pages.size()) - 1);
}

const MemoPage *MemoPages::current() const
{
    if (_pages.isEmpty())
        return nullptr;
    return &_pages[shownIndex()];
}

MemoPage *MemoPages::current()
{
    if (_pages.isEmpty())
        return nullptr;
    return &_pages[shownIndex()];
}

QString MemoPages::text() const
{
    const MemoPage *page = current();
    return page ? page->text : QString();
}

bool MemoPages::currentIsBlank() const
{
    return MemoText::isBlank(text());
}

// Being a set, the result drops repeated lines and their order.
QSet<QString> MemoPages::currentLines() const
{
    QSet<QString> lines;
    for (const QString &line : text().split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines.insert(t);
    }
    return lines;
}

int MemoPages::indexOf(const QString &id) const
{
    const auto it = std::find_if(_pages.cbegin(), _pages.cend(), [&](const MemoPage &p) { return p.id == id; });
    return it == _pages.cend() ? -1 : int(it - _pages.cbegin());
}

// The pointer leads into the list itself, so it must not be kept across an insertion, a removal or
// a replacement of the list.
MemoPage *MemoPages::find(const QString &id)
{
    const int index = indexOf(id);
    return index < 0 ? nullptr : &_pages[index];
}

void MemoPages::markDirty(const QString &id)
{
    if (_markDirty)
        _markDirty(id);
}

// Asks for no save itself; appendLines does so right after calling it.
void MemoPages::markCurrentRewritten()
{
    ++_revision;
    if (MemoPage *page = current()) {
        page->touch();
        markDirty(page->id);
    }
}

void MemoPages::resetToDefault()
{
    _pages = {MemoPage{}};
    _currentIndex = 0;
}

// Removing a page before the current one does not shift the current index: with pages A, B, C and
// index 1, removing A leaves index 1, which is now C. Use removeKeepingShown where B should stay
// shown.
void MemoPages::removeAt(int index)
{
    _pages.removeAt(index);
    if (_currentIndex >= _pages.size())
        _currentIndex = int(_pages.size()) - 1;
}

void MemoPages::removeKeepingShown(int index)
{
    // Taken before the removal, while the index still refers to the old list. With page 2 shown,
    // removing page 0 makes the current index 1; removing a later page changes nothing.
    const int shown = shownIndex();
    _pages.removeAt(index);
    if (index < shown)
        _currentIndex = shown - 1;
}

void MemoPages::replaceFromSync(QList<MemoPage> pages)
{
    // The held page is taken out of the incoming list, or it would reappear while its notice is
    // still up. Its new content and position are kept for an undo. If the incoming list lacks it,
    // the held copy stays as it was.
    if (_pendingRemoval) {
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (pages[i].id == _pendingRemoval->page.id) {
                _pendingRemoval->page = pages.takeAt(i);
                _pendingRemoval->index = int(i);
                break;
            }
        }
    }
    if (pages.isEmpty())
        pages.append(MemoPage{});
    _pages = std::move(pages);
    if (_currentIndex >= _pages.size())
        _currentIndex = 0;
    requestSave();
    ++_revision;
}

void MemoPages::stampUndated(const QString &id, const QDateTime &when)
{
    for (MemoPage &page : _pages) {
        if (page.id == id && !page.updatedAt)
            page.updatedAt = when;
    }
    // A held page is still part of forSync, so it needs its date as well.
    if (_pendingRemoval && _pendingRemoval->page.id == id && !_pendingRemoval->page.updatedAt)
        _pendingRemoval->page.updatedAt = when;
}

bool MemoPages::setMeta(const QString &id, const std::optional<QString> &title, const std::optional<QString> &emoji)
{
    MemoPage *page = find(id);
    if (!page)
        return false;
    if (title)
        page->title = *title;
    page->emoji = emoji;
    page->touch();
    requestSave();
    return true;
}

// For example, "a" followed by two line feeds, with "b" added, becomes "a", one line feed, "b".
QString MemoPages::withLineAppended(const QString &pageText, const QString &added)
{
    QString base = pageText;
    while (!base.isEmpty() && base.back().isSpace())
        base.chop(1);
    return base.isEmpty() ? added : base + QLatin1Char('\n') + added;
}

bool MemoPages::appendLines(const QStringList &lines)
{
    if (lines.isEmpty() || _pages.isEmpty())
        return false;
    QStringList kept;
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            kept.append(t);
    }
    if (kept.isEmpty())
        return false;
    // Not null here, since an empty list has already returned above.
    MemoPage *page = current();
    page->text = withLineAppended(page->text, kept.join(QLatin1Char('\n')));
    markCurrentRewritten();
    requestSave();
    return true;
}

// Changes the page in memory without asking for a save, so a caller that wants it stored follows
// with requestSave.
bool MemoPages::appendLine(const QString &line)
{
    MemoPage *page = current();
    if (!page)
        return false;
    if (!page->text.isEmpty() && !page->text.endsWith(QLatin1Char('\n')))
        page->text += QLatin1Char('\n');
    page->text += line;
    ++_revision;
    markDirty(page->id);
    return true;
}

bool MemoPages::appendLineQuietly(const QString &line)
{
    MemoPage *page = current();
    if (!page)
        return false;
    // Trailing line feeds stay, unlike in appendLine: a text ending in a line feed gets a blank
    // line before the new one.
    page->text = page->text.trimmed().isEmpty() ? line : page->text + QLatin1Char('\n') + line;
    ++_revision;
    return true;
}

void MemoPages::load()
{
    // Comes before the list is replaced, because pending edits live in that list and belong under
    // the key recorded when they were made.
    saveNow();
    PreferenceStore &prefs = _store.prefs();
    const QString key = _store.keyOf(PrefKeys::pages);
    _currentIndex = 0;
    if (!prefs.contains(key)) {
        resetToDefault();
        return;
    }
    const auto text = prefs.getString(key);
    QJsonParseError error{};
    const QJsonDocument doc = text ? QJsonDocument::fromJson(text->toUtf8(), &error) : QJsonDocument();
    if (!text || error.error != QJsonParseError::NoError || !doc.isArray()) {
        // What cannot be read is kept aside before the next save writes over it.
        prefs.setAsideValue(key, QStringLiteral("not a JSON list of pages"));
        resetToDefault();
        return;
    }
    QList<MemoPage> pages;
    bool skipped = false;
    for (const QJsonValue &v : doc.array()) {
        if (!v.isObject()) {
            skipped = true;
            continue;
        }
        pages.append(MemoPage::fromJson(v.toObject()));
    }
    _pages = pages;
    if (skipped) {
        prefs.setAsideValue(key, QStringLiteral("pages that are not objects"));
        zlog("Zarvo", QStringLiteral("Skipped unreadable stored pages; ") + QString::number(_pages.size())
                          + QStringLiteral(" pages loaded"));
        if (_pages.isEmpty())
            _pages.append(MemoPage{});
        // The pages that could be read replace the stored list at once.
        _pendingKey = key;
        saveNow();
    }
}

void MemoPages::requestSave()
{
    const QString key = _store.keyOf(PrefKeys::pages);
    // Pages of one account never land under another account's key.
    if (_saveTimer->isActive() && key != _pendingKey)
        saveNow();
    _pendingKey = key;
    // A running timer is not restarted, so steady typing cannot put the save off. With a 250 ms
    // window, edits at 0, 100 and 200 ms are written by one save started at 250 ms.
    if (!_saveTimer->isActive())
        _saveTimer->start(_timings.pagesSaveMs);
}

void MemoPages::saveNow()
{
    _saveTimer->stop();
    // A coalesced save still encoding goes first, unless what is pending
    // now is for the same key and so stands in for it.
    if (_inFlight && (_pendingKey.isEmpty() || _inFlight->key != _pendingKey)) {
        const SaveInFlight inFlight = *_inFlight;
        store(inFlight.key, encode(inFlight.pages, _encodedPages));
    }
    _inFlight.reset();
    // Outdates a worker's result that has yet to come back. If save 4 is encoding, both counters
    // become 5 here, and 4 is dropped on its return.
    _storedGeneration = ++_saveGeneration;
    if (_pendingKey.isEmpty())
        return;
    store(_pendingKey, encode(forSync(), _encodedPages));
    _pendingKey.clear();
}

bool MemoPages::savePending() const
{
    return !_pendingKey.isEmpty() || _inFlight.has_value();
}

void MemoPages::saveSoon()
{
    if (_pendingKey.isEmpty())
        return;
    // A long page's JSON took milliseconds of the turn that saved it; the
    // copy of the list shares every page with it, and nothing here writes
    // to those while the worker reads them.
    _inFlight = SaveInFlight{++_saveGeneration, _pendingKey, forSync()};
    _pendingKey.clear();
    saveOffThread(_inFlight->generation, _inFlight->key, _inFlight->pages);
}

// The arguments are taken by value because the coroutine outlives the call, while saveSoon passes
// members of _inFlight that may be reset in the meantime.
QCoro::Task<> MemoPages::saveOffThread(quint64 generation, QString key, QList<MemoPage> pages)
{
    QPointer<MemoPages> self(this);
    // The job holds its own copies of the pages and the known encodings, so it touches no member
    // while it runs.
    std::function<Encoding()> work = [pages = std::move(pages), known = _encodedPages] { return encode(pages, known); };
    Encoding encoding;
    try {
        encoding = co_await onThreadPool<Encoding>(std::move(work));
    } catch (const std::exception &e) {
        // Kept for saveNow, which the next edit or the quit calls.
        zlog("Zarvo", QStringLiteral("Could not encode the pages: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // The object may have been destroyed during the wait, so this check comes before any member is
    // used.
    if (!self || generation <= _storedGeneration)
        co_return;
    _storedGeneration = generation;
    // A later saveSoon may have put a newer save here, which must stay available to saveNow.
    if (_inFlight && _inFlight->generation == generation)
        _inFlight.reset();
    store(key, std::move(encoding));
}

// The encoded pages are kept as the known ones for the next save, which reuses their bytes.
void MemoPages::store(const QString &key, Encoding encoding)
{
    _encodedPages = std::move(encoding.pages);
    _store.prefs().setString(key, std::move(encoding.text));
}

MemoPages::Encoding MemoPages::encode(const QList<MemoPage> &kept, const QList<EncodedPage> &known)
{
    // The compact list is its compact pages joined by commas, so pages that
    // did not change keep the bytes they were encoded to before.
    Encoding encoding;
    QList<EncodedPage> &next = encoding.pages;
    next.reserve(kept.size());
    // Two brackets, then each page with one comma. Pages of 10 and 20 bytes reserve 34 for the 33
    // used, as the last page has no comma.
    qsizetype size = 2;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const MemoPage &page = kept[i];
        const EncodedPage *same = nullptr;
        // Pages mostly keep their position, so the same index is tried first; after an insertion
        // or a move, the search by id finds them.
        if (i < known.size() && known[i].page.id == page.id)
            same = &known[i];
        else
            for (const EncodedPage &e : known)
                if (e.page.id == page.id) {
                    same = &e;
                    break;
                }
        if (same && samePage(same->page, page))
            next.append(*same);
        else
            next.append({page, QJsonDocument(page.toJson()).toJson(QJsonDocument::Compact)});
        size += next.last().json.size() + 1;
    }
    QByteArray out;
    out.reserve(size);
    out.append('[');
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(next[i].json);
    }
    out.append(']');
    encoding.text = QString::fromUtf8(out);
    return encoding;
}

void MemoPages::holdRemoval(int index, bool withWorkspace)
{
    // Worked out before the page goes, since the removal changes what is shown. If the shown page
    // itself goes, the current index is left as it is, for the caller to choose the next one.
    const bool wasCurrent = index == shownIndex();
    _pendingRemoval = PendingPageRemoval{_pages[index], index, wasCurrent, withWorkspace};
    _removalTimer->start(_timings.undoPageRemovalMs);
    if (wasCurrent)
        _pages.removeAt(index);
    else
        removeKeepingShown(index);
}

std::optional<PendingPageRemoval> MemoPages::restoreRemoval()
{
    if (!_pendingRemoval)
        return std::nullopt;
    PendingPageRemoval pending = *std::exchange(_pendingRemoval, std::nullopt);
    _removalTimer->stop();
    // The list may have shrunk since: a page held from index 4 returns at 2, the end, when two
    // pages are left.
    const int at = std::clamp(pending.index, 0, int(_pages.size()));
    const int shown = shownIndex();
    _pages.insert(at, pending.page);
    // Inserting at or before the shown page pushes it one place on, so the index follows. A page
    // that was current is not selected again here; the caller can do that from the returned
    // wasCurrent and index.
    if (!pending.wasCurrent && at <= shown)
        _currentIndex = shown + 1;
    pending.index = at;
    return pending;
}

// From here on forSync leaves the page out, so the stored list loses it with the next save. With
// nothing held the result is empty.
std::optional<PendingPageRemoval> MemoPages::releaseRemoval()
{
    _removalTimer->stop();
    return std::exchange(_pendingRemoval, std::nullopt);
}

// Uses the same clamping as restoreRemoval, so the saved order matches what an undo would bring
// back: A and C with B held from index 1 give A, B, C.
QList<MemoPage> MemoPages::forSync() const
{
    QList<MemoPage> pages = _pages;
    // Where it stood; last when pages before it have gone since.
    if (_pendingRemoval)
        pages.insert(std::clamp(_pendingRemoval->index, 0, int(pages.size())), _pendingRemoval->page);
    return pages;
}

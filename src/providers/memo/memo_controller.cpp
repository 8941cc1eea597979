#include "providers/memo/memo_controller.h"
#include "providers/home/home_widget_controller.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/chat/chat_controller.h"

#include "providers/sync/sync_controller.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/zarvo_provider.h"
#include "services/learning/learning_engine_service.h"
#include "services/calendar/alarm_service.h"
#include "services/sync/page_merge.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/thread_pool_task.h"
#include "utils/text_cut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QStringMatcher>

#include <algorithm>
#include <numeric>
#include <exception>

#include <stdexcept>

namespace {

int lineCount(const QString &text)
{
    return int(text.count(QLatin1Char('\n'))) + 1;
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Equal, or one contains the other; an empty text matches nothing.
bool textsMatch(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || a.contains(b) || b.contains(a);
}

QString quoted50(const QString &text)
{
    return QLatin1Char('"') + leftWhole(text, 50) + QLatin1Char('"');
}

QSet<QString> wordsOf(const QString &normalized)
{
    QSet<QString> words;
    for (const QString &w : normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (w.size() >= 2)
            words.insert(w);
    }
    return words;
}

// Calendar days from today to the date of a moment, as the parser counts
// them: a day of 23 or 25 hours at a daylight-saving change is still one day.
qint64 daysUntil(const QDateTime &deadline, const QDate &today = Clock::now().date())
{
    return today.daysTo(deadline.date());
}

void sortTasks(QList<TaskItem> &tasks)
{
    // The order is found on positions and the tasks moved once into it: a
    // stable sort of the tasks themselves moved each of them many times and
    // copied them into its buffer.
    QList<int> order(tasks.size());
    std::iota(order.begin(), order.end(), 0);
    const QList<TaskItem> &read = tasks;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return AiParserService::compareTasks(read[a], read[b]) < 0; });
    if (std::is_sorted(order.cbegin(), order.cend()))
        return;
    QList<TaskItem> sorted;
    sorted.reserve(tasks.size());
    if (tasks.isDetached()) {
        for (const int i : std::as_const(order))
            sorted.append(std::move(tasks[i]));
    } else {
        for (const int i : std::as_const(order))
            sorted.append(read[i]);
    }
    tasks = std::move(sorted);
}

} // namespace

// Looks up, for a normalised task text n, the first remembered text (in
// insertion order) that equals, contains or is contained in n, without
// comparing n against every remembered text: texts containing n are found
// through the rarest of n's three-character pieces (a text that contains n
// contains every piece of it), texts contained in n by hashing n's
// substrings of the lengths that occur.
class CompletionIndex
{
public:
    void rebuild(const QStringList &texts)
    {
        _texts = texts;
        _joined.clear();
        _starts.clear();
        _byHash.clear();
        _byTrigram.clear();
        _lengths.clear();
        QSet<int> lengths;
        for (int i = 0; i < texts.size(); ++i) {
            _starts.append(_joined.size());
            _joined += texts[i];
            _joined += QLatin1Char('\n');
            _byHash[qHash(QStringView(texts[i]))].append(i);
            lengths.insert(int(texts[i].size()));
            const QString &t = texts[i];
            for (qsizetype at = 0; at + 3 <= t.size(); ++at) {
                QList<int> &postings = _byTrigram[trigram(t, at)];
                if (postings.isEmpty() || postings.constLast() != i)
                    postings.append(i);
            }
        }
        _lengths = QList<int>(lengths.begin(), lengths.end());
        std::sort(_lengths.begin(), _lengths.end());
    }

    // Index of the first matching remembered text, or -1.
    int firstMatch(const QString &n) const
    {
        if (n.isEmpty() || _texts.isEmpty())
            return -1;
        int best = firstContaining(n);
        // Remembered texts contained in n.
        const QStringView view(n);
        for (int len : _lengths) {
            if (len > n.size())
                break;
            if (len == 0)
                continue;
            for (qsizetype at = 0; at + len <= n.size(); ++at) {
                const QStringView part = view.mid(at, len);
                const auto bucket = _byHash.constFind(qHash(part));
                if (bucket == _byHash.cend())
                    continue;
                for (int index : *bucket) {
                    if ((best < 0 || index < best) && QStringView(_texts[index]) == part)
                        best = index;
                }
            }
        }
        return best;
    }

    const QString &text(int index) const { return _texts[index]; }

private:
    static quint64 trigram(const QString &s, qsizetype at)
    {
        return (quint64(s[at].unicode()) << 32) | (quint64(s[at + 1].unicode()) << 16) | s[at + 2].unicode();
    }

    // The first remembered text that contains n (or equals it), or -1.
    int firstContaining(const QString &n) const
    {
        if (n.size() < 3) {
            const qsizetype pos = QStringMatcher(n).indexIn(_joined);
            if (pos < 0)
                return -1;
            return int(std::upper_bound(_starts.cbegin(), _starts.cend(), pos) - _starts.cbegin()) - 1;
        }
        const QList<int> *rarest = nullptr;
        for (qsizetype at = 0; at + 3 <= n.size(); ++at) {
            const auto it = _byTrigram.constFind(trigram(n, at));
            if (it == _byTrigram.cend())
                return -1;
            if (!rarest || it->size() < rarest->size())
                rarest = &*it;
        }
        for (int index : *rarest) {
            if (_texts[index].contains(n))
                return index;
        }
        return -1;
    }

    QStringList _texts;
    QString _joined;
    QList<qsizetype> _starts;
    QHash<size_t, QList<int>> _byHash;
    QHash<quint64, QList<int>> _byTrigram;
    QList<int> _lengths;
};

MemoController::MemoController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _completionIndex(std::make_unique<CompletionIndex>())
{
    _pages.append(MemoPage{});
    _pagesSaveTimer = new QTimer(this);
    _pagesSaveTimer->setSingleShot(true);
    connect(_pagesSaveTimer, &QTimer::timeout, this, &MemoController::savePagesNow);
    _undoTimer = new QTimer(this);
    _undoTimer->setSingleShot(true);
    connect(_undoTimer, &QTimer::timeout, this, [this] {
        _undoableId.clear();
        commitCompletionLearning();
        _provider.notifyListeners();
    });
    _pageRemovalTimer = new QTimer(this);
    _pageRemovalTimer->setSingleShot(true);
    connect(_pageRemovalTimer, &QTimer::timeout, this, &MemoController::commitPageRemoval);
    _analysisDebounce = new QTimer(this);
    _analysisDebounce->setSingleShot(true);
    connect(_analysisDebounce, &QTimer::timeout, this, [this] {
        const auto action = std::exchange(_debounceAction, DebounceAction::none);
        if (action == DebounceAction::editPause) {
            if (!currentPageIsBlank()) {
                _triggerAnalysis();
            } else {
                clearTaskList();
                _provider.notifyListeners();
            }
        } else if (action == DebounceAction::analyse) {
            _analyzeWithGemini();
        }
    });
}

MemoController::~MemoController() = default;

// ---------------------------------------------------------------- pages

const MemoPage *MemoController::currentPage() const
{
    if (_pages.isEmpty())
        return nullptr;
    return &_pages[std::clamp(_currentPageIndex, 0, int(_pages.size()) - 1)];
}

MemoPage *MemoController::currentPage()
{
    if (_pages.isEmpty())
        return nullptr;
    return &_pages[std::clamp(_currentPageIndex, 0, int(_pages.size()) - 1)];
}

QString MemoController::memoText() const
{
    const MemoPage *page = currentPage();
    return page ? page->text : QString();
}

bool MemoController::currentPageIsBlank() const
{
    return isBlank(memoText());
}

QSet<QString> MemoController::currentPageLines() const
{
    QSet<QString> lines;
    for (const QString &line : memoText().split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines.insert(t);
    }
    return lines;
}

void MemoController::setMemoLineCountFromCurrentPage()
{
    _memoLineCount = lineCount(memoText());
}

void MemoController::setTasks(QList<TaskItem> tasks)
{
    _tasks = std::move(tasks);
    ++_tasksVersion;
}

void MemoController::clearTaskList()
{
    setTasks({});
    ++_analysisGeneration;
    // The reminders follow the task list: an analysis sets them again for
    // its tasks, and a page cleared has none, so a deleted line does not
    // ring later.
    _provider.alarms().scheduleAllAlarms(_tasks);
}

void MemoController::resetToDefaultPage()
{
    _pages = {MemoPage{}};
    _currentPageIndex = 0;
}

void MemoController::clearAccountData()
{
    savePagesNow();
    resetToDefaultPage();
    setTasks({});
    ++_analysisGeneration;
    // What would follow the last analysis belongs to the data cleared.
    ++_followUpTicket;
    _followUpPending = false;
    _isAnalyzing = _runningAnalyses > 0;
    _completedRawTexts.clear();
    _completedSet.clear();
    _completionIndexDirty = true;
    _completedToday.clear();
    _completedTodayKey.clear();
    commitCompletionLearning();
    _undoableId.clear();
    _undoTimer->stop();
    // The leaving account's store kept the page: it stays, as after a quit.
    _pendingRemoval.reset();
    _pageRemovalTimer->stop();
    _memoLineCount = 0;
    ++_memoRevision;
    _flashTaskKeys.clear();
    _parseCache.clear();
    _backgroundParses.clear();
    ++_backgroundParseEpoch;
    // The reminder memory belongs to the account cleared; it is stored as it stands.
    _provider.alarms().restoreLineAlarms({});
    cancelDebounce();
}

void MemoController::replacePagesFromSync(QList<MemoPage> pages)
{
    // A page whose removal waits on its notice stays out of view, in the
    // form the cloud has now.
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
    if (_currentPageIndex >= _pages.size())
        _currentPageIndex = 0;
    _parseCache.clear();
    _memoLineCount = lineCount(memoText());
    _savePages();
    ++_memoRevision;
}

bool MemoController::appendLineToCurrentPage(const QString &line)
{
    MemoPage *page = currentPage();
    if (!page)
        return false;
    if (!page->text.isEmpty() && !page->text.endsWith(QLatin1Char('\n')))
        page->text += QLatin1Char('\n');
    page->text += line;
    ++_memoRevision;
    _provider._markPageDirty(page->id);
    return true;
}

void MemoController::insertTaskAtFront(const TaskItem &task)
{
    QList<TaskItem> tasks = _tasks;
    tasks.prepend(task);
    setTasks(std::move(tasks));
}

void MemoController::applySyncedTasks(QList<TaskItem> tasks)
{
    setTasks(std::move(tasks));
}

void MemoController::stampUndatedPage(const QString &id, const QDateTime &when)
{
    for (MemoPage &page : _pages) {
        if (page.id == id && !page.updatedAt)
            page.updatedAt = when;
    }
    if (_pendingRemoval && _pendingRemoval->page.id == id && !_pendingRemoval->page.updatedAt)
        _pendingRemoval->page.updatedAt = when;
}

void MemoController::dispose()
{
    ++_followUpTicket;
    _followUpPending = false;
    commitCompletionLearning();
    cancelDebounce();
    savePagesNow();
}

void MemoController::_loadPages()
{
    savePagesNow();
    PreferenceStore &prefs = _provider.storage().prefs();
    const QString key = _provider._userKey(QString::fromLatin1(PrefKeys::pages));
    _currentPageIndex = 0;
    _parseCache.clear();
    _loadLineAlarms();
    if (!prefs.contains(key)) {
        resetToDefaultPage();
        _provider.sync()._loadSyncBookkeeping();
        return;
    }
    const auto text = prefs.getString(key);
    QJsonParseError error{};
    const QJsonDocument doc = text ? QJsonDocument::fromJson(text->toUtf8(), &error) : QJsonDocument();
    if (!text || error.error != QJsonParseError::NoError || !doc.isArray()) {
        // What cannot be read is kept aside before the next save writes over it.
        prefs.setAsideValue(key, QStringLiteral("not a JSON list of pages"));
        resetToDefaultPage();
        _provider.sync()._loadSyncBookkeeping();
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
        _pendingPagesKey = key;
        savePagesNow();
    }
    _provider.sync()._loadSyncBookkeeping();
}

namespace {
const char kLineAlarmsKey[] = "zarvo_line_alarms";
}

void MemoController::_loadLineAlarms()
{
    PreferenceStore &prefs = _provider.storage().prefs();
    const QString key = _provider._userKey(QString::fromLatin1(kLineAlarmsKey));
    const std::optional<QString> text = prefs.getString(key);
    QJsonObject memory;
    if (text) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (doc.isObject())
            memory = doc.object();
        else
            prefs.setAsideValue(key, QStringLiteral("not a JSON object of line reminders"));
    }
    _provider.alarms().restoreLineAlarms(memory);
}

void MemoController::_storeLineAlarms()
{
    const QJsonObject memory = _provider.alarms().lineAlarmsToJson();
    _provider.storage().prefs().setString(_provider._userKey(QString::fromLatin1(kLineAlarmsKey)),
                                          QString::fromUtf8(QJsonDocument(memory).toJson(QJsonDocument::Compact)));
}

void MemoController::_savePages()
{
    const QString key = _provider._userKey(QString::fromLatin1(PrefKeys::pages));
    // Pages of one account never land under another account's key.
    if (_pagesSaveTimer->isActive() && key != _pendingPagesKey)
        savePagesNow();
    _pendingPagesKey = key;
    if (!_pagesSaveTimer->isActive())
        _pagesSaveTimer->start(_timings.pagesSaveMs);
}

void MemoController::savePagesNow()
{
    _pagesSaveTimer->stop();
    if (_pendingPagesKey.isEmpty())
        return;
    _provider.storage().prefs().setString(_pendingPagesKey, QString::fromUtf8(encodedPages()));
    _pendingPagesKey.clear();
}

namespace {

bool samePage(const MemoPage &a, const MemoPage &b)
{
    // Unchanged texts share their data with the copy kept here, so most of
    // these comparisons end at the first pointer check.
    return a.id == b.id && a.text == b.text && a.title == b.title && a.emoji == b.emoji
        && a.colorValue == b.colorValue && a.updatedAt == b.updatedAt && a.taskEdits == b.taskEdits;
}

} // namespace

QByteArray MemoController::encodedPages()
{
    // The compact list is its compact pages joined by commas, so pages that
    // did not change keep the bytes they were encoded to before.
    const QList<MemoPage> kept = pagesForSync();
    QList<EncodedPage> next;
    next.reserve(kept.size());
    qsizetype size = 2;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const MemoPage &page = kept[i];
        const EncodedPage *known = nullptr;
        if (i < _encodedPages.size() && _encodedPages[i].page.id == page.id)
            known = &_encodedPages[i];
        else
            for (const EncodedPage &e : std::as_const(_encodedPages))
                if (e.page.id == page.id) {
                    known = &e;
                    break;
                }
        if (known && samePage(known->page, page))
            next.append(*known);
        else
            next.append({page, QJsonDocument(page.toJson()).toJson(QJsonDocument::Compact)});
        size += next.last().json.size() + 1;
    }
    _encodedPages = std::move(next);
    QByteArray out;
    out.reserve(size);
    out.append('[');
    for (qsizetype i = 0; i < _encodedPages.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(_encodedPages[i].json);
    }
    out.append(']');
    return out;
}

void MemoController::switchPage(int index)
{
    if (index < 0 || index >= _pages.size())
        return;
    _currentPageIndex = index;
    _memoLineCount = lineCount(_pages[index].text);
    if (!isBlank(_pages[index].text))
        _analyzeWithGemini();
    else
        clearTaskList();
    _provider.notifyListeners();
}

void MemoController::removePage(int index)
{
    if (_pages.size() <= 1 || index < 0 || index >= _pages.size())
        return;
    const QString shownBefore = currentPage()->id;
    _pages.removeAt(index);
    if (_currentPageIndex >= _pages.size())
        _currentPageIndex = int(_pages.size()) - 1;
    _parseCache.remove(shownBefore == currentPage()->id ? QString() : shownBefore);
    _savePages();
    // A different page is now current: derive its tasks as a switch would,
    // so the removed page's tasks do not linger on the board.
    if (currentPage()->id != shownBefore) {
        switchPage(_currentPageIndex);
        return;
    }
    _provider.notifyListeners();
}

QList<MemoPage> MemoController::pagesForSync() const
{
    if (!_pendingRemoval)
        return _pages;
    QList<MemoPage> pages = _pages;
    pages.insert(std::clamp(_pendingRemoval->index, 0, int(pages.size())), _pendingRemoval->page);
    return pages;
}

void MemoController::removePageWithUndo(const QString &id, bool withWorkspace)
{
    commitPageRemoval();
    const auto it = std::find_if(_pages.cbegin(), _pages.cend(), [&](const MemoPage &p) { return p.id == id; });
    if (_pages.size() <= 1 || it == _pages.cend())
        return;
    const int index = int(it - _pages.cbegin());
    const int current = std::clamp(_currentPageIndex, 0, int(_pages.size()) - 1);
    // Nothing to lose: a blank page goes at once.
    if (isBlank(it->text)) {
        if (withWorkspace) {
            _provider.chat().onWorkspaceRemoved(id);
            removePageKeepingActive(id);
        } else {
            removePage(index);
        }
        return;
    }
    _pendingRemoval = PendingPageRemoval{*it, index, index == current, withWorkspace};
    _pages.removeAt(index);
    _parseCache.remove(id);
    _pageRemovalTimer->start(_timings.undoPageRemovalMs);
    if (index == current) {
        switchPage(std::min(index, int(_pages.size()) - 1));
        return;
    }
    if (index < current)
        _currentPageIndex = current - 1;
    _provider.notifyListeners();
}

bool MemoController::undoPageRemoval()
{
    if (!_pendingRemoval)
        return false;
    const PendingPageRemoval pending = *std::exchange(_pendingRemoval, std::nullopt);
    _pageRemovalTimer->stop();
    const int at = std::clamp(pending.index, 0, int(_pages.size()));
    const int current = std::clamp(_currentPageIndex, 0, int(_pages.size()) - 1);
    _pages.insert(at, pending.page);
    if (pending.wasCurrent) {
        switchPage(at);
        return true;
    }
    if (at <= current)
        _currentPageIndex = current + 1;
    _provider.notifyListeners();
    return true;
}

void MemoController::commitPageRemoval()
{
    if (!_pendingRemoval)
        return;
    const PendingPageRemoval pending = *std::exchange(_pendingRemoval, std::nullopt);
    _pageRemovalTimer->stop();
    if (pending.withWorkspace)
        _provider.chat().onWorkspaceRemoved(pending.page.id);
    _savePages();
    _provider._pushToCloud();
    _provider.notifyListeners();
}

void MemoController::appendPageAndSelect(const MemoPage &page)
{
    _pages.append(page);
    _currentPageIndex = int(_pages.size()) - 1;
    // An analysis still running for the previous page must not fill the new one.
    clearTaskList();
    _savePages();
}

bool MemoController::setPageMeta(const QString &id, const std::optional<QString> &title,
                                 const std::optional<QString> &emoji)
{
    const auto it = std::find_if(_pages.begin(), _pages.end(), [&](const MemoPage &p) { return p.id == id; });
    if (it == _pages.end())
        return false;
    if (title)
        it->title = *title;
    it->emoji = emoji;
    it->touch();
    _savePages();
    return true;
}

void MemoController::removePageKeepingActive(const QString &id)
{
    const auto it = std::find_if(_pages.cbegin(), _pages.cend(), [&](const MemoPage &p) { return p.id == id; });
    if (_pages.size() <= 1 || it == _pages.cend())
        return;
    const int index = int(it - _pages.cbegin());
    const int current = std::clamp(_currentPageIndex, 0, int(_pages.size()) - 1);
    if (index != current) {
        _pages.removeAt(index);
        _parseCache.remove(id);
        if (index < current)
            _currentPageIndex = current - 1;
        _savePages();
        _provider.notifyListeners();
        return;
    }
    _pages.removeAt(index);
    _parseCache.remove(id);
    _savePages();
    switchPage(std::min(index, int(_pages.size()) - 1));
}

void MemoController::updateMemo(const QString &text)
{
    _provider.recordUserInteraction();
    MemoPage *page = currentPage();
    if (!page)
        return;
    if (page->text != text) {
        page->text = text;
        page->touch();
        _provider._markPageDirty(page->id);
    }
    _savePages();
    _provider._pushToCloud();

    const int n = lineCount(text);
    const bool grew = n > _memoLineCount;
    _memoLineCount = n;
    if (grew && !isBlank(text)) {
        cancelDebounce();
        _triggerAnalysis();
    } else {
        startDebounce(_timings.editPauseMs, DebounceAction::editPause);
    }
}

void MemoController::setMemoFieldFocus(bool focused)
{
    if (focused == _memoFieldFocused)
        return;
    _memoFieldFocused = focused;
    if (focused)
        _provider.recordUserInteraction();
}

void MemoController::markCurrentPageRewritten()
{
    // A rewrite made outside the editor must reach the editor even while it
    // has the focus, and must count as a change for sync.
    ++_memoRevision;
    if (MemoPage *page = currentPage()) {
        page->touch();
        _provider._markPageDirty(page->id);
    }
}

QCoro::Task<> MemoController::_appendWidgetMemoLine(const QString &line)
{
    if (_pages.isEmpty()) {
        resetToDefaultPage();
    }
    updateMemo(withLineAppended(memoText(), line));
    ++_memoRevision;
    _triggerAnalysis();
    _provider.homeWidget()._updateHomeWidgetSummary();
    co_return;
}

QString MemoController::withLineAppended(const QString &pageText, const QString &added)
{
    QString base = pageText;
    while (!base.isEmpty() && base.back().isSpace())
        base.chop(1);
    return base.isEmpty() ? added : base + QLatin1Char('\n') + added;
}

bool MemoController::addExtractedTasksToMemo(const QStringList &lines)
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
    const QString add = kept.join(QLatin1Char('\n'));
    MemoPage *page = currentPage();
    page->text = withLineAppended(page->text, add);
    markCurrentPageRewritten();
    _savePages();
    _provider._pushToCloudImmediate();
    _provider.notifyListeners();
    _triggerAnalysis();
    return true;
}

// ---------------------------------------------------------------- analysis

void MemoController::cancelDebounce()
{
    _analysisDebounce->stop();
    _debounceAction = DebounceAction::none;
}

void MemoController::startDebounce(int ms, DebounceAction action)
{
    _analysisDebounce->stop();
    _debounceAction = action;
    _analysisDebounce->start(std::max(0, ms));
}

void MemoController::_triggerAnalysis()
{
    const QDateTime now = Clock::now();
    if (!_lastAnalysisAt || _lastAnalysisAt->msecsTo(now) >= _timings.analysisGapMs) {
        _analyzeWithGemini();
        return;
    }
    const qint64 passed = _lastAnalysisAt->msecsTo(now);
    startDebounce(int(_timings.analysisGapMs - passed), DebounceAction::analyse);
}

QCoro::Task<> MemoController::_analyzeWithGemini()
{
    if (currentPageIsBlank()) {
        clearTaskList();
        _provider.notifyListeners();
        co_return;
    }
    QPointer<MemoController> self(this);
    const quint64 generation = ++_analysisGeneration;
    const QString pageId = currentPage()->id;
    ++_runningAnalyses;
    _isAnalyzing = true;
    _provider.notifyListeners();
    _lastAnalysisAt = Clock::now();
    _loadCompletedRawTexts();
    const QList<TaskItem> previous = _tasks;

    QList<TaskItem> result;
    bool fallback = false;
    QString failure;
    if (_aiAnalyzer) {
        try {
            result = co_await _aiAnalyzer(memoText());
        } catch (const std::exception &e) {
            fallback = true;
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            fallback = true;
            failure = QStringLiteral("unknown error");
        }
    } else {
        fallback = true;
        failure = QStringLiteral("AI analysis is not available in this build");
    }
    if (!self)
        co_return;

    // The model found nothing usable in a page that is not blank: its
    // answer does not empty the board; the local parser reads the page, as
    // for an answer that cannot be read at all.
    if (!fallback && result.isEmpty()) {
        fallback = true;
        failure = QStringLiteral("AI answer held no usable task");
    }
    if (fallback && !isSuperseded(generation, pageId)) {
        zlogLine(QStringLiteral("AI API failed, using local parser: ") + failure);
        QList<TaskItem> parsed = co_await readLocally(memoText());
        if (!self)
            co_return;
        result = std::move(parsed);
    }
    --_runningAnalyses;

    // An answer for a page that is no longer current, or older than an
    // analysis started since, would overwrite a newer list: drop it.
    if (isSuperseded(generation, pageId)) {
        zlog("Zarvo", QStringLiteral("Dropped a superseded analysis result"));
        if (_runningAnalyses == 0 && !_followUpPending && _isAnalyzing) {
            _isAnalyzing = false;
            _provider.notifyListeners();
        }
        co_return;
    }

    result = settleDerivedTasks(previous, std::move(result));
    sortTasks(result);
    setTasks(result);

    QSet<QString> known;
    for (const TaskItem &t : previous)
        known.insert(t.rawText.trimmed());
    QStringList fresh;
    QList<qsizetype> freshRows;
    for (qsizetype i = 0; i < _tasks.size(); ++i) {
        const QString key = _tasks.at(i).rawText.trimmed();
        if (!known.contains(key)) {
            fresh.append(key);
            freshRows.append(i);
        }
    }
    // The new tasks are copied once into a list made to size, or not at all
    // when every task is new (a pasted page brings thousands).
    if (freshRows.size() == _tasks.size()) {
        _provider.learning().recordTodosCreated(_tasks);
    } else if (!freshRows.isEmpty()) {
        QList<TaskItem> freshTasks;
        freshTasks.reserve(freshRows.size());
        for (const qsizetype i : std::as_const(freshRows))
            freshTasks.append(_tasks.at(i));
        _provider.learning().recordTodosCreated(freshTasks);
    }
    if (!previous.isEmpty() && fresh.size() >= 1 && fresh.size() <= 3) {
        for (const QString &key : std::as_const(fresh))
            _flashTaskKeys.insert(key);
    }

    // The board shows the new list now; what follows from it runs in turns
    // of the event loop of its own, so that input is answered between them
    // (together they held a pasted page's 10,000 tasks for 400 ms). The
    // analysis counts as running until they have run.
    _followUpPending = true;
    const quint64 ticket = ++_followUpTicket;
    _isAnalyzing = true;
    _provider.notifyListeners();
    QTimer::singleShot(0, this, [this, ticket] { runAnalysisFollowUp(ticket, 0); });
}

void MemoController::runAnalysisFollowUp(quint64 ticket, int step)
{
    // A newer list has landed since: it runs the same steps for itself.
    if (ticket != _followUpTicket)
        return;
    switch (step) {
    case 0:
        _provider.homeWidget()._updateHomeWidgetSummary();
        break;
    case 1:
        _provider._checkExpiredTasks();
        break;
    case 2:
        _provider.alarms().scheduleAllAlarms(_tasks);
        break;
    case 3:
        _provider._pushToCloud();
        _provider.calendar()._autoSyncToGoogle();
        break;
    case 4:
        _provider.enrichment()._enrichTasksIfNeeded();
        break;
    default:
        _followUpPending = false;
        _isAnalyzing = _runningAnalyses > 0;
        _provider.notifyListeners();
        return;
    }
    QTimer::singleShot(0, this, [this, ticket, step] { runAnalysisFollowUp(ticket, step + 1); });
}

bool MemoController::parsesOffThread(const QString &text) const
{
    return text.size() >= _timings.offThreadParseChars || lineCount(text) >= _timings.offThreadParseLines;
}

QCoro::Task<QList<TaskItem>> MemoController::readLocally(QString text) const
{
    if (!parsesOffThread(text))
        co_return _aiParser.parseNotes(text);
    // The parser is stateless and its tables are built once, thread-safely;
    // the clock is read here, where tests set it.
    const QDateTime now = Clock::now();
    // Bound to a local first: g++ 12 destroys a temporary callable in a
    // co_await expression twice, and this one holds the page's text.
    std::function<QList<TaskItem>()> parse = [text = std::move(text), now] {
        return AiParserService().parseNotesAt(text, now);
    };
    QList<TaskItem> parsed;
    try {
        parsed = co_await onThreadPool(std::move(parse));
    } catch (const std::exception &e) {
        zlog("Zarvo", QStringLiteral("Local parser failed: ") + QString::fromUtf8(e.what()));
    }
    co_return parsed;
}

bool MemoController::isSuperseded(quint64 generation, const QString &pageId) const
{
    const MemoPage *page = currentPage();
    return generation != _analysisGeneration || !page || page->id != pageId;
}

QList<TaskItem> MemoController::_carryOverRecentEnrichment(const QList<TaskItem> &previous,
                                                           QList<TaskItem> fresh) const
{
    return _provider.enrichment()._carryOverRecentEnrichment(std::move(fresh), previous);
}

void MemoController::_primeTasksFromMemo()
{
    if (currentPageIsBlank()) {
        if (!_tasks.isEmpty())
            setTasks({});
        return;
    }
    const QString text = memoText();
    if (parsesOffThread(text)) {
        primeTasksOffThread(text);
        return;
    }
    try {
        applyPrimedTasks(_aiParser.parseNotes(text));
    } catch (const std::exception &e) {
        zlog("Init", QStringLiteral("Local task priming failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> MemoController::primeTasksOffThread(QString text)
{
    QPointer<MemoController> self(this);
    const quint64 generation = _analysisGeneration;
    const QString pageId = currentPage() ? currentPage()->id : QString();
    QList<TaskItem> parsed = co_await readLocally(text);
    // The page changed or an analysis started meanwhile: its list wins.
    if (!self || isSuperseded(generation, pageId) || memoText() != text)
        co_return;
    applyPrimedTasks(std::move(parsed));
    _provider.notifyListeners();
}

void MemoController::applyPrimedTasks(QList<TaskItem> parsed)
{
    {
        parsed = settleDerivedTasks(_tasks, std::move(parsed));
        // A priority the user set may move a task.
        sortTasks(parsed);
        setTasks(parsed);
        _provider.alarms().scheduleAllAlarms(_tasks);
        _provider.homeWidget()._updateHomeWidgetSummary();
        zlog("Init", QStringLiteral("Primed ") + QString::number(_tasks.size())
                         + QStringLiteral(" tasks from local memo parser"));
    }
}

QList<TaskItem> MemoController::settleDerivedTasks(const QList<TaskItem> &previous, QList<TaskItem> fresh)
{
    if (reconcileTaskEdits()) {
        _savePages();
        if (const MemoPage *page = currentPage())
            _provider._markPageDirty(page->id);
    }
    return _filterCompletedTasks(applyTaskEdits(_carryOverRecentEnrichment(previous, std::move(fresh))));
}

bool MemoController::isTaskFlashPending(const QString &rawText) const
{
    return _flashTaskKeys.contains(rawText.trimmed());
}

void MemoController::consumeTaskFlash(const QString &rawText)
{
    _flashTaskKeys.remove(rawText.trimmed());
}

// ---------------------------------------------------------------- completion

QString MemoController::_normalizeRawText(const QString &text)
{
    return text.simplified().toLower();
}

void MemoController::_loadCompletedRawTexts()
{
    PreferenceStore &prefs = _provider.storage().prefs();
    const QString key = _provider._userKey(QString::fromLatin1(PrefKeys::completedRawTexts));
    QStringList list;
    if (prefs.contains(key)) {
        if (const auto stored = prefs.getStringList(key))
            list = *stored;
        else
            prefs.setAsideValue(key, QStringLiteral("not a list of texts"));
    }
    if (list != _completedRawTexts) {
        _completedRawTexts = list;
        _completedSet = QSet<QString>(list.cbegin(), list.cend());
        _completionIndexDirty = true;
    }
    zlog("TaskComplete", QStringLiteral("Loaded ") + QString::number(_completedRawTexts.size())
                             + QStringLiteral(" completed texts"));
}

bool MemoController::addCompletedRawText(const QString &rawText)
{
    const QString n = _normalizeRawText(rawText);
    if (n.isEmpty() || _completedSet.contains(n))
        return false;
    _completedRawTexts.append(n);
    _completedSet.insert(n);
    _completionIndexDirty = true;
    saveCompletedRawTexts();
    return true;
}

void MemoController::forgetCompletedRawText(const QString &normalized)
{
    if (!_completedSet.remove(normalized))
        return;
    _completedRawTexts.removeAll(normalized);
    _completionIndexDirty = true;
    saveCompletedRawTexts();
}

void MemoController::saveCompletedRawTexts()
{
    _provider.storage().prefs().setStringList(_provider._userKey(QString::fromLatin1(PrefKeys::completedRawTexts)),
                                              _completedRawTexts);
}

QList<TaskItem> MemoController::_filterCompletedTasks(const QList<TaskItem> &tasks) const
{
    if (_completionIndexDirty) {
        _completionIndex->rebuild(_completedRawTexts);
        _completionIndexDirty = false;
    }
    // Nearly always nothing goes: the list is then handed back shared, and
    // copied only from the first task that goes (a pasted page has thousands).
    QList<TaskItem> kept;
    int dropped = 0;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TaskItem &task = tasks[i];
        bool drop = false;
        if (task.isCompleted) {
            zlog("TaskComplete", QStringLiteral("🚫 Filtered task with isCompleted=true: ") + quoted50(task.rawText));
            drop = true;
        } else if (!_completedRawTexts.isEmpty()) {
            const QString n = _normalizeRawText(task.rawText);
            if (_completedSet.contains(n)) {
                zlog("TaskComplete", QStringLiteral("🚫 Filtered completed task: ") + quoted50(task.rawText));
                drop = true;
            } else if (const int match = _completionIndex->firstMatch(n); match >= 0) {
                zlog("TaskComplete", QStringLiteral("🚫 Filtered partially matched completed task: ")
                                         + quoted50(task.rawText) + QStringLiteral(" (matches: \"")
                                         + _completionIndex->text(match) + QStringLiteral("\")"));
                drop = true;
            }
        }
        if (drop) {
            if (dropped++ == 0) {
                kept.reserve(tasks.size() - 1);
                kept.append(tasks.first(i));
            }
        } else if (dropped > 0) {
            kept.append(task);
        }
    }
    if (dropped == 0)
        return tasks;
    zlog("TaskComplete", QStringLiteral("✅ Filtered ") + QString::number(dropped)
                             + QStringLiteral(" completed tasks from results (") + QString::number(kept.size())
                             + QStringLiteral(" remaining)"));
    return kept;
}

int MemoController::_removeLineFromMemo(int lineIndex, const QString &rawText)
{
    MemoPage *page = currentPage();
    if (!page)
        return -1;
    const QString t = rawText.trimmed();
    const QString n = _normalizeRawText(rawText);
    QStringList lines = page->text.split(QLatin1Char('\n'));
    int target = -1;
    QString how;

    if (lineIndex >= 0 && lineIndex < lines.size() && textsMatch(lines[lineIndex].trimmed(), t)) {
        target = lineIndex;
        how = QStringLiteral("📝 Line removed by index ") + QString::number(lineIndex);
    }
    // The task's own line, when it moved, comes before any line that merely
    // contains its text, so that completing never removes a different line.
    if (target < 0 && !t.isEmpty()) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].trimmed() == t) {
                target = i;
                how = QStringLiteral("📝 Line removed by exact match at line ") + QString::number(i);
                break;
            }
        }
    }
    if (target < 0) {
        for (int i = 0; i < lines.size(); ++i) {
            if (textsMatch(lines[i].trimmed(), t)) {
                target = i;
                how = QStringLiteral("📝 Line removed by exact match at line ") + QString::number(i);
                break;
            }
        }
    }
    if (target < 0) {
        for (int i = 0; i < lines.size(); ++i) {
            if (textsMatch(_normalizeRawText(lines[i]), n)) {
                target = i;
                how = QStringLiteral("📝 Line removed by normalized match at line ") + QString::number(i);
                break;
            }
        }
    }
    if (target < 0) {
        const QSet<QString> w = wordsOf(n);
        if (!w.isEmpty()) {
            double bestScore = -1;
            int best = -1;
            for (int i = 0; i < lines.size(); ++i) {
                if (isBlank(lines[i]))
                    continue;
                const QSet<QString> l = wordsOf(_normalizeRawText(lines[i]));
                if (l.isEmpty())
                    continue;
                const double score = double(QSet<QString>(w).intersect(l).size()) / double(w.size());
                if (score > bestScore) {
                    bestScore = score;
                    best = i;
                }
            }
            if (best >= 0 && bestScore >= 0.7) {
                target = best;
                how = QStringLiteral("📝 Line removed by word similarity (") + QString::number(int(bestScore * 100))
                      + QStringLiteral("%) at line ") + QString::number(best);
            }
        }
    }
    if (target < 0) {
        zlog("TaskComplete", QStringLiteral("⚠️ Could not find line to remove in memo for: \"") + t + QLatin1Char('"'));
        zlog("TaskComplete", QStringLiteral("⚠️ Could not find or mark line in memo, but task is registered as completed"));
        return -1;
    }
    lines.removeAt(target);
    zlog("TaskComplete", how);
    page->text = lines.join(QLatin1Char('\n'));
    _savePages();
    return target;
}

void MemoController::rewriteCurrentPage(const QString &text)
{
    // The road of a keystroke (save, dirty mark, push, analysis), then the
    // raise that reloads an editor holding the focus.
    updateMemo(text);
    ++_memoRevision;
}

bool MemoController::appendLineQuietly(const QString &line)
{
    MemoPage *page = currentPage();
    if (!page)
        return false;
    page->text = page->text.trimmed().isEmpty() ? line : page->text + QLatin1Char('\n') + line;
    ++_memoRevision;
    return true;
}

void MemoController::removeTaskWithLine(const QString &id)
{
    const auto it = std::find_if(_tasks.cbegin(), _tasks.cend(), [&](const TaskItem &t) { return t.id == id; });
    if (it == _tasks.cend())
        return;
    const TaskItem task = *it;
    MemoPage *page = currentPage();
    const QString before = memoText();
    _removeLineFromMemo(task.lineIndex, task.rawText);
    const QString after = memoText();
    QList<TaskItem> rest = _tasks;
    rest.removeIf([&](const TaskItem &t) { return t.id == id; });
    setTasks(rest);
    if (!page || after == before)
        return;
    // The line search rewrote the page in place; the rewrite road must see
    // the change to mark and push it.
    page->text = before;
    rewriteCurrentPage(after);
}

void MemoController::toggleTaskCompletion(const QString &id)
{
    const auto it = std::find_if(_tasks.cbegin(), _tasks.cend(), [&](const TaskItem &t) { return t.id == id; });
    if (it == _tasks.cend())
        return;
    const TaskItem task = *it;
    _provider.alarms().cancelAlarm(task.id);
    cancelDebounce();
    CompletedTask done;
    done.remembered = addCompletedRawText(task.rawText);
    zlog("TaskComplete", QStringLiteral("✅ Marked as completed: ") + quoted50(task.rawText));
    // The learning profile hears of it once the undo notice has gone: a
    // completion taken back never happened as far as it is concerned.
    commitCompletionLearning();
    _learningPending = task;
    const QString before = memoText();
    const int removedAt = _removeLineFromMemo(task.lineIndex, task.rawText);
    // What the undo needs: the line as it stood and where.
    done.task = task;
    done.task.isCompleted = true;
    done.completedAt = Clock::now();
    if (const MemoPage *page = currentPage())
        done.pageId = page->id;
    if (removedAt >= 0) {
        done.lineIndex = removedAt;
        done.line = before.split(QLatin1Char('\n')).value(removedAt);
        done.userEdit = currentTaskEdits().value(_normalizeRawText(done.line));
    }
    QList<CompletedTask> &today = completedToday();
    today.removeIf([&](const CompletedTask &c) { return c.task.id == task.id; });
    today.append(done);
    storeCompletedToday();
    _undoableId = task.id;
    _undoTimer->start(_timings.undoCompletionMs);
    QList<TaskItem> rest = _tasks;
    rest.removeIf([&](const TaskItem &t) { return t.id == id; });
    setTasks(rest);
    if (memoText() != before)
        markCurrentPageRewritten();
    else
        ++_memoRevision;
    // The line counter keeps the count from before the removal: the next
    // line typed waits for the edit pause instead of analysing at once.
    _savePages();
    _provider._pushToCloudImmediate();
    _provider.notifyListeners();
}

void MemoController::updateTask(const QString &id, const TaskEdit &edit)
{
    const auto it = std::find_if(_tasks.begin(), _tasks.end(), [&](const TaskItem &t) { return t.id == id; });
    if (it == _tasks.end())
        return;
    const TaskItem old = *it;
    const std::optional<QDateTime> deadline = edit.deadline ? edit.deadline : old.deadline;
    std::optional<qint64> dDay;
    if (deadline)
        dDay = daysUntil(*deadline);

    MemoPage *page = currentPage();
    // The line the task's edits are kept under: its own line, or the line
    // the new text rewrote.
    QString oldLine = old.rawText;
    QString newLine = old.rawText;
    if (edit.text && *edit.text != old.displayText && page) {
        QStringList lines = page->text.split(QLatin1Char('\n'));
        int target = -1;
        QString needle;
        if (!old.rawText.isEmpty() && old.lineIndex >= 0 && old.lineIndex < lines.size()
            && lines[old.lineIndex].contains(old.rawText)) {
            target = old.lineIndex;
            needle = old.rawText;
        }
        for (int i = 0; target < 0 && !old.rawText.isEmpty() && i < lines.size(); ++i) {
            if (lines[i].contains(old.rawText)) {
                target = i;
                needle = old.rawText;
            }
        }
        for (int i = 0; target < 0 && !old.displayText.isEmpty() && i < lines.size(); ++i) {
            if (lines[i].contains(old.displayText)) {
                target = i;
                needle = old.displayText;
            }
        }
        if (target >= 0) {
            const qsizetype at = lines[target].indexOf(needle);
            oldLine = lines[target];
            lines[target].replace(at, needle.size(), *edit.text);
            newLine = lines[target];
            page->text = lines.join(QLatin1Char('\n'));
            markCurrentPageRewritten();
            _savePages();
        }
    }

    TaskItem::Changes changes;
    if (edit.text) {
        changes.displayText = edit.text;
        changes.rawText = edit.text;
    }
    changes.details = edit.details;
    changes.priority = edit.priority;
    changes.category = edit.category;
    changes.url = edit.url;
    changes.urlInfo = edit.urlInfo;
    changes.deadline = edit.deadline;
    if (deadline)
        changes.dDay = dDay;
    *it = old.copyWith(changes);
    ++_tasksVersion;
    recordTaskEdit(old, oldLine, newLine, edit);
    _provider.alarms().updateAlarm(old, *it);
    _provider._pushToCloud();
    _provider.notifyListeners();
}

// ---------------------------------------------------------------- D-days and views

void MemoController::_refreshDDays()
{
    // Read through first: the list is shared with the board, and writing to
    // it copies every task, which on most days nothing calls for.
    const QDate today = Clock::now().date();
    bool changed = false;
    for (qsizetype i = 0; i < _tasks.size(); ++i) {
        const TaskItem &task = _tasks.at(i);
        if (!task.deadline)
            continue;
        const qint64 d = daysUntil(*task.deadline, today);
        if (task.dDay != std::optional<qint64>(d)) {
            TaskItem::Changes c;
            c.dDay = d;
            _tasks[i] = task.copyWith(c);
            changed = true;
        }
    }
    if (changed) {
        ++_tasksVersion;
        _provider.notifyListeners();
    }
}

QList<TaskItem> MemoController::tasks() const
{
    if (_allProjectsMode)
        return _allProjectsTasks();
    if (_pages.size() < 2)
        return _tasks;
    const QString text = memoText();
    if (_scopedCache && _scopedCacheVersion == _tasksVersion && sameText(_scopedCacheText, text))
        return *_scopedCache;
    _scopedCache = _scopeToCurrentWorkspace(_tasks);
    _scopedCacheVersion = _tasksVersion;
    _scopedCacheText = text;
    return *_scopedCache;
}

void MemoController::setAllProjectsMode(bool on)
{
    if (_allProjectsMode == on)
        return;
    _allProjectsMode = on;
    _provider.notifyListeners();
}

QList<TaskItem> MemoController::_scopeToCurrentWorkspace(const QList<TaskItem> &tasks) const
{
    if (_pages.size() < 2)
        return tasks;
    if (currentPageIsBlank())
        return {};
    const QSet<QString> lines = currentPageLines();
    QList<TaskItem> scoped;
    for (const TaskItem &task : tasks) {
        if (lines.contains(task.rawText.trimmed()))
            scoped.append(task);
    }
    return scoped;
}

QList<TaskItem> MemoController::parsePageCached(const MemoPage &page) const
{
    // Other pages are parsed again only when their text or the date changed.
    const QDate today = Clock::now().date();
    auto it = _parseCache.find(page.id);
    if (it != _parseCache.end() && it->day == today && it->text == page.text)
        return it->tasks;
    if (parsesOffThread(page.text)) {
        // Until the worker's reading lands, the page's last reading stands in.
        parsePageInBackground(page);
        return it != _parseCache.end() ? it->tasks : QList<TaskItem>{};
    }
    QList<TaskItem> parsed;
    try {
        parsed = _aiParser.parseNotes(page.text);
    } catch (const std::exception &e) {
        zlog("Zarvo", QStringLiteral("Parsing page ") + page.id + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
    _parseCache.insert(page.id, ParsedPage{page.text, today, parsed});
    return parsed;
}

void MemoController::parsePageInBackground(const MemoPage &page) const
{
    const auto running = _backgroundParses.constFind(page.id);
    if (running != _backgroundParses.cend() && *running == page.text)
        return;
    _backgroundParses.insert(page.id, page.text);
    const QDateTime now = Clock::now();
    const QString id = page.id;
    const QString text = page.text;
    const quint64 epoch = _backgroundParseEpoch;
    auto promise = std::make_shared<QPromise<QList<TaskItem>>>();
    auto *watcher = new QFutureWatcher<QList<TaskItem>>(const_cast<MemoController *>(this));
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, text, now, epoch] {
        watcher->deleteLater();
        if (epoch != _backgroundParseEpoch || _backgroundParses.value(id) != text)
            return; // the account's data was cleared, or the page changed again
        _backgroundParses.remove(id);
        const QFuture<QList<TaskItem>> future = watcher->future();
        QList<TaskItem> tasks;
        if (future.resultCount() > 0)
            tasks = future.result();
        else
            zlog("Zarvo", QStringLiteral("Parsing page ") + id + QStringLiteral(" failed"));
        _parseCache.insert(id, ParsedPage{text, now.date(), tasks});
        _allProjectsCache.reset();
        _provider.notifyListeners();
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, text, now] {
        try {
            promise->addResult(AiParserService().parseNotesAt(text, now));
        } catch (...) {
        }
        promise->finish();
    });
}

QList<TaskItem> MemoController::_allProjectsTasks() const
{
    if (_pages.isEmpty())
        return _tasks;
    const int current = std::clamp(_currentPageIndex, 0, int(_pages.size()) - 1);
    const QDate today = Clock::now().date();
    if (_allProjectsCache && _allProjectsCacheVersion == _tasksVersion && _allProjectsCacheCurrent == current
        && _allProjectsCacheDay == today && _allProjectsCacheTexts.size() == _pages.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < _pages.size(); ++i) {
            const PageTextKey &key = _allProjectsCacheTexts[i];
            same = key.id == _pages[i].id && sameText(key.text, _pages[i].text) && key.edits == _pages[i].taskEdits;
        }
        if (same)
            return *_allProjectsCache;
    }
    QList<TaskItem> all;
    _allProjectsCacheTexts.clear();
    _allProjectsCacheTexts.reserve(_pages.size());
    for (int i = 0; i < _pages.size(); ++i) {
        const MemoPage &page = _pages[i];
        if (i == current)
            all.append(_tasks);
        else // the user's edits stand over every page's tasks, not only the open one's
            all.append(applyTaskEdits(parsePageCached(page), page.taskEdits, page.text));
        _allProjectsCacheTexts.append(PageTextKey{page.id, page.text, page.taskEdits});
    }
    _allProjectsCache = all;
    _allProjectsCacheVersion = _tasksVersion;
    _allProjectsCacheCurrent = current;
    _allProjectsCacheDay = today;
    return all;
}

// ---------------------------------------------------------------- the user's edits

namespace {

// How much of a changed line is the old one: 1 when one text holds the
// other, else the share of distinct words (two characters or more) both
// have, of the longer list.
double lineLikeness(const QString &a, const QString &b)
{
    if (textsMatch(a, b))
        return 1.0;
    const QSet<QString> wa = wordsOf(a);
    const QSet<QString> wb = wordsOf(b);
    if (wa.isEmpty() || wb.isEmpty())
        return 0.0;
    return double(QSet<QString>(wa).intersect(wb).size()) / double(std::max(wa.size(), wb.size()));
}

} // namespace

const TaskUserEdits &MemoController::currentTaskEdits() const
{
    static const TaskUserEdits none;
    const MemoPage *page = currentPage();
    return page ? page->taskEdits : none;
}

bool MemoController::sameTaskLine(const QString &oldNormalized, const QString &newNormalized)
{
    return lineLikeness(oldNormalized, newNormalized) >= 0.5;
}

bool MemoController::reconcileTaskEdits()
{
    MemoPage *page = currentPage();
    if (!page || page->taskEdits.isEmpty())
        return false;
    QStringList lines;
    QSet<QString> lineSet;
    for (const QString &line : page->text.split(QLatin1Char('\n'))) {
        const QString n = _normalizeRawText(line);
        if (!n.isEmpty() && !lineSet.contains(n)) {
            lineSet.insert(n);
            lines.append(n);
        }
    }
    bool changed = false;
    TaskUserEdits kept;
    QStringList orphans;
    for (auto it = page->taskEdits.cbegin(); it != page->taskEdits.cend(); ++it) {
        if (lineSet.contains(it.key()))
            kept.insert(it.key(), *it);
        else
            orphans.append(it.key());
    }
    for (const QString &key : std::as_const(orphans)) {
        // The line that is most like the old one, among those without an edit of their own.
        double best = 0.0;
        QString target;
        for (const QString &line : std::as_const(lines)) {
            if (kept.contains(line))
                continue;
            const double likeness = lineLikeness(key, line);
            if (likeness > best) {
                best = likeness;
                target = line;
            }
        }
        changed = true;
        if (!target.isEmpty() && sameTaskLine(key, target)) {
            kept.insert(target, page->taskEdits.value(key));
            zlog("TaskEdit", QStringLiteral("Edit follows its changed line: ") + quoted50(target));
        } else {
            zlog("TaskEdit", QStringLiteral("Edit dropped with its line: ") + quoted50(key));
        }
    }
    if (changed)
        page->taskEdits = std::move(kept);
    return changed;
}

QList<TaskItem> MemoController::applyTaskEdits(QList<TaskItem> tasks) const
{
    return applyTaskEdits(std::move(tasks), currentTaskEdits(), memoText());
}

QList<TaskItem> MemoController::applyTaskEdits(QList<TaskItem> tasks, const TaskUserEdits &edits, const QString &pageText)
{
    if (edits.isEmpty())
        return tasks;
    const QDate today = Clock::now().date();
    const QStringList lines = pageText.split(QLatin1Char('\n'));
    for (TaskItem &task : tasks) {
        auto it = edits.constFind(_normalizeRawText(task.rawText));
        // The AI may give a raw text that differs from its line; the line it names decides then.
        if (it == edits.cend() && task.lineIndex >= 0 && task.lineIndex < lines.size())
            it = edits.constFind(_normalizeRawText(lines[task.lineIndex]));
        if (it != edits.cend())
            task = it->appliedTo(task, today);
    }
    return tasks;
}

void MemoController::recordTaskEdit(const TaskItem &before, const QString &oldLine, const QString &newLine,
                                    const TaskEdit &edit)
{
    MemoPage *page = currentPage();
    if (!page)
        return;
    // Only what differs from the task as it stood is the user's choice: a
    // dialog saved with its starting values pins nothing.
    TaskUserEdit change;
    if (edit.details && edit.details != before.details)
        change.details = edit.details;
    if (edit.priority && *edit.priority != before.priority)
        change.priority = edit.priority;
    if (edit.category && *edit.category != before.category)
        change.category = edit.category;
    if (edit.deadline && (!before.deadline || *edit.deadline != *before.deadline))
        change.deadline = edit.deadline;
    if (edit.url && edit.url != before.url)
        change.url = edit.url;
    if (edit.urlInfo && edit.urlInfo != before.urlInfo)
        change.urlInfo = edit.urlInfo;
    storeTaskEdit(oldLine, newLine, change);
}

void MemoController::keepTaskChoices(const QString &line, const TaskEdit &choices)
{
    TaskUserEdit change;
    change.details = choices.details;
    change.priority = choices.priority;
    change.category = choices.category;
    change.deadline = choices.deadline;
    change.url = choices.url;
    change.urlInfo = choices.urlInfo;
    storeTaskEdit(line, line, change);
}

void MemoController::storeTaskEdit(const QString &oldLine, const QString &newLine, const TaskUserEdit &change)
{
    MemoPage *page = currentPage();
    if (!page)
        return;
    const QString oldKey = _normalizeRawText(oldLine);
    const QString newKey = _normalizeRawText(newLine);
    if (newKey.isEmpty())
        return;
    TaskUserEdits edits = page->taskEdits;
    TaskUserEdit record = edits.take(oldKey);
    if (oldKey != newKey) {
        // A new text moves what was set before to the rewritten line.
        TaskUserEdit existing = edits.take(newKey);
        existing.takeFrom(record);
        record = existing;
    }
    record.takeFrom(change);
    if (!record.isEmpty())
        edits.insert(newKey, record);
    if (edits == page->taskEdits)
        return;
    page->taskEdits = std::move(edits);
    page->touch();
    _provider._markPageDirty(page->id);
    _savePages();
}

// ---------------------------------------------------------------- taking a completion back

namespace {

// Per account: today's completions, so that the count and the way back
// outlive a restart on the same day.
const char kCompletedTodayKey[] = "zarvo_completed_today";
constexpr qsizetype kMaxCompletedToday = 500;

} // namespace

QJsonObject CompletedTask::toJson() const
{
    QJsonObject json{{QStringLiteral("task"), task.toJson()},
                     {QStringLiteral("pageId"), pageId},
                     {QStringLiteral("lineIndex"), lineIndex},
                     {QStringLiteral("line"), line},
                     {QStringLiteral("remembered"), remembered}};
    if (!userEdit.isEmpty())
        json.insert(QStringLiteral("userEdit"), userEdit.toJson());
    if (completedAt.isValid())
        json.insert(QStringLiteral("completedAt"), completedAt.toString(Qt::ISODateWithMs));
    return json;
}

std::optional<CompletedTask> CompletedTask::fromJson(const QJsonObject &json)
{
    std::optional<TaskItem> task = TaskItem::fromJson(json.value(QStringLiteral("task")).toObject());
    if (!task || task->id.isEmpty())
        return std::nullopt;
    CompletedTask c;
    c.task = *task;
    c.task.isCompleted = true;
    c.pageId = json.value(QStringLiteral("pageId")).toString();
    c.lineIndex = json.value(QStringLiteral("lineIndex")).toInt(-1);
    c.line = json.value(QStringLiteral("line")).toString();
    c.remembered = json.value(QStringLiteral("remembered")).toBool();
    c.userEdit = TaskUserEdit::fromJson(json.value(QStringLiteral("userEdit")).toObject()).value_or(TaskUserEdit{});
    c.completedAt = QDateTime::fromString(json.value(QStringLiteral("completedAt")).toString(), Qt::ISODateWithMs);
    return c;
}

QList<CompletedTask> &MemoController::completedToday() const
{
    const QString key = _provider._userKey(QString::fromLatin1(kCompletedTodayKey));
    const QDate today = Clock::now().date();
    if (key == _completedTodayKey && today == _completedTodayDate)
        return _completedToday;
    _completedTodayKey = key;
    _completedTodayDate = today;
    _completedToday.clear();
    PreferenceStore &prefs = _provider.storage().prefs();
    const std::optional<QString> text = prefs.getString(key);
    if (!text)
        return _completedToday;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject()) {
        prefs.setAsideValue(key, QStringLiteral("not a JSON object of completions"));
        return _completedToday;
    }
    if (doc.object().value(QStringLiteral("date")).toString() != today.toString(Qt::ISODate))
        return _completedToday; // another day's completions: the count starts again
    for (const QJsonValue &v : doc.object().value(QStringLiteral("items")).toArray()) {
        if (std::optional<CompletedTask> c = CompletedTask::fromJson(v.toObject()))
            _completedToday.append(*c);
        else
            zlog("TaskComplete", QStringLiteral("Skipped an unreadable completion of today"));
    }
    return _completedToday;
}

void MemoController::storeCompletedToday()
{
    QList<CompletedTask> &today = completedToday();
    while (today.size() > kMaxCompletedToday)
        today.removeFirst();
    QJsonArray items;
    for (const CompletedTask &c : std::as_const(today))
        items.append(c.toJson());
    const QJsonObject object{{QStringLiteral("date"), _completedTodayDate.toString(Qt::ISODate)},
                             {QStringLiteral("items"), items}};
    _provider.storage().prefs().setString(_completedTodayKey,
                                          QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

std::optional<CompletedTask> MemoController::undoableCompletion() const
{
    if (_undoableId.isEmpty() || !_undoTimer->isActive())
        return std::nullopt;
    for (const CompletedTask &c : std::as_const(completedToday())) {
        if (c.task.id == _undoableId)
            return c;
    }
    return std::nullopt;
}

void MemoController::commitCompletionLearning()
{
    if (!_learningPending)
        return;
    const TaskItem task = *std::exchange(_learningPending, std::nullopt);
    _provider.learning().recordTodoCompleted(task);
    _provider._refreshPlaybookCache();
}

bool MemoController::undoLastCompletion()
{
    const std::optional<CompletedTask> c = undoableCompletion();
    return c && reopenCompletedTask(c->task.id);
}

QList<TaskItem> MemoController::completedTasks() const
{
    QList<TaskItem> out;
    for (const CompletedTask &c : std::as_const(completedToday()))
        out.append(c.task);
    return out;
}

int MemoController::completedTodayCount() const
{
    return int(completedToday().size());
}

bool MemoController::isCompletedToday(const QString &id) const
{
    const QList<CompletedTask> &today = completedToday();
    return std::any_of(today.cbegin(), today.cend(), [&](const CompletedTask &c) { return c.task.id == id; });
}

bool MemoController::reopenCompletedTask(const QString &id)
{
    QList<CompletedTask> &today = completedToday();
    for (qsizetype i = today.size() - 1; i >= 0; --i) {
        if (today[i].task.id == id)
            return restoreCompletion(i);
    }
    return false;
}

bool MemoController::restoreCompletion(qsizetype index)
{
    QList<CompletedTask> &today = completedToday();
    const CompletedTask c = today.takeAt(index);
    storeCompletedToday();
    if (c.task.id == _undoableId) {
        _undoableId.clear();
        _undoTimer->stop();
    }
    if (_learningPending && _learningPending->id == c.task.id)
        _learningPending.reset();
    // Only what this completion put into the memory leaves it: an older
    // completion of the same text stays remembered.
    if (c.remembered)
        forgetCompletedRawText(_normalizeRawText(c.task.rawText));

    const auto pageIt = std::find_if(_pages.begin(), _pages.end(), [&](const MemoPage &p) { return p.id == c.pageId; });
    MemoPage *page = pageIt != _pages.end() ? &*pageIt : currentPage();
    const bool onCurrent = page && page == currentPage();
    if (page && !c.line.isEmpty()) {
        if (isBlank(page->text)) {
            page->text = c.line;
        } else {
            QStringList lines = page->text.split(QLatin1Char('\n'));
            // Lines removed above it since make the old place past the end: it goes last then.
            const qsizetype at = std::clamp<qsizetype>(c.lineIndex, 0, lines.size());
            lines.insert(at, c.line);
            page->text = lines.join(QLatin1Char('\n'));
        }
        if (!c.userEdit.isEmpty())
            page->taskEdits.insert(_normalizeRawText(c.line), c.userEdit);
        page->touch();
        _provider._markPageDirty(page->id);
        _savePages();
    }
    zlog("TaskComplete", QStringLiteral("↩️ Completion taken back: ") + quoted50(c.task.rawText));
    if (onCurrent) {
        ++_memoRevision;
        _memoLineCount = lineCount(memoText());
        // Back on the board at once; the next analysis derives it again from its line.
        TaskItem back = c.task;
        back.isCompleted = false;
        QList<TaskItem> tasks = _tasks;
        tasks.append(back);
        sortTasks(tasks);
        setTasks(std::move(tasks));
        _provider.alarms().scheduleAllAlarms(_tasks);
    }
    _provider._pushToCloudImmediate();
    _provider.homeWidget()._updateHomeWidgetSummary();
    _provider.notifyListeners();
    return true;
}

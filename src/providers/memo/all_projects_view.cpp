/*
 * Works out the task lists for the board: the tasks of the open page, or those of every page
 * joined in page order. The open page's tasks come from the derived list, the other pages' from
 * parsedTasksOf(), which keeps one reading per page and passes long texts to a worker. When a
 * worker's reading lands, the joined list is dropped and _changed is called so that readers can
 * ask again. The caches change inside const methods without a lock, so the object belongs to one
 * thread; the worker gets only copies.
 */
#include "providers/memo/all_projects_view.h"

#include "platform/memory_release.h"
#include "providers/memo/derived_task_list.h"
#include "providers/memo/memo_pages.h"
#include "providers/memo/memo_timings.h"
#include "providers/memo/task_edits.h"
#include "services/memo/ai_parser_service.h"
#include "services/sync/page_merge.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>

AllProjectsView::AllProjectsView(MemoPages &pages, const DerivedTaskList &tasks, const AiParserService &parser,
                                 const MemoTimings &timings, std::function<void()> changed, QObject *parent)
    : QObject(parent)
    , _pages(pages)
    , _tasks(tasks)
    , _parser(parser)
    , _timings(timings)
    , _changed(std::move(changed))
{
}

AllProjectsView::~AllProjectsView() = default;

QList<TaskItem> AllProjectsView::tasks() const
{
    if (_on)
        return allProjectsTasks();
    if (_pages.pages().size() < 2)
        return _tasks.items();
    const QString text = _pages.text();
    const bool sameList = _scopedCache && _scopedCacheVersion == _tasks.version();
    if (sameList && sameText(_scopedCacheText, text))
        return *_scopedCache;
    // With matches in rows 1 and 3, typing in a line that is no task gives 1 and 3 again, and the
    // old list stays.
    QList<qsizetype> rows = scopedRows(_tasks.items());
    // A keystroke that leaves every task's line standing keeps the list handed
    // out before: the views tell a changed list by its identity, and each one
    // of them would otherwise redraw the same tasks in the keystroke's turn.
    if (!sameList || rows != _scopedCacheRows) {
        _scopedCache = pick(_tasks.items(), rows);
        _scopedCacheRows = std::move(rows);
    }
    _scopedCacheVersion = _tasks.version();
    _scopedCacheText = text;
    return *_scopedCache;
}

// Matches by trimmed line, not by page: a line that stands on two pages brings its tasks to both.
QList<qsizetype> AllProjectsView::scopedRows(const QList<TaskItem> &tasks) const
{
    if (_pages.currentIsBlank())
        return {};
    const QSet<QString> lines = _pages.currentLines();
    QList<qsizetype> rows;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (lines.contains(tasks.at(i).rawText.trimmed()))
            rows.append(i);
    }
    return rows;
}

QList<TaskItem> AllProjectsView::pick(const QList<TaskItem> &tasks, const QList<qsizetype> &rows)
{
    QList<TaskItem> picked;
    picked.reserve(rows.size());
    for (const qsizetype i : rows)
        picked.append(tasks.at(i));
    return picked;
}

QList<TaskItem> AllProjectsView::scopeToCurrentPage(const QList<TaskItem> &tasks) const
{
    if (_pages.pages().size() < 2)
        return tasks;
    return pick(tasks, scopedRows(tasks));
}

QList<TaskItem> AllProjectsView::parsedTasksOf(const MemoPage &page) const
{
    // Other pages are parsed again only when their text or the date changed.
    const QDate today = Clock::now().date();
    auto it = _parses.find(page.id);
    if (it != _parses.end() && it->day == today && it->text == page.text)
        return it->tasks;
    if (_timings.parsesOffThread(page.text)) {
        // Until the worker's reading lands, the page's last reading stands in.
        parseInBackground(page);
        // The iterator is still good here: parseInBackground() leaves _parses alone, and the
        // result is stored later from the event loop.
        return it != _parses.end() ? it->tasks : QList<TaskItem>{};
    }
    QList<TaskItem> parsed;
    try {
        parsed = _parser.parseNotes(page.text);
    } catch (const std::exception &e) {
        zlog("Zarvo", QStringLiteral("Parsing page ") + page.id + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
    // A failed parse is stored too, as an empty list, so the same text is not tried again until it
    // or the day changes.
    _parses.insert(page.id, ParsedPage{page.text, today, parsed});
    return parsed;
}

// Keeps the newest text wanted for each page. If A is being read and B comes in, the entry becomes
// B; A's result then finds B there and is thrown away. A second request for B starts nothing.
void AllProjectsView::parseInBackground(const MemoPage &page) const
{
    const auto running = _backgroundParses.constFind(page.id);
    if (running != _backgroundParses.cend() && *running == page.text)
        return;
    _backgroundParses.insert(page.id, page.text);
    // One moment serves both the worker and the stored day, so a reading that runs past midnight
    // still counts for the day it was made for.
    const QDateTime now = Clock::now();
    const QString id = page.id;
    const QString text = page.text;
    const quint64 epoch = _backgroundEpoch;
    auto promise = std::make_shared<QPromise<QList<TaskItem>>>();
    auto *watcher = new QFutureWatcher<QList<TaskItem>>(const_cast<AllProjectsView *>(this));
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, text, now, epoch] {
        watcher->deleteLater();
        if (epoch != _backgroundEpoch || _backgroundParses.value(id) != text)
            return; // the account's data was cleared, or the page changed again
        _backgroundParses.remove(id);
        const QFuture<QList<TaskItem>> future = watcher->future();
        QList<TaskItem> tasks;
        if (future.resultCount() > 0)
            tasks = future.result();
        else
            zlog("Zarvo", QStringLiteral("Parsing page ") + id + QStringLiteral(" failed"));
        _parses.insert(id, ParsedPage{text, now.date(), tasks});
        _allCache.reset();
        if (_changed)
            _changed();
    });
    watcher->setFuture(promise->future());
    promise->start();
    // The worker holds copies and a parser of its own, so it may outlive the view. An exception
    // leaves the future without a result, which the handler above logs and stores as an empty
    // list; finish() follows either way.
    QThreadPool::globalInstance()->start([promise, text, now] {
        try {
            promise->addResult(AiParserService().parseNotesAt(text, now));
        } catch (...) {
        }
        promise->finish();
        releaseFreedMemorySoon();
    });
}

QList<TaskItem> AllProjectsView::allProjectsTasks() const
{
    const QList<MemoPage> &pages = _pages.pages();
    if (pages.isEmpty())
        return _tasks.items();
    const int current = _pages.shownIndex();
    const QDate today = Clock::now().date();
    if (_allCache && _allCacheVersion == _tasks.version() && _allCacheCurrent == current && _allCacheDay == today
        && _allCacheTexts.size() == pages.size()) {
        bool same = true;
        // The edits are compared as well, because they change a page's tasks without changing its
        // text.
        for (qsizetype i = 0; same && i < pages.size(); ++i) {
            const PageTextKey &key = _allCacheTexts[i];
            same = key.id == pages[i].id && sameText(key.text, pages[i].text) && key.edits == pages[i].taskEdits;
        }
        if (same)
            return *_allCache;
    }
    QList<TaskItem> all;
    _allCacheTexts.clear();
    _allCacheTexts.reserve(pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        const MemoPage &page = pages[i];
        if (i == current)
            all.append(_tasks.items());
        else // the user's edits stand over every page's tasks, not only the open one's
            all.append(TaskEdits::apply(parsedTasksOf(page), page.taskEdits, page.text));
        _allCacheTexts.append(PageTextKey{page.id, page.text, page.taskEdits});
    }
    _allCache = all;
    _allCacheVersion = _tasks.version();
    _allCacheCurrent = current;
    _allCacheDay = today;
    return all;
}

void AllProjectsView::forgetPage(const QString &id)
{
    _parses.remove(id);
}

void AllProjectsView::forgetParses()
{
    _parses.clear();
}

// Clearing the hash is not enough: the same page and text could be asked for again, and the old
// worker's result would then pass the text check. The new epoch keeps it out.
void AllProjectsView::clearAccount()
{
    _parses.clear();
    _backgroundParses.clear();
    ++_backgroundEpoch;
}

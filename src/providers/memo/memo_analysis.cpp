#include "providers/memo/memo_analysis.h"

#include "platform/memory_release.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/home/home_widget_controller.h"
#include "providers/memo/completion_memory.h"
#include "providers/memo/derived_task_list.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_pages.h"
#include "providers/memo/memo_text.h"
#include "providers/memo/memo_timings.h"
#include "providers/memo/task_edits.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/alarm_service.h"
#include "services/learning/learning_engine_service.h"
#include "utils/clock.h"
#include "utils/idle_slices.h"
#include "utils/log.h"
#include "utils/thread_pool_task.h"

#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>

MemoAnalysis::MemoAnalysis(ZarvoProvider &provider, MemoPages &pages, DerivedTaskList &tasks, TaskEdits &edits,
                           CompletionMemory &completions, const MemoTimings &timings, QObject *parent)
    : QObject(parent)
    , _provider(provider)
    , _pages(pages)
    , _tasks(tasks)
    , _edits(edits)
    , _completions(completions)
    , _timings(timings)
{
    _debounce = new QTimer(this);
    _debounce->setSingleShot(true);
    connect(_debounce, &QTimer::timeout, this, &MemoAnalysis::onDebounce);
    _holdFallback = new QTimer(this);
    _holdFallback->setSingleShot(true);
    connect(_holdFallback, &QTimer::timeout, this, &MemoAnalysis::releasePrimed);
}

MemoAnalysis::~MemoAnalysis() = default;

void MemoAnalysis::onDebounce()
{
    const auto action = std::exchange(_debounceAction, DebounceAction::none);
    if (action == DebounceAction::editPause) {
        if (!_pages.currentIsBlank()) {
            trigger();
        } else {
            clearTaskList();
            _provider.notifyListeners();
        }
    } else if (action == DebounceAction::analyse) {
        analyse();
    }
}

namespace {
// A list this many tasks shorter than the last one (a big paste taken out)
// leaves megabytes freed but resident in the heaps: they are handed back.
constexpr qsizetype kReleaseAfterDroppedTasks = 1000;

// A page whose buffer keeps this many characters of room beyond twice its
// text (a big paste taken out) is made to size again.
constexpr qsizetype kPageSlackChars = 32 * 1024;

// Blank without copying the page: the first character that is not white
// space decides.
bool isBlankText(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}
} // namespace

void MemoAnalysis::updateMemo(const QString &text)
{
    _provider.recordUserInteraction();
    MemoPage *page = _pages.current();
    if (!page)
        return;
    if (page->text != text) {
        page->text = text;
        page->touch();
        _pages.markDirty(page->id);
    }
    _countedText = page->text;
    afterTyping(MemoText::lineCount(text), isBlankText(text));
}

bool MemoAnalysis::applyEdit(qsizetype position, qsizetype removed, const QString &added)
{
    MemoPage *page = _pages.current();
    if (!page || position < 0 || removed < 0 || position > page->text.size()
        || removed > page->text.size() - position)
        return false;
    _provider.recordUserInteraction();
    // The count the page had before this change: the one kept, unless the
    // page's text was changed elsewhere since it was counted.
    const int before = isSameText(_countedText, page->text) ? _lineCount : MemoText::lineCount(page->text);
    // Let go of the counted text first: the page's buffer then has one
    // holder and changes in place.
    _countedText = QString();
    const QStringView gone = QStringView(page->text).mid(position, removed);
    const int lines = before - int(gone.count(QLatin1Char('\n'))) + int(added.count(QLatin1Char('\n')));
    if (gone != added) {
        // In place: the page's buffer is this text's only holder while
        // the user types, so nothing of the rest of the page is copied.
        page->text.replace(position, removed, added);
        if (page->text.capacity() > 2 * page->text.size() + kPageSlackChars)
            page->text.squeeze();
        page->touch();
        _pages.markDirty(page->id);
    }
    _countedText = page->text;
    // Only a line that grew in makes the blank test read the page.
    afterTyping(lines, lines > _lineCount && isBlankText(page->text));
    return true;
}

void MemoAnalysis::afterTyping(int lines, bool pageBlank)
{
    _pages.requestSave();
    _provider._pushToCloud();

    const bool grew = lines > _lineCount;
    _lineCount = lines;
    if (grew && !pageBlank) {
        cancelDebounce();
        trigger();
    } else {
        startDebounce(_timings.editPauseMs, DebounceAction::editPause);
    }
}

void MemoAnalysis::setLineCountFromCurrentPage()
{
    _countedText = _pages.text();
    _lineCount = MemoText::lineCount(_countedText);
}

void MemoAnalysis::clearTaskList()
{
    _tasks.replace({});
    ++_generation;
    // The reminders follow the task list: an analysis sets them again for
    // its tasks, and a page cleared has none, so a deleted line does not
    // ring later.
    _provider.alarms().scheduleAllAlarms(_tasks.items());
}

void MemoAnalysis::cancelDebounce()
{
    _debounce->stop();
    _debounceAction = DebounceAction::none;
}

void MemoAnalysis::startDebounce(int ms, DebounceAction action)
{
    _debounce->stop();
    _debounceAction = action;
    _debounce->start(std::max(0, ms));
}

void MemoAnalysis::trigger()
{
    const QDateTime now = Clock::now();
    if (!_lastAnalysisAt || _lastAnalysisAt->msecsTo(now) >= _timings.analysisGapMs) {
        analyse();
        return;
    }
    const qint64 passed = _lastAnalysisAt->msecsTo(now);
    startDebounce(int(_timings.analysisGapMs - passed), DebounceAction::analyse);
}

QCoro::Task<> MemoAnalysis::analyse()
{
    if (_pages.currentIsBlank()) {
        clearTaskList();
        _provider.notifyListeners();
        co_return;
    }
    QPointer<MemoAnalysis> self(this);
    const quint64 generation = ++_generation;
    const QString pageId = _pages.current()->id;
    ++_running;
    _isAnalyzing = true;
    _provider.notifyListeners();
    _lastAnalysisAt = Clock::now();
    _completions.load();
    const QList<TaskItem> previous = _tasks.items();

    QList<TaskItem> result;
    WorkerReading done;
    bool fallback = false;
    QString failure;
    if (_aiAnalyzer) {
        try {
            result = co_await _aiAnalyzer(_pages.text());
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
        QList<TaskItem> parsed = co_await readLocally(_pages.text(), false, &done);
        if (!self)
            co_return;
        result = std::move(parsed);
    }
    --_running;

    // An answer for a page that is no longer current, or older than an
    // analysis started since, would overwrite a newer list: drop it.
    if (isSuperseded(generation, pageId)) {
        zlog("Zarvo", QStringLiteral("Dropped a superseded analysis result"));
        if (_running == 0 && !_followUpPending && _isAnalyzing) {
            _isAnalyzing = false;
            _provider.notifyListeners();
        }
        co_return;
    }

    // Any list that landed before this one has its new tasks counted first.
    flushFreshTasks();
    bool edited = false;
    result = settle(previous, std::move(result), &done, &edited);
    // The page's text held no longer: a key typed next changes it in place.
    done = WorkerReading();
    // A list the worker put in order stays in order through settling unless
    // the user's edits (a priority, a date) were laid over it.
    if (!done.ordered || edited)
        DerivedTaskList::sort(result);
    _tasks.replace(result);
    const QList<TaskItem> tasks = _tasks.items();
    if (previous.size() - tasks.size() >= kReleaseAfterDroppedTasks)
        _releaseAfterFollowUp = true;

    // The board shows the new list in the next turn, and what follows from
    // it runs in turns of the event loop of their own, so that input is
    // answered between them (together they held a pasted page's 10,000
    // tasks for 400 ms; the board's regrouping of 10,000 tasks alone is most
    // of a frame, and in the turn that landed the list the two made 12 to
    // 20 ms). The analysis counts as running until they have run.
    _followUpPending = true;
    const quint64 ticket = ++_followUpTicket;
    _isAnalyzing = true;
    _fresh = PendingFresh{++_freshTicket, previous, tasks};
    if (tasks.size() >= _timings.offThreadNewLinesTasks) {
        // Telling a long list's new tasks from the last list's reads every
        // line of both (a millisecond or more at 20,000): a worker does it,
        // and they are counted, and the few marked to flash, before the
        // board is told of the list. Until then the list is already the
        // page's: a newer one, the account going or the app closing counts
        // them at once, on this thread.
        const quint64 freshTicket = _fresh->ticket;
        std::function<FreshLines()> find = [previous, tasks] {
            FreshLines found;
            found.rows = newLines(previous, tasks, found.lines);
            return found;
        };
        std::optional<FreshLines> found;
        try {
            found = co_await onThreadPool(std::move(find));
        } catch (const std::exception &e) {
            zlog("Zarvo", QStringLiteral("Telling new tasks apart failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self || !_fresh || _fresh->ticket != freshTicket)
            co_return;
        if (found)
            applyFreshTasks(std::move(*found));
        else
            flushFreshTasks();
        if (ticket != _followUpTicket)
            co_return;
    } else {
        flushFreshTasks();
    }
    QTimer::singleShot(0, this, [this, ticket] {
        _provider.notifyListeners();
        QTimer::singleShot(0, this, [this, ticket] { runFollowUp(ticket, 0); });
    });
}

void MemoAnalysis::flushFreshTasks()
{
    if (!_fresh)
        return;
    FreshLines found;
    found.rows = newLines(_fresh->previous, _fresh->tasks, found.lines);
    applyFreshTasks(std::move(found));
}

void MemoAnalysis::applyFreshTasks(FreshLines found)
{
    const PendingFresh fresh = std::move(*_fresh);
    _fresh.reset();
    const QList<TaskItem> &tasks = fresh.tasks;
    // The new tasks are copied once into a list made to size, or not at all
    // when every task is new (a pasted page brings thousands).
    if (found.rows.size() == tasks.size()) {
        _provider.learning().recordTodosCreated(tasks);
    } else if (!found.rows.isEmpty()) {
        QList<TaskItem> freshTasks;
        freshTasks.reserve(found.rows.size());
        for (const qsizetype i : std::as_const(found.rows))
            freshTasks.append(tasks.at(i));
        _provider.learning().recordTodosCreated(freshTasks);
    }
    if (!fresh.previous.isEmpty() && found.lines.size() >= 1 && found.lines.size() <= 3) {
        for (const QString &key : std::as_const(found.lines))
            _flashKeys.insert(key);
    }
}

void MemoAnalysis::runFollowUp(quint64 ticket, int step)
{
    // A newer list has landed since: it runs the same steps for itself.
    if (ticket != _followUpTicket)
        return;
    // One step a turn, also beside the board's slices of the same list: steps
    // that fell due together held a key behind all of them.
    if (!IdleSlices::claim()) {
        QTimer::singleShot(0, this, [this, ticket, step] { runFollowUp(ticket, step); });
        return;
    }
    switch (step) {
    case 0:
        _provider.homeWidget()._updateHomeWidgetSummary();
        break;
    case 1:
        _provider._checkExpiredTasks();
        break;
    case 2: {
        // Comparing a long page's list with the last one for its reminders
        // takes several milliseconds: it runs in turns of its own, and the
        // steps after it follow once the reminders are set.
        QPointer<MemoAnalysis> self(this);
        _provider.alarms().scheduleAllAlarmsInTurns(_tasks.items(), [self, ticket] {
            if (self)
                self->runFollowUp(ticket, 3);
        });
        return;
    }
    case 3:
        _provider._pushToCloud();
        _provider.calendar()._autoSyncToGoogle();
        break;
    case 4:
        _provider.enrichment()._enrichTasksIfNeeded();
        break;
    default:
        _followUpPending = false;
        _isAnalyzing = _running > 0;
        _provider.notifyListeners();
        if (std::exchange(_releaseAfterFollowUp, false))
            releaseFreedMemorySoon();
        return;
    }
    QTimer::singleShot(0, this, [this, ticket, step] { runFollowUp(ticket, step + 1); });
}

QCoro::Task<QList<TaskItem>> MemoAnalysis::readLocally(QString text, bool offThread, WorkerReading *done) const
{
    if (!offThread && !_timings.parsesOffThread(text))
        co_return _parser.parseNotes(text);
    // The parser is stateless and its tables are built once, thread-safely;
    // the clock is read here, where tests set it.
    const QDateTime now = Clock::now();
    // Bound to a local first: g++ 12 destroys a temporary callable in a
    // co_await expression twice, and this one holds the page's text.
    // The memory's texts as they stand now: the analysis filters again
    // should they change before the reading lands.
    const bool settles = done != nullptr;
    WorkerReading reading;
    if (settles) {
        reading.completedTexts = _completions.texts();
        reading.text = text;
        reading.edits = _edits.current();
    }
    // Handed back behind a pointer: the future keeps a copy of what the
    // work returns, and a list still shared with it is copied whole by the
    // first task an edit changes (3 ms at 20,000 tasks).
    std::function<std::shared_ptr<WorkerReading>()> parse = [text = std::move(text), now, settles,
                                                             reading]() mutable {
        QList<TaskItem> parsed = AiParserService().parseNotesAt(text, now);
        if (settles) {
            // Here, where reading every task costs the window nothing: the
            // board's order, the completed tasks dropped, the page's edits
            // fitted to its lines and the tasks they go to found
            // (normalising every line of a 20,000-line page for those took
            // from milliseconds to tens of them).
            DerivedTaskList::sort(parsed);
            parsed = CompletionMemory::filterBy(parsed, reading.completedTexts);
            reading.fitted = TaskEdits::reconciled(reading.edits, text);
            reading.matches = TaskEdits::matches(parsed, reading.fitted ? *reading.fitted : reading.edits, text);
            reading.ordered = reading.filtered = reading.matched = true;
        }
        // What the reading made and dropped stays in this worker's heap.
        releaseFreedMemorySoon();
        reading.tasks = std::move(parsed);
        return std::make_shared<WorkerReading>(std::move(reading));
    };
    QList<TaskItem> parsed;
    try {
        const std::shared_ptr<WorkerReading> read = co_await onThreadPool(std::move(parse));
        parsed = std::exchange(read->tasks, {});
        if (done)
            *done = std::move(*read);
    } catch (const std::exception &e) {
        zlog("Zarvo", QStringLiteral("Local parser failed: ") + QString::fromUtf8(e.what()));
    }
    co_return parsed;
}

QList<qsizetype> MemoAnalysis::newLines(const QList<TaskItem> &previous, const QList<TaskItem> &tasks,
                                       QStringList &lines)
{
    // Both lists are sorted the same way and an analysis mostly repeats the
    // one before: the tasks at the head and the tail that match the last
    // list's one for one are known without being looked up, and only the
    // run between them is read.
    const qsizetype oldSize = previous.size();
    const qsizetype newSize = tasks.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && previous.at(head).rawText == tasks.at(head).rawText)
        ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head
           && previous.at(oldSize - 1 - tail).rawText == tasks.at(newSize - 1 - tail).rawText)
        ++tail;
    QSet<QString> known;
    for (qsizetype j = head; j < oldSize - tail; ++j)
        known.insert(previous.at(j).rawText.trimmed());
    QList<qsizetype> rows;
    for (qsizetype i = head; i < newSize - tail; ++i) {
        QString key = tasks.at(i).rawText.trimmed();
        if (!known.contains(key)) {
            lines.append(std::move(key));
            rows.append(i);
        }
    }
    // A line new to the changed run may still stand at the head or the tail
    // (written twice): a few are looked for there, many through one set.
    const auto standsAround = [&](qsizetype j) { return j < head || j >= oldSize - tail; };
    const bool many = rows.size() > 8;
    if (many && head + tail > 0) {
        known.clear();
        for (qsizetype j = 0; j < oldSize; ++j) {
            if (standsAround(j))
                known.insert(previous.at(j).rawText.trimmed());
        }
    }
    for (qsizetype r = rows.size() - 1; r >= 0 && head + tail > 0; --r) {
        const QString &key = lines.at(r);
        bool found = false;
        if (many) {
            found = known.contains(key);
        } else {
            for (qsizetype j = 0; j < oldSize && !found; ++j)
                found = standsAround(j) && QStringView(previous.at(j).rawText).trimmed() == key;
        }
        if (found) {
            lines.removeAt(r);
            rows.removeAt(r);
        }
    }
    return rows;
}

bool MemoAnalysis::isSuperseded(quint64 generation, const QString &pageId) const
{
    const MemoPage *page = _pages.current();
    return generation != _generation || !page || page->id != pageId;
}

QList<TaskItem> MemoAnalysis::carryOverRecentEnrichment(const QList<TaskItem> &previous, QList<TaskItem> fresh) const
{
    return _provider.enrichment()._carryOverRecentEnrichment(std::move(fresh), previous);
}

void MemoAnalysis::prime()
{
    if (_pages.currentIsBlank()) {
        if (!_tasks.items().isEmpty())
            _tasks.replace({});
        return;
    }
    const QString text = _pages.text();
    // A reading held for the first frame is read on a worker whatever the
    // page's length: nothing needs it before that frame, and the main thread
    // builds the screen meanwhile.
    if (_holdPrimed || _timings.parsesOffThread(text)) {
        primeOffThread(text);
        return;
    }
    try {
        applyPrimed(_parser.parseNotes(text));
    } catch (const std::exception &e) {
        zlog("Init", QStringLiteral("Local task priming failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> MemoAnalysis::primeOffThread(QString text)
{
    QPointer<MemoAnalysis> self(this);
    const quint64 generation = _generation;
    const QString pageId = _pages.current() ? _pages.current()->id : QString();
    ++_primesInFlight;
    QList<TaskItem> parsed = co_await readLocally(text, true);
    if (!self)
        co_return;
    --_primesInFlight;
    // An analysis started meanwhile, or another page is shown: its list
    // wins. A reading held for the first frame lands although a key changed
    // the page since, as it did when start-up read the page on this thread:
    // the analysis the change asks for replaces it.
    if (isSuperseded(generation, pageId) || (!_holdPrimed && _pages.text() != text))
        co_return;
    if (!applyPrimed(std::move(parsed), true))
        _provider.notifyListeners();
}

void MemoAnalysis::holdPrimed()
{
    _holdPrimed = true;
}

bool MemoAnalysis::releasePrimed()
{
    _holdPrimed = false;
    _holdFallback->stop();
    if (!_held)
        return false;
    HeldPrimed held = std::move(*_held);
    _held.reset();
    // Another list reached the board meanwhile (an analysis, the cloud's
    // tasks, a cleared page), or another page is shown: it stays.
    const MemoPage *page = _pages.current();
    const bool landed = held.tasksVersion == _tasks.version() && page && page->id == held.pageId;
    if (landed) {
        _tasks.replace(held.tasks);
        _provider.notifyListeners();
    }
    const quint64 ticket = ++_releaseTicket;
    QTimer::singleShot(0, this, [this, ticket, tasks = std::move(held.tasks), revision = held.alarmRevision,
                                 heldAt = held.heldAtMs, landed]() mutable {
        armReleased(ticket, std::move(tasks), revision, heldAt, landed);
    });
    return landed;
}

void MemoAnalysis::armReleased(quint64 ticket, QList<TaskItem> tasks, quint64 alarmRevision, qint64 heldAtMs,
                               bool landed)
{
    if (ticket != _releaseTicket)
        return;
    AlarmService &alarms = _provider.alarms();
    // As if armed when it was read: what came due since rings now rather
    // than counting as past. A list whose reminders were set since (an
    // analysis, a cleared page) is not armed over them.
    if (alarms.scheduleRevision() == alarmRevision)
        alarms.scheduleAllAlarms(tasks, heldAtMs);
    if (!landed)
        return;
    QTimer::singleShot(0, this, [this, ticket] {
        if (ticket == _releaseTicket)
            _provider.homeWidget()._updateHomeWidgetSummary();
    });
}

bool MemoAnalysis::applyPrimed(QList<TaskItem> parsed, bool offThread)
{
    parsed = settle(_tasks.items(), std::move(parsed));
    // A priority the user set may move a task.
    DerivedTaskList::sort(parsed);
    if (_holdPrimed || offThread) {
        // Reminders due before the list lands ring on time; the rest are
        // armed once it has.
        const qint64 nowMs = Clock::nowMs();
        AlarmService &alarms = _provider.alarms();
        alarms.scheduleAlarmsDueBefore(parsed, nowMs + _timings.primedSoonAlarmsMs);
        const MemoPage *page = _pages.current();
        _held = HeldPrimed{std::move(parsed), _tasks.version(), page ? page->id : QString(),
                           alarms.scheduleRevision(), nowMs};
        if (_holdPrimed)
            _holdFallback->start(std::max(0, _timings.primedHoldMaxMs));
        zlog("Init", QStringLiteral("Primed ") + QString::number(_held->tasks.size())
                         + QStringLiteral(" tasks from local memo parser"));
        // A long page read after the first frame lands now, and the rest of
        // its reminders and the home widget in the turns after: the turn it
        // lands in is the board's (10,000 reminders took 6-11 ms of it).
        return !_holdPrimed && releasePrimed();
    }
    _tasks.replace(parsed);
    _provider.alarms().scheduleAllAlarms(_tasks.items());
    _provider.homeWidget()._updateHomeWidgetSummary();
    zlog("Init", QStringLiteral("Primed ") + QString::number(_tasks.items().size())
                     + QStringLiteral(" tasks from local memo parser"));
    return false;
}

QList<TaskItem> MemoAnalysis::settle(const QList<TaskItem> &previous, QList<TaskItem> fresh,
                                     const WorkerReading *done, bool *edited)
{
    // The worker's fitting of the edits and its finds stand while the page
    // holds the very text and edits it read (a key typed or an edit made
    // since gives either another buffer).
    const MemoPage *page = _pages.current();
    const bool found = done && done->matched && page && isSameText(page->text, done->text)
                       && page->taskEdits.isSharedWith(done->edits);
    QList<TaskItem> settled;
    if (found) {
        if (done->fitted) {
            _edits.adopt(*done->fitted);
            _pages.requestSave();
            _pages.markDirty(page->id);
        }
        // The enrichment carried over changes neither a task's line nor its
        // position: the edits go where the worker found them.
        settled = TaskEdits::applyMatches(carryOverRecentEnrichment(previous, std::move(fresh)), _edits.current(),
                                          done->matches);
        if (edited)
            *edited = !done->matches.isEmpty();
    } else {
        if (_edits.reconcile()) {
            _pages.requestSave();
            if (const MemoPage *current = _pages.current())
                _pages.markDirty(current->id);
        }
        settled = _edits.apply(carryOverRecentEnrichment(previous, std::move(fresh)));
        if (edited)
            *edited = !_edits.current().isEmpty();
    }
    // Neither the enrichment carried over nor the user's edits change a
    // task's line or its completion, which alone decide the filter: a list
    // the worker filtered by the very texts the memory still holds (a text
    // added or forgotten since gives the memory another buffer) is final.
    const QStringList &texts = _completions.texts();
    if (done && done->filtered && texts.size() == done->completedTexts.size()
        && texts.isSharedWith(done->completedTexts))
        return settled;
    return _completions.filter(settled);
}

bool MemoAnalysis::isFlashPending(const QString &rawText) const
{
    return _flashKeys.contains(rawText.trimmed());
}

void MemoAnalysis::consumeFlash(const QString &rawText)
{
    _flashKeys.remove(rawText.trimmed());
}

void MemoAnalysis::clearAccount()
{
    // The last list's new tasks belong to the account that goes.
    flushFreshTasks();
    _held.reset();
    ++_releaseTicket;
    _tasks.replace({});
    ++_generation;
    // What would follow the last analysis belongs to the data cleared.
    ++_followUpTicket;
    _followUpPending = false;
    _isAnalyzing = _running > 0;
    _lineCount = 0;
    _countedText = QString();
    _flashKeys.clear();
    cancelDebounce();
}

void MemoAnalysis::dispose()
{
    flushFreshTasks();
    _held.reset();
    _holdFallback->stop();
    ++_releaseTicket;
    ++_followUpTicket;
    _followUpPending = false;
    cancelDebounce();
}

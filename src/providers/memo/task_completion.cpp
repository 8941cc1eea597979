/*
 * Moves a task from the board to today's completions and back. complete() takes the task's line
 * out of the current page, stores a record of it and starts the undo timer; undoLast() and
 * reopen() both end in restore(), which rebuilds line and task from that record. Lookups and
 * changes of the list go through today(), which reloads it when the account key or the date
 * differs. One completion at a time waits to be told to the learning profile: commitLearning()
 * reports it, and a restore before that drops it.
 */
#include "providers/memo/task_completion.h"

#include "providers/home/home_widget_controller.h"
#include "providers/memo/completion_memory.h"
#include "providers/memo/derived_task_list.h"
#include "providers/memo/memo_analysis.h"
#include "providers/memo/memo_pages.h"
#include "providers/memo/memo_text.h"
#include "providers/memo/memo_timings.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/alarm_service.h"
#include "services/core/preference_store.h"
#include "services/learning/learning_engine_service.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>

namespace {

// Per account: today's completions, so that the count and the way back
// outlive a restart on the same day.
const char kCompletedTodayKey[] = "zarvo_completed_today";
// storeToday() drops the oldest records beyond this: after the 501st completion the first can't be
// reopened and todayCount() stays at 500.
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

// Only a task with a non-empty id is required, since records are found by that id. The rest falls
// back to defaults: without a stored line, restore() puts none back, and a missing time reads as
// invalid.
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

TaskCompletion::TaskCompletion(ZarvoProvider &provider, AccountStore store, MemoPages &pages, DerivedTaskList &tasks,
                               CompletionMemory &memory, MemoAnalysis &analysis, const MemoTimings &timings,
                               QObject *parent)
    : QObject(parent)
    , _provider(provider)
    , _store(std::move(store))
    , _pages(pages)
    , _tasks(tasks)
    , _memory(memory)
    , _analysis(analysis)
    , _timings(timings)
{
    _undoTimer = new QTimer(this);
    _undoTimer->setSingleShot(true);
    // Ends the offer, not the record: the task stays in today's list, so reopen() still works. The
    // id goes before the listeners are told, so they find nothing left to undo.
    connect(_undoTimer, &QTimer::timeout, this, [this] {
        _undoableId.clear();
        commitLearning();
        _provider.notifyListeners();
    });
}

TaskCompletion::~TaskCompletion() = default;

// Each pass runs only while the stricter ones before it found nothing. The index returned counts
// the lines as they were before the removal, which is what restore() needs to insert the line
// again.
int TaskCompletion::removeLine(int lineIndex, const QString &rawText)
{
    MemoPage *page = _pages.current();
    if (!page)
        return -1;
    const QString t = rawText.trimmed();
    const QString n = MemoText::normalized(rawText);
    QStringList lines = page->text.split(QLatin1Char('\n'));
    int target = -1;
    QString how;

    if (lineIndex >= 0 && lineIndex < lines.size() && MemoText::textsMatch(lines[lineIndex].trimmed(), t)) {
        target = lineIndex;
        how = QStringLiteral("📝 Line removed by index ") + QString::number(lineIndex);
    }
    // The task's own line, when it moved, comes before any line that merely
    // contains its text, so that completing never removes a different line.
    if (target < 0 && !t.isEmpty()) {
        // Empty text is kept out of this pass because it would equal the first blank line.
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
            if (MemoText::textsMatch(lines[i].trimmed(), t)) {
                target = i;
                how = QStringLiteral("📝 Line removed by exact match at line ") + QString::number(i);
                break;
            }
        }
    }
    if (target < 0) {
        for (int i = 0; i < lines.size(); ++i) {
            if (MemoText::textsMatch(MemoText::normalized(lines[i]), n)) {
                target = i;
                how = QStringLiteral("📝 Line removed by normalized match at line ") + QString::number(i);
                break;
            }
        }
    }
    if (target < 0) {
        const QSet<QString> w = MemoText::wordsOf(n);
        if (!w.isEmpty()) {
            double bestScore = -1;
            int best = -1;
            for (int i = 0; i < lines.size(); ++i) {
                if (MemoText::isBlank(lines[i]))
                    continue;
                const QSet<QString> l = MemoText::wordsOf(MemoText::normalized(lines[i]));
                if (l.isEmpty())
                    continue;
                // The share of the task's words that the line has, so extra words on the line cost
                // nothing. With four task words, three shared give 0.75 and pass the limit below,
                // two give 0.5 and fail. Of equal scores the first line wins.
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
    // The page stays untouched, and complete() still records the task, with lineIndex -1 and an
    // empty line.
    if (target < 0) {
        zlog("TaskComplete", QStringLiteral("⚠️ Could not find line to remove in memo for: \"") + t + QLatin1Char('"'));
        zlog("TaskComplete", QStringLiteral("⚠️ Could not find or mark line in memo, but task is registered as completed"));
        return -1;
    }
    lines.removeAt(target);
    zlog("TaskComplete", how);
    page->text = lines.join(QLatin1Char('\n'));
    _pages.requestSave();
    return target;
}

void TaskCompletion::complete(const QString &id)
{
    const qsizetype index = _tasks.indexOf(id);
    if (index < 0)
        return;
    const TaskItem task = _tasks.items().at(index);
    _provider.alarms().cancelAlarm(task.id);
    _analysis.cancelDebounce();
    CompletedTask done;
    done.remembered = _memory.add(task.rawText);
    zlog("TaskComplete", QStringLiteral("✅ Marked as completed: ") + MemoText::quoted50(task.rawText));
    // The learning profile hears of it once the undo notice has gone: a
    // completion taken back never happened as far as it is concerned.
    commitLearning();
    // The call above has emptied this single slot. Without it, a second completion within the undo
    // time would overwrite the first before the profile heard of it.
    _learningPending = task;
    // Kept for two uses: the removed line is read from it, since the page no longer has it, and
    // comparing it with the page shows whether anything was removed.
    const QString before = _pages.text();
    const int removedAt = removeLine(task.lineIndex, task.rawText);
    // What the undo needs: the line as it stood and where.
    done.task = task;
    done.task.isCompleted = true;
    done.completedAt = Clock::now();
    if (const MemoPage *page = _pages.current()) {
        done.pageId = page->id;
        if (removedAt >= 0) {
            done.lineIndex = removedAt;
            done.line = before.split(QLatin1Char('\n')).value(removedAt);
            // Copied now, because TaskEdits::reconcile() drops an edit, or moves it to a similar
            // line, once its own line is gone.
            done.userEdit = page->taskEdits.value(MemoText::normalized(done.line));
        }
    }
    QList<CompletedTask> &list = today();
    // An older record with the same id gives way, so the task counts once and stands last.
    list.removeIf([&](const CompletedTask &c) { return c.task.id == task.id; });
    list.append(done);
    storeToday();
    _undoableId = task.id;
    // Starting a running timer restarts it: the latest completion gets the full time, and the one
    // before it is no longer on offer.
    _undoTimer->start(_timings.undoCompletionMs);
    _tasks.removeId(id);
    if (_pages.text() != before)
        _pages.markCurrentRewritten();
    else
        _pages.bumpRevision();
    // The line counter keeps the count from before the removal: the next
    // line typed waits for the edit pause instead of analysing at once.
    _pages.requestSave();
    _provider._pushToCloudImmediate();
    _provider.notifyListeners();
}

// Const for its readers, yet it fills a mutable cache and returns a reference into it. Code that
// changes the list must call storeToday() afterwards, or the change is lost on the next load.
QList<CompletedTask> &TaskCompletion::today() const
{
    const QString key = _store.keyOf(kCompletedTodayKey);
    const QDate today = Clock::now().date();
    if (key == _todayKey && today == _todayDate)
        return _today;
    // Noted before the read, so that a missing, malformed or outdated value is cached as an empty
    // list instead of being parsed again on each call.
    _todayKey = key;
    _todayDate = today;
    _today.clear();
    PreferenceStore &prefs = _store.prefs();
    const std::optional<QString> text = prefs.getString(key);
    if (!text)
        return _today;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject()) {
        // The next storeToday() writes over this key, so the unreadable value is set aside first.
        prefs.setAsideValue(key, QStringLiteral("not a JSON object of completions"));
        return _today;
    }
    if (doc.object().value(QStringLiteral("date")).toString() != today.toString(Qt::ISODate))
        return _today; // another day's completions: the count starts again
    for (const QJsonValue &v : doc.object().value(QStringLiteral("items")).toArray()) {
        if (std::optional<CompletedTask> c = CompletedTask::fromJson(v.toObject()))
            _today.append(*c);
        else
            zlog("TaskComplete", QStringLiteral("Skipped an unreadable completion of today"));
    }
    return _today;
}

void TaskCompletion::storeToday()
{
    QList<CompletedTask> &list = today();
    while (list.size() > kMaxCompletedToday)
        list.removeFirst();
    QJsonArray items;
    for (const CompletedTask &c : std::as_const(list))
        items.append(c.toJson());
    // The cached date and key are used, not newly computed ones, so the list is saved under the
    // day and account it was loaded for. today() compares this date when it loads.
    const QJsonObject object{{QStringLiteral("date"), _todayDate.toString(Qt::ISODate)},
                             {QStringLiteral("items"), items}};
    _store.prefs().setString(_todayKey, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

std::optional<CompletedTask> TaskCompletion::undoable() const
{
    if (_undoableId.isEmpty() || !_undoTimer->isActive())
        return std::nullopt;
    // The record can be gone while the timer still runs: past midnight today() starts an empty
    // list, and nothing is offered.
    for (const CompletedTask &c : std::as_const(today())) {
        if (c.task.id == _undoableId)
            return c;
    }
    return std::nullopt;
}

void TaskCompletion::commitLearning()
{
    if (!_learningPending)
        return;
    // The slot is emptied before the calls below, so the task is reported once even if one of them
    // leads back here.
    const TaskItem task = *std::exchange(_learningPending, std::nullopt);
    _provider.learning().recordTodoCompleted(task);
    _provider._refreshPlaybookCache();
}

bool TaskCompletion::undoLast()
{
    // A copy, so the id handed to reopen() outlives the list entry that restore() removes.
    const std::optional<CompletedTask> c = undoable();
    return c && reopen(c->task.id);
}

QList<TaskItem> TaskCompletion::completedTasks() const
{
    QList<TaskItem> out;
    for (const CompletedTask &c : std::as_const(today()))
        out.append(c.task);
    return out;
}

int TaskCompletion::todayCount() const
{
    return int(today().size());
}

bool TaskCompletion::isCompletedToday(const QString &id) const
{
    const QList<CompletedTask> &list = today();
    return std::any_of(list.cbegin(), list.cend(), [&](const CompletedTask &c) { return c.task.id == id; });
}

// The undo timer plays no part here: any record still in today's list can be taken back, however
// long ago it was completed.
bool TaskCompletion::reopen(const QString &id)
{
    QList<CompletedTask> &list = today();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list[i].task.id == id)
            return restore(i);
    }
    return false;
}

// The index must be valid in today()'s list, as takeAt() doesn't accept any other. The record is
// taken out by value and the shorter list saved first; everything after works from the copy.
bool TaskCompletion::restore(qsizetype index)
{
    const CompletedTask c = today().takeAt(index);
    storeToday();
    // When a different completion is on offer, its undo time runs on.
    if (c.task.id == _undoableId) {
        _undoableId.clear();
        _undoTimer->stop();
    }
    // A completion still pending was never reported, so dropping it is enough. One already
    // reported stays with the learning profile.
    if (_learningPending && _learningPending->id == c.task.id)
        _learningPending.reset();
    // Only what this completion put into the memory leaves it: an older
    // completion of the same text stays remembered.
    if (c.remembered)
        _memory.forget(MemoText::normalized(c.task.rawText));

    // When the page is no longer found, the line goes to the current page rather than being lost.
    MemoPage *page = _pages.find(c.pageId);
    if (!page)
        page = _pages.current();
    const bool onCurrent = page && page == _pages.current();
    if (page && !c.line.isEmpty()) {
        // Splitting an empty text gives one empty line, so inserting "b" there would leave "b" and
        // a stray blank line after it. The line becomes the whole text instead.
        if (MemoText::isBlank(page->text)) {
            page->text = c.line;
        } else {
            QStringList lines = page->text.split(QLatin1Char('\n'));
            // Lines removed above it since make the old place past the end: it goes last then.
            const qsizetype at = std::clamp<qsizetype>(c.lineIndex, 0, lines.size());
            // The position may equal the number of lines, which appends: index 5 on a page of
            // three lines becomes 3. An index of -1 becomes 0, the top.
            lines.insert(at, c.line);
            page->text = lines.join(QLatin1Char('\n'));
        }
        if (!c.userEdit.isEmpty())
            page->taskEdits.insert(MemoText::normalized(c.line), c.userEdit);
        page->touch();
        _pages.markDirty(page->id);
        _pages.requestSave();
    }
    zlog("TaskComplete", QStringLiteral("↩️ Completion taken back: ") + MemoText::quoted50(c.task.rawText));
    // The board is changed only for the current page; a line returned to another page brings no
    // task back here. This also runs when no line was put back, so a task completed without one
    // still returns.
    if (onCurrent) {
        _pages.bumpRevision();
        _analysis.setLineCountFromCurrentPage();
        // Back on the board at once; the next analysis derives it again from its line.
        TaskItem back = c.task;
        back.isCompleted = false;
        QList<TaskItem> tasks = _tasks.items();
        tasks.append(back);
        DerivedTaskList::sort(tasks);
        _tasks.replace(std::move(tasks));
        // complete() cancelled this task's alarm, so the alarms are scheduled from the list that
        // holds it again.
        _provider.alarms().scheduleAllAlarms(_tasks.items());
    }
    _provider._pushToCloudImmediate();
    _provider.homeWidget()._updateHomeWidgetSummary();
    _provider.notifyListeners();
    return true;
}

void TaskCompletion::clearAccount()
{
    _today.clear();
    // Without this, the emptied cache would pass for today's list on the same account and day.
    // With the key gone, the next today() reads the store again.
    _todayKey.clear();
    // The undo offer ends here, so the pending completion is final and is reported rather than
    // dropped.
    commitLearning();
    _undoableId.clear();
    _undoTimer->stop();
}

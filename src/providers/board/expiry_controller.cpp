/*
 * Collects the open tasks whose deadline has passed and later removes those it is handed.
 * _checkExpiredTasks fills the pending list and records the page each task was listed from;
 * removeExpiredTasks uses that record to find tasks whose ids have changed since, then empties
 * both. Once the dialog is marked as shown, the check no longer refills the list.
 */
#include "providers/board/expiry_controller.h"

#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/alarm_service.h"

#include <algorithm>
#include <optional>

namespace {

QString currentPageId(const MemoController &memo)
{
    const MemoPage *page = memo.currentPage();
    return page ? page->id : QString();
}

} // namespace

ExpiryController::ExpiryController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
}

// A D-day of 0 is the deadline day itself and does not count; -1 does.
bool ExpiryController::isPastDue(const TaskItem &task)
{
    return !task.isCompleted && task.deadline && task.dDay && *task.dDay < 0;
}

void ExpiryController::_checkExpiredTasks()
{
    MemoController &memo = _provider.memo();
    memo._refreshDDays();
    QList<TaskItem> found;
    for (const TaskItem &task : memo.rawTasks()) {
        if (isPastDue(task))
            found.append(task);
    }
    // Finding nothing leaves an earlier pending list as it is.
    if (found.isEmpty() || _expiredDialogShown)
        return;
    const QString pageId = currentPageId(memo);
    for (const TaskItem &task : std::as_const(found))
        _listedPageOf.insert(task.id, pageId);
    _expiredTasks = found;
    _provider.notifyListeners();
}

void ExpiryController::markExpiredDialogShown()
{
    _expiredDialogShown = true;
}

void ExpiryController::clearForAccount()
{
    _expiredTasks.clear();
    _listedPageOf.clear();
}

void ExpiryController::removeExpiredTasks(const QStringList &ids)
{
    QList<TaskItem> listed;
    for (const QString &id : ids) {
        // Only the id is filled in, so without a raw text the search by text is skipped and just
        // the id can match.
        TaskItem task;
        task.id = id;
        listed.append(task);
    }
    removeExpiredTasks(listed);
}

void ExpiryController::removeExpiredTasks(const QList<TaskItem> &listed)
{
    MemoController &memo = _provider.memo();
    const QString pageId = currentPageId(memo);
    for (const TaskItem &wanted : listed) {
        _provider.alarms().cancelAlarm(wanted.id);
        // Fetched again for each task, because the round before may have replaced the list.
        const QList<TaskItem> &tasks = memo.rawTasks();
        auto it = std::find_if(tasks.cbegin(), tasks.cend(), [&](const TaskItem &t) { return t.id == wanted.id; });
        // The dialog may have been open across an analysis that gave the
        // tasks new ids; the line the user saw still carries the same text.
        const QString text = wanted.rawText.trimmed();
        if (it == tasks.cend() && !text.isEmpty() && _listedPageOf.value(wanted.id) == pageId) {
            it = std::find_if(tasks.cbegin(), tasks.cend(),
                              [&](const TaskItem &t) { return t.rawText.trimmed() == text; });
        }
        if (it == tasks.cend())
            continue;
        // A copy, because the iterator points into the list that the steps below replace.
        const TaskItem match = *it;
        _provider.alarms().cancelAlarm(match.id);
        memo._removeLineFromMemo(match.lineIndex, match.rawText);
        QList<TaskItem> rest = memo.rawTasks();
        rest.removeIf([&](const TaskItem &t) { return t.id == match.id; });
        memo.applySyncedTasks(std::move(rest));
    }
    _expiredTasks.clear();
    _listedPageOf.clear();
    _expiredDialogShown = true;
    memo._savePages();
    _provider._pushToCloud();
    _provider.notifyListeners();
}

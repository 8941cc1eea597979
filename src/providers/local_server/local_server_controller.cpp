/*
 * Connects the local server's callbacks to the memo controller, so requests from tools act on the
 * same tasks, pages and memo text as the app itself. _initLocalServer() installs the callbacks and
 * the allowed origins before it starts the server, so they are in place when requests arrive.
 * Callbacks that write change the memo state first; saving, cloud pushes and listener
 * notifications follow where the callback does them itself. Changed origins go to the service
 * first and then, if storage is attached, to the preferences.
 */
#include "providers/local_server/local_server_controller.h"

#include "providers/memo/memo_controller.h"
#include "services/core/storage_service.h"
#include "services/core/preference_store.h"
#include "services/local_server/local_server_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "providers/zarvo_provider.h"

#include <QJsonObject>

#include <algorithm>

namespace {

// Gives no value for a missing or non-numeric field, which callers take as "not supplied". Numbers
// are cut to an integer and held within 0..count-1: with count 5, 7.9 becomes 4 and -2 becomes 0.
// The count must be at least 1, or the clamp's bounds would cross.
std::optional<int> intField(const QJsonObject &body, const QString &key, int count)
{
    const QJsonValue value = body.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // The inner clamp must come first, because converting a double outside int's range is
    // undefined; 1e20 becomes 1e9 and then the last index.
    return std::clamp(int(std::clamp(value.toDouble(), -1e9, 1e9)), 0, count - 1);
}

// Line breaks count as blanks too, so text made of nothing else comes back empty.
QString withoutTrailingBlanks(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

LocalServerController::LocalServerController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _service(new LocalServerService(this))
{
}

LocalServerController::~LocalServerController() = default;

void LocalServerController::_initLocalServer()
{
    // The callbacks capture this local reference, which binds them to the provider itself and not
    // to the local name. They stay usable after this method returns, for as long as the provider
    // lives.
    ZarvoProvider &p = _provider;
    LocalServerService &s = *_service;
    s.getTasks = [&p] { return p.memo().rawTasks(); };
    s.getPages = [&p] { return p.memo().pages(); };
    s.getMemoText = [&p] { return p.memo().memoText(); };
    s.addTask = [&p](TaskItem &task, const LocalServerService::NewTaskChoices &given) {
        const MemoController &cmemo = p.memo();
        MemoController &memo = p.memo();
        // The deadline goes into the line, so the next analysis of the page
        // derives the same deadline instead of dropping it.
        if (task.deadline) {
            // Local midnight is taken to mean a deadline without a time: 00:00 writes just the
            // day, 14:30 writes day and time.
            const QDateTime when = task.deadline->toLocalTime();
            const QString date = when.time() == QTime(0, 0) ? when.toString(QStringLiteral("yyyy-MM-dd"))
                                                          : when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            // Added to rawText before the page is rewritten, so the task and its line in the page
            // carry the same text.
            task.rawText += (p.s().isKo() ? QStringLiteral(" 마감: ") : QStringLiteral(" due: ")) + date;
        }
        if (cmemo.currentPage()) {
            // Trailing blanks go so that the new line follows directly: "Buy milk", two line
            // breaks and then "Call bank" end up on adjacent lines. A blank page receives the task
            // line alone, with no empty line above it.
            const QString base = withoutTrailingBlanks(memo.memoText());
            // The road of the user's own edit; the revision rise reloads an open editor.
            memo.rewriteCurrentPage(base.trimmed().isEmpty() ? task.rawText : base + QLatin1Char('\n') + task.rawText);
        }
        // What the tool chose outlasts the next analysis of the line, as the
        // task dialog's edits do.
        MemoController::TaskEdit choices;
        // The task holds some priority and category in any case; "given" tells which of them the
        // caller chose, so a mere default is not kept as a choice.
        if (given.priority)
            choices.priority = task.priority;
        if (given.category)
            choices.category = task.category;
        if (cmemo.currentPage() && (choices.priority || choices.category))
            memo.keepTaskChoices(task.rawText, choices);
        // Read after the page rewrite, which can derive the tasks again; a list taken earlier
        // would put the old tasks back.
        QList<TaskItem> tasks = memo.rawTasks();
        tasks.append(task);
        memo.applySyncedTasks(tasks);
        p._pushToCloudImmediate();
        p.notifyListeners();
        zlog("LocalServer", QStringLiteral("✅ Task added via MCP: ") + task.displayText);
    };
    s.getCompletedTasks = [&p] { return p.memo().completedTasks(); };
    // The id is first tried as a completed task; when reopenCompletedTask() answers false, the
    // ordinary toggle handles it.
    s.toggleTask = [&p](const QString &id) {
        // A task completed today goes back to its line, as the board's undo does.
        if (!p.memo().reopenCompletedTask(id))
            p.memo().toggleTaskCompletion(id);
    };
    s.updateTask = [&p](const QString &id, const QJsonObject &body) {
        MemoController::TaskEdit edit;
        const QString text = body.value(QStringLiteral("text")).toString();
        if (!text.isEmpty()) // an empty text would blank the line; it counts as absent
            edit.text = text;
        // The condition tests whether a value is present, not the number, so 0 still selects the
        // first priority. The category below works the same way.
        if (const auto priority = intField(body, QStringLiteral("priority"), kTaskPriorityCount))
            edit.priority = TaskPriority(*priority);
        if (const auto category = intField(body, QStringLiteral("category"), kTaskCategoryCount))
            edit.category = TaskCategory(*category);
        // A deadline sent as null or as a number is not a string, so it leaves the edit's deadline
        // unset.
        if (const QJsonValue deadline = body.value(QStringLiteral("deadline")); deadline.isString())
            edit.deadline = parseLocalApiDeadline(deadline.toString());
        p.memo().updateTask(id, edit);
    };
    s.deleteTask = [&p](const QString &id) {
        // As the user's removal: the line goes too, or the next analysis
        // would bring the task back.
        p.memo().removeTaskWithLine(id);
        p._pushToCloudImmediate();
        p.notifyListeners();
    };
    s.addPage = [&p](const QString &title, const QString &text) {
        MemoPage page;
        page.id = QString::number(Clock::nowMs());
        page.title = title;
        page.text = text;
        page.updatedAt = Clock::now();
        QList<MemoPage> pages = p.memo().pages();
        pages.append(page);
        // The page joins the list before it is marked, saved and pushed, so those steps run with
        // it in place.
        p.memo().replacePagesFromSync(pages);
        p._markPageDirty(page.id);
        p.memo()._savePages();
        p._pushToCloud();
        p.notifyListeners();
    };
    s.updatePage = [&p](const QString &id, const std::optional<QString> &title, const std::optional<QString> &text) {
        const MemoController &cmemo = p.memo();
        MemoController &memo = p.memo();
        const QList<MemoPage> &pages = memo.pages();
        const auto it = std::find_if(pages.cbegin(), pages.cend(), [&](const MemoPage &pg) { return pg.id == id; });
        // An unknown id ends here, with nothing saved, pushed or notified.
        if (it == pages.cend())
            return;
        // A copy, because the calls below can change the page or replace the list that "it" points
        // into, and the later comparisons need the old title and text.
        const MemoPage before = *it;
        const bool current = cmemo.currentPage() && cmemo.currentPage()->id == id;
        // The old emoji is passed along so that a change of title does not lose it.
        if (title && *title != before.title)
            memo.setPageMeta(id, title, before.emoji);
        if (text && *text != before.text) {
            if (current) {
                // The open editor shows it and the tasks are derived again.
                memo.rewriteCurrentPage(*text);
            } else {
                // The list is fetched again after the title change, so writing it back keeps the
                // new title.
                QList<MemoPage> changed = memo.pages();
                for (MemoPage &pg : changed) {
                    if (pg.id == id) {
                        pg.text = *text;
                        pg.touch();
                    }
                }
                memo.replacePagesFromSync(changed);
                p._markPageDirty(id);
            }
        }
        // Compares with the old copy, so a request that repeats the present title and text marks
        // nothing, though the save and push below still run.
        if ((title && *title != before.title) || (text && *text != before.text))
            p._markPageDirty(id);
        memo._savePages();
        p._pushToCloud();
        p.notifyListeners();
    };
    s.setMemoText = [&p](const QString &text) {
        // A tool's write is not typed into the editor: the revision rise
        // makes an editor holding the focus show it.
        p.memo().rewriteCurrentPage(text);
        p.notifyListeners();
    };
    // With storage attached but no stored list, the service is given an empty one; without storage
    // its own initial setting stays.
    if (p.storage().isAttached())
        s.setAllowedOrigins(p.storage().prefs().getStringList(QLatin1String(kAllowedOriginsKey)).value_or(QStringList()));
    // Comes last, so that requests find the callbacks and origins set.
    s.start();
}

QStringList LocalServerController::allowedOrigins() const
{
    return _service->allowedOrigins();
}

void LocalServerController::setAllowedOrigins(const QStringList &origins)
{
    _service->setAllowedOrigins(origins);
    // Stores the list as the service reports it, not the raw argument, so the next start restores
    // what was in effect. Without attached storage the change lasts for this run.
    if (_provider.storage().isAttached())
        _provider.storage().prefs().setStringList(QLatin1String(kAllowedOriginsKey), _service->allowedOrigins());
    _provider.notifyListeners();
}

void LocalServerController::dispose()
{
    // The check lets dispose() be called when the server did not start or has already stopped.
    if (_service->isRunning())
        _service->stop();
}

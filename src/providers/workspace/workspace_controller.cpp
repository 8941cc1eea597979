/*
 * Presents memo pages as workspaces and keeps no list of its own: pages, current index and the
 * all-projects flag live in the memo controller. Operations on an existing workspace find its page
 * by id and change nothing when the id is unknown. Selecting or adding changes the memo first,
 * then lets the chat follow, and notifies listeners last, so that views redraw from a settled
 * state. The overview is built afresh from the pages on each call.
 */
#include "providers/workspace/workspace_controller.h"

#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "utils/clock.h"

#include <algorithm>
#include <exception>

QList<TaskItem> ProjectOverview::openTasks() const
{
    QList<TaskItem> open;
    for (const TaskItem &t : tasks) {
        if (!t.isCompleted)
            open.append(t);
    }
    return open;
}

QList<TaskItem> ProjectOverview::datedOpenTasks() const
{
    QList<TaskItem> dated;
    for (const TaskItem &t : tasks) {
        // Only tasks with a deadline get through, which is what allows the comparison below to
        // dereference it unchecked.
        if (!t.isCompleted && t.deadline)
            dated.append(t);
    }
    // Stable, so tasks due at the same time keep their list order: deadlines 5, 3, 5 become 3,
    // then the first 5, then the second.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const TaskItem &a, const TaskItem &b) { return *a.deadline < *b.deadline; });
    return dated;
}

WorkspaceController::WorkspaceController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
}

int WorkspaceController::indexOf(const QString &id) const
{
    const QList<MemoPage> &pages = _provider.memo().pages();
    for (int i = 0; i < pages.size(); ++i) {
        if (pages[i].id == id)
            return i;
    }
    return -1;
}

// Returns a copy, so the caller's page does not follow later edits.
std::optional<MemoPage> WorkspaceController::activeWorkspace() const
{
    const MemoController &memo = _provider.memo();
    if (const MemoPage *page = memo.currentPage())
        return *page;
    return std::nullopt;
}

int WorkspaceController::activeWorkspaceIndex() const
{
    const QList<MemoPage> &pages = _provider.memo().pages();
    // The empty case must leave before the clamp, whose upper bound would be -1, below its lower
    // bound of 0. With three pages, a stored index of 5 gives 2.
    if (allProjectsMode() || pages.isEmpty())
        return -1;
    return std::clamp(_provider.memo().currentPageIndex(), 0, int(pages.size()) - 1);
}

QString WorkspaceController::activeWorkspaceId() const
{
    if (allProjectsMode())
        return QString::fromLatin1(kAllProjectsId);
    const std::optional<MemoPage> page = activeWorkspace();
    return page ? page->id : QString();
}

bool WorkspaceController::allProjectsMode() const
{
    return _provider.memo().allProjectsMode();
}

void WorkspaceController::enterAllProjects()
{
    _provider.memo().setAllProjectsMode(true);
}

// Leaves all-projects mode and selects the page. Listeners hear of it if the page or the mode
// changed; choosing the page already shown does nothing visible.
void WorkspaceController::setActiveWorkspace(const QString &id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    MemoController &memo = _provider.memo();
    // Read before the flag is cleared, since the last test needs the earlier mode.
    const bool wasAll = memo.allProjectsMode();
    // The quiet setter leaves the notification to the code below, after page and chat have been
    // switched.
    memo.setAllProjectsModeQuietly(false);
    // The id was found, so there is at least one page and the clamp's bounds are valid.
    const int current = std::clamp(memo.currentPageIndex(), 0, int(memo.pages().size()) - 1);
    if (index != current) {
        memo.switchPage(index);
        // The selected chat tab follows the workspace when it belongs to another one.
        _provider.chat().onWorkspaceActivated(id);
        _provider.notifyListeners();
        return;
    }
    // The chosen page was already current behind the all-projects view. No switch is needed, yet
    // views must redraw because the mode changed.
    if (wasAll)
        _provider.notifyListeners();
}

QString WorkspaceController::addWorkspace(const QString &title, const std::optional<QString> &icon)
{
    MemoController &memo = _provider.memo();
    QString name = title.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Project ") + QString::number(memo.pages().size() + 1);
    // Ids are milliseconds; two workspaces added within one millisecond take
    // the next free one rather than share an id.
    qint64 ms = Clock::nowMs();
    // If 1000 and 1001 are taken and the clock says 1000, the new page gets 1002.
    while (indexOf(QString::number(ms)) >= 0)
        ++ms;
    MemoPage page;
    page.id = QString::number(ms);
    page.title = name;
    page.text.clear();
    // An icon of spaces counts as missing, and the page keeps its default emoji.
    const QString emoji = icon.value_or(QString()).trimmed();
    if (!emoji.isEmpty())
        page.emoji = emoji;
    memo.appendPageAndSelect(page);
    // The new project is the active one: the selected chat follows it.
    _provider.chat().onWorkspaceActivated(page.id);
    _provider.notifyListeners();
    return page.id;
}

void WorkspaceController::updateWorkspaceMeta(const QString &id, const std::optional<QString> &icon,
                                              const std::optional<QString> &title)
{
    // Both values are trimmed, and a blank one is passed on as no value. A title of two spaces
    // with the icon " 📌 " thus reaches the memo as no title and "📌".
    const QString name = title.value_or(QString()).trimmed();
    const QString emoji = icon.value_or(QString()).trimmed();
    // When the memo reports false, there is neither a push nor a notification.
    if (!_provider.memo().setPageMeta(id, name.isEmpty() ? std::nullopt : std::optional<QString>(name),
                                      emoji.isEmpty() ? std::nullopt : std::optional<QString>(emoji)))
        return;
    // The edit carries a new time so that the merge on the other devices
    // takes it although the page's text is the same there.
    _provider._pushToCloud();
    _provider.notifyListeners();
}

void WorkspaceController::removeWorkspace(const QString &id)
{
    MemoController &memo = _provider.memo();
    // The last workspace stays: every view needs a current page.
    if (indexOf(id) < 0 || memo.pages().size() <= 1)
        return;
    // The chat is told while the page still exists; only then does the memo drop it.
    _provider.chat().onWorkspaceRemoved(id);
    memo.removePageKeepingActive(id);
    _provider.notifyListeners();
}

QList<ProjectOverview> WorkspaceController::buildProjectsOverview() const
{
    const MemoController &memo = _provider.memo();
    const QList<MemoPage> &pages = memo.pages();
    QList<ProjectOverview> out;
    out.reserve(pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        ProjectOverview project{pages[i], i, {}};
        // The all-projects mode is not consulted, so the current page uses its analysed tasks in
        // that view too.
        if (i == memo.currentPageIndex())
            project.tasks = memo.rawTasks();
        else
            project.tasks = memo.parsedTasksOf(pages[i]);
        out.append(project);
    }
    return out;
}

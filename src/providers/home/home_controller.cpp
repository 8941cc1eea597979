/*
 * Holds the home screen's view state in memory and derives the task board's groups and counters
 * from the memo controller's task list. The board methods keep no copy: they fetch the list when
 * called and hand it to static helpers, which a caller with its own list can use directly. Setters
 * change their field first and then notify through the provider, so listeners read the new state.
 * Sidebar visibility and width also go to the preference store, from which
 * _loadLeftSidebarLayout() restores them.
 */
#include "providers/home/home_controller.h"

#include "providers/cycles/cycle_controller.h"

#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

#include <algorithm>
#include <cmath>

namespace {

// Both keys are written by the sidebar setters and read back by _loadLeftSidebarLayout(); renaming
// one makes the user's stored layout fall back to the defaults.
const char kShowLeftSidebarKey[] = "zarvo_show_left_sidebar";
const char kLeftSidebarWidthKey[] = "zarvo_left_sidebar_width";

// The linear search keeps groups in order of first occurrence, which a map sorted by label would
// lose. Labels A, B, A give two groups: A with the first and third task, then B. The label text is
// the identity, so two enum values with the same translation would share a group.
template<typename LabelOf>
TaskGroups groupBy(const QList<TaskItem> &tasks, LabelOf labelOf)
{
    TaskGroups groups;
    for (const TaskItem &task : tasks) {
        const QString label = labelOf(task);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const TaskGroup &g) { return g.label == label; });
        if (it == groups.end())
            groups.append(TaskGroup{label, {task}});
        else
            it->tasks.append(task);
    }
    return groups;
}

} // namespace

HomeController::HomeController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
}

// The switch has no default, so a compiler can warn when a priority is added. The return after it
// serves unclear and also a number cast to the enum that matches no case.
QString HomeController::priorityLabel(TaskPriority priority, const S &s)
{
    switch (priority) {
    case TaskPriority::urgent:
        return s.priorityUrgent();
    case TaskPriority::deadline:
        return s.priorityDeadline();
    case TaskPriority::today:
        return s.priorityToday();
    case TaskPriority::scheduled:
        return s.priorityScheduled();
    case TaskPriority::someday:
        return s.prioritySomeday();
    case TaskPriority::unclear:
        break;
    }
    return s.priorityUnclear();
}

QString HomeController::categoryLabel(TaskCategory category, const S &s)
{
    switch (category) {
    case TaskCategory::classwork:
        return s.tx("HomeController", "Class · HW");
    case TaskCategory::startup:
        return s.tx("HomeController", "Startup");
    case TaskCategory::investment:
        return s.tx("HomeController", "Investment");
    case TaskCategory::personal:
        return s.tx("HomeController", "Personal");
    case TaskCategory::general:
        break;
    }
    return s.tx("HomeController", "General");
}

TaskGroups HomeController::groupByPriority(const QList<TaskItem> &tasks, const S &s)
{
    return groupBy(tasks, [&](const TaskItem &t) { return priorityLabel(t.priority, s); });
}

TaskGroups HomeController::groupByCategory(const QList<TaskItem> &tasks, const S &s)
{
    return groupBy(tasks, [&](const TaskItem &t) { return categoryLabel(t.category, s); });
}

int HomeController::countPriority(const QList<TaskItem> &tasks, TaskPriority priority)
{
    return int(std::count_if(tasks.begin(), tasks.end(), [&](const TaskItem &t) { return t.priority == priority; }));
}

// Counts the needsClarification flag, not TaskPriority::unclear, so the result can differ from the
// size of the unclear group.
int HomeController::countNeedingClarification(const QList<TaskItem> &tasks)
{
    return int(std::count_if(tasks.begin(), tasks.end(), [](const TaskItem &t) { return t.needsClarification; }));
}

TaskGroups HomeController::tasksByPriority() const
{
    return groupByPriority(_provider.memo().tasks(), _provider.s());
}

TaskGroups HomeController::tasksByCategory() const
{
    return groupByCategory(_provider.memo().tasks(), _provider.s());
}

int HomeController::totalCount() const
{
    return int(_provider.memo().tasks().size());
}

// Tasks with priority deadline are left out here, whereas the widget summary's urgent count
// includes them.
int HomeController::urgentCount() const
{
    return countPriority(_provider.memo().tasks(), TaskPriority::urgent);
}

// Goes by priority alone: a scheduled task whose deadline is today does not count here, though the
// widget summary counts it.
int HomeController::todayCount() const
{
    return countPriority(_provider.memo().tasks(), TaskPriority::today);
}

int HomeController::unclearCount() const
{
    return countNeedingClarification(_provider.memo().tasks());
}

void HomeController::setHighlightKeyword(const std::optional<QString> &keyword)
{
    // The comparison uses the old value: "Today" then "Today" ends in null, "Today" then "Urgent"
    // ends in "Urgent".
    _highlightKeyword = keyword == _highlightKeyword ? std::nullopt : keyword;
    _provider.notifyListeners();
}

void HomeController::toggleSortedView()
{
    _sortedView = !_sortedView;
    _provider.notifyListeners();
}

void HomeController::toggleSettings()
{
    _showSettings = !_showSettings;
    _provider.notifyListeners();
}

void HomeController::setShowSettings(bool show)
{
    // Asking for the state already shown causes no refresh, unlike the toggle, which changes the
    // state at each call.
    if (_showSettings == show)
        return;
    _showSettings = show;
    _provider.notifyListeners();
}

void HomeController::toggleCalendar()
{
    _showCalendar = !_showCalendar;
    _provider.notifyListeners();
}

void HomeController::setShowCalendar(bool show)
{
    if (_showCalendar == show)
        return;
    _showCalendar = show;
    _provider.notifyListeners();
}

void HomeController::setCycleView(bool open)
{
    _showCycleView = open;
    // The bubble is cleared before the notification, so listeners do not see the open view
    // together with an old bubble. Closing leaves both bubble fields as they are.
    if (open) {
        _cycleBubbleVisible = false;
        _cycleBubbleCount = 0;
    }
    _provider.notifyListeners();
}

void HomeController::_openCycleViewKeepingBubble()
{
    // Sets the field directly because setCycleView(true) would discard results the user has not
    // seen.
    _showCycleView = true;
    _provider.notifyListeners();
}

int HomeController::activeCycleCount() const
{
    return _provider.cycles().activeCycleCount();
}

void HomeController::dismissCycleBubble()
{
    // Hides the bubble but keeps its count, which stays readable through cycleBubbleCount().
    _cycleBubbleVisible = false;
    _provider.notifyListeners();
}

void HomeController::_setNewCycleResults(int count)
{
    // The count is replaced, not added up: a report of 3 followed by one of 2 leaves 2. It is
    // recorded even while the cycle view is open.
    _cycleBubbleCount = count;
    if (count > 0 && !_showCycleView)
        _cycleBubbleVisible = true;
    _provider.notifyListeners();
}

void HomeController::toggleLeftSidebar()
{
    _showLeftSidebar = !_showLeftSidebar;
    _provider.storage().prefs().setBool(QString::fromLatin1(kShowLeftSidebarKey), _showLeftSidebar);
    _provider.notifyListeners();
}

void HomeController::setLeftSidebarWidth(double width)
{
    // Clamping comes before the comparison, so dragging on past the limit costs nothing: 500
    // becomes 460 and is stored, then 600 also becomes 460 and returns early without a write.
    const double clamped = std::clamp(width, kSidebarMinWidth, kSidebarMaxWidth);
    if (clamped == _leftSidebarWidth)
        return;
    _leftSidebarWidth = clamped;
    _provider.storage().prefs().setDouble(QString::fromLatin1(kLeftSidebarWidthKey), clamped);
    _provider.notifyListeners();
}

void HomeController::setLeftSidebarTab(int tab)
{
    if (tab == _leftSidebarTab)
        return;
    _leftSidebarTab = tab;
    _provider.notifyListeners();
}

void HomeController::_loadLeftSidebarLayout()
{
    PreferenceStore &prefs = _provider.storage().prefs();
    // With no stored value the sidebar starts shown, at a width of 252.
    _showLeftSidebar = prefs.getBool(QString::fromLatin1(kShowLeftSidebarKey)).value_or(true);
    // An infinite width also takes the default rather than the nearest bound, while a finite 1000
    // becomes 460.
    const double width = prefs.getDouble(QString::fromLatin1(kLeftSidebarWidthKey)).value_or(kSidebarDefaultWidth);
    // A stored NaN would survive clamping; it reads as the default.
    _leftSidebarWidth = std::isfinite(width) ? std::clamp(width, kSidebarMinWidth, kSidebarMaxWidth)
                                             : kSidebarDefaultWidth;
}

void HomeController::setMobileTab(int tab)
{
    // The index is not range-checked here; callers must pass a panel number the narrow layout
    // knows.
    if (tab == _mobileTab)
        return;
    _mobileTab = tab;
    _provider.notifyListeners();
}

void HomeController::toggleWorkspaceOverview()
{
    _showWorkspaceOverview = !_showWorkspaceOverview;
    _provider.notifyListeners();
}

void HomeController::closeWorkspaceOverview()
{
    if (!_showWorkspaceOverview)
        return;
    _showWorkspaceOverview = false;
    _provider.notifyListeners();
}

#pragma once

#include "l10n/strings.h"
#include "models/task_item.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ZarvoProvider;

// One section of the task board: a label and its tasks in list order.
struct TaskGroup
{
    QString label;
    QList<TaskItem> tasks;
};

// Groups in the order their labels first occur; a group is never empty.
using TaskGroups = QList<TaskGroup>;

// View state of the home screen, its memo pad and its task board (panels
// shown, sorted memo view, highlight keyword, cycle switch and bubble), plus
// the board's groupings and counters. Every view of the home screen (the wide
// and the narrow layout) reads it from here, so they agree.
// None of it is stored: every run starts from the defaults.
class HomeController : public QObject
{
    Q_OBJECT
public:
    explicit HomeController(ZarvoProvider &provider);

    // Board groupings and counters over the scoped task list, read afresh on
    // every call.
    TaskGroups tasksByPriority() const;
    TaskGroups tasksByCategory() const;
    int totalCount() const;
    int urgentCount() const;
    int todayCount() const;
    int unclearCount() const;

    // The same over a list the caller already holds, so that one refresh
    // reads the task list once.
    static TaskGroups groupByPriority(const QList<TaskItem> &tasks, const S &s);
    static TaskGroups groupByCategory(const QList<TaskItem> &tasks, const S &s);
    static QString priorityLabel(TaskPriority priority, const S &s);
    static QString categoryLabel(TaskCategory category, const S &s);
    static int countPriority(const QList<TaskItem> &tasks, TaskPriority priority);
    static int countNeedingClarification(const QList<TaskItem> &tasks);

    // The section label whose tasks the memo pad highlights.
    std::optional<QString> highlightKeyword() const { return _highlightKeyword; }
    // The same keyword again (or null twice) clears it; always notifies.
    void setHighlightKeyword(const std::optional<QString> &keyword);

    // The memo pad shows its read-only sorted view instead of the editor.
    bool sortedView() const { return _sortedView; }
    void toggleSortedView();

    bool showSettings() const { return _showSettings; }
    void toggleSettings();
    // For callers that open or close views directly (the voice tool).
    void setShowSettings(bool show);

    bool showCalendar() const { return _showCalendar; }
    void toggleCalendar();
    void setShowCalendar(bool show);

    bool showCycleView() const { return _showCycleView; }
    // Opening the cycle view also clears the bubble and its count.
    void setCycleView(bool open);
    bool cycleBubbleVisible() const { return _cycleBubbleVisible; }
    int cycleBubbleCount() const { return _cycleBubbleCount; }
    void dismissCycleBubble();
    // What the cycle-results pull reports: the number of new results; the
    // bubble shows only while the cycle view is closed.
    void _setNewCycleResults(int count);
    // A cycle added from a task opens the view and leaves the bubble as it is.
    void _openCycleViewKeepingBubble();
    int activeCycleCount() const;

    // The left sidebar: shown or collapsed and its width are stored (global
    // keys); the list tab is not.
    static constexpr double kSidebarMinWidth = 190;
    static constexpr double kSidebarMaxWidth = 460;
    static constexpr double kSidebarDefaultWidth = 252;
    bool showLeftSidebar() const { return _showLeftSidebar; }
    double leftSidebarWidth() const { return _leftSidebarWidth; }
    int leftSidebarTab() const { return _leftSidebarTab; }
    void toggleLeftSidebar();
    // Clamped to 190..460; stores and notifies only when the width changes.
    void setLeftSidebarWidth(double width);
    void setLeftSidebarTab(int tab);
    // Start-up: the sidebar's stored visibility and width (a stored width
    // out of range is corrected in memory only). Does not notify.
    void _loadLeftSidebarLayout();

    // The narrow layout's panel: 0 memo, 1 task board, 2 remote coding,
    // 3 calendar, 4 settings.
    int mobileTab() const { return _mobileTab; }
    void setMobileTab(int tab);

    // The workspace overview overlay; never stored.
    bool showWorkspaceOverview() const { return _showWorkspaceOverview; }
    void toggleWorkspaceOverview();
    void closeWorkspaceOverview();

private:
    ZarvoProvider &_provider;
    std::optional<QString> _highlightKeyword;
    bool _sortedView = false;
    bool _showSettings = false;
    bool _showCalendar = false;
    bool _showCycleView = false;
    bool _cycleBubbleVisible = false;
    int _cycleBubbleCount = 0;
    bool _showLeftSidebar = true;
    double _leftSidebarWidth = kSidebarDefaultWidth;
    int _leftSidebarTab = 0;
    int _mobileTab = 0;
    bool _showWorkspaceOverview = false;
};

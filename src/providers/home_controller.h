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

// View state of the home screen and its task board (panels shown, highlight
// keyword, cycle switch and bubble), plus the board's groupings and counters.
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
    // Cycles arrive with their own subsystem; until then there are none.
    int activeCycleCount() const { return 0; }

private:
    ZarvoProvider &_provider;
    std::optional<QString> _highlightKeyword;
    bool _showSettings = false;
    bool _showCalendar = false;
    bool _showCycleView = false;
    bool _cycleBubbleVisible = false;
    int _cycleBubbleCount = 0;
};

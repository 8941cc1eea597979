#pragma once

#include "l10n/strings.h"
#include "models/task_item.h"
#include "providers/board/task_rows.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ZarvoProvider;
class TaskBoardSection;
class CompletionUndoNotice;
class TapBox;
class ElidedLabel;
class FilledBox;
class CycleBubble;
class CyclePanel;
class Spinner;
class GlyphLabel;
class QLabel;
class QDialog;
class QElapsedTimer;
class QScrollArea;
class QStackedWidget;
struct TaskListTally;

// The task board: the scoped task list grouped by priority or by category
// as full cards or a two-column grid of compact cards, with counters, an
// insight line, the Tasks/Cycle switch and the cycle-results bubble. It owns
// no task data: every notification of the state object brings it up to
// date, keeping the cards whose tasks are still there.
class AiPanel : public QWidget
{
    Q_OBJECT
public:
    enum Stat { urgentStat, todayStat, allStat, reviewStat };

    explicit AiPanel(ZarvoProvider &provider, QWidget *parent = nullptr);

    void refresh();

    // The insight line of a non-empty list: headline, "  ·  ", remark;
    // urgent when open urgent tasks exist. Absent for an empty list.
    struct Insight
    {
        QString text;
        bool urgent = false;
    };
    // completedToday: the completions of the day, which have left the list.
    static std::optional<Insight> insight(const QList<TaskItem> &tasks, const S &s, int completedToday = 0);
    CompletionUndoNotice *undoNotice() const { return _undoNotice; }

    // Local view state: the tab (0 priority, 1 category) and the card mode.
    int tabIndex() const { return _tab; }
    void setTabIndex(int index);
    bool isGrid() const { return _isGrid; }
    void setGrid(bool grid);

    // What the board shows, for the home screen and tests.
    QWidget *header() const { return _header; }
    // A page not shown may be a turn behind the list: asking for its
    // sections brings it up to date first.
    QList<TaskBoardSection *> visibleSections(int tab);
    QString statValue(Stat stat) const;
    QString statCaption(Stat stat) const;
    QString insightText() const;
    bool isInsightShown() const;
    bool isEmptyStateShown(int tab) const;
    QStringList emptyStateTexts() const;
    bool isDragHintShown() const;
    QString dragHintText() const;
    bool isListGridButtonShown() const;
    bool isSpinnerShown() const;
    bool isCycleViewShown() const;
    bool isCycleDotShown() const;
    QString titleText() const;
    QStringList tabLabels() const;
    TapBox *tasksSegment() const { return _tasksSegment; }
    TapBox *cycleSegment() const { return _cycleSegment; }
    TapBox *listGridButton() const { return _listGrid; }
    CycleBubble *cycleBubble() const { return _bubble; }
    // Null until the cycle view is first opened.
    CyclePanel *cyclePanel() const { return _cyclePanel; }
    bool isCycleBubbleShown() const;
    QDialog *clarifyDialog() const;
    void openClarifyDialog(const TaskItem &task);
    // How many times the board has regrouped its tasks into sections.
    int regroupCount() const { return _regroups; }
    // Whether both pages show the list last notified (a long page's new list
    // is taken in turns), without bringing any up to date.
    bool isUpToDate() const { return !_regroup && !_pageStale[0] && !_pageStale[1]; }
    // Whether the page shown still shows the list before a long page's new one.
    bool isShownPageWaiting() const { return _regroup.has_value(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Narrow boards put the four counters in two rows and the header's
    // controls under its title, instead of squeezing them over each other.
    void fitToWidth();
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildHeader();
    QWidget *buildSummary();
    QWidget *buildTabs();
    QScrollArea *buildPage(int tab);
    void applyTheme();
    void refreshPriorityPage(const QList<TaskItem> &tasks, const S &s);
    void refreshCategoryPage(const QList<TaskItem> &tasks, const S &s);
    void placeBubble();
    QString listGridLabel() const;
    TaskBoardSection *makeSection(QWidget *parent);
    void syncCards(int tab);
    // The counters, the insight line and both pages, from the task list
    // (counted: the list's tally, when it was read ahead).
    void refreshTasks(const QList<TaskItem> &tasks, const S &s, int completedToday,
                      std::shared_ptr<const TaskListTally> counted = nullptr);
    void refreshCardsOnly(bool relayout);
    // The same tasks, some marked as being enriched or no longer: the cards
    // of those tasks only are measured again.
    void refreshMarks(const QSet<QString> &enriching);
    void refreshPage(int tab, const QList<TaskItem> &tasks, const S &s);
    // The page left behind by refreshTasks, from the list last drawn.
    void refreshStalePage(int tab);
    // A new list of a long page (every task with a new id, as an analysis
    // gives them) is grouped and keyed in turns of its own while the board
    // still shows the list before, whole; then the page shown takes it, whole,
    // in one turn, and the page not shown the same way after it. Keying
    // 20,000 new ids held the turn the list landed in for 5-8 ms.
    bool regroupsInTurns(const QList<TaskItem> &tasks) const;
    void startRegroup(const QList<TaskItem> &tasks, int completedToday);
    void regroupInTurn(quint64 ticket);
    // Brings the page shown to the waiting list at once (asked for a page, or
    // a tab switched to); nothing when none waits.
    void finishRegroup();
    // Keys the sections of a page for its groups until the turn's time is
    // up; true when every section is keyed.
    bool preparePage(int tab, const QElapsedTimer &turn);
    void prepareStalePageInTurn(quint64 ticket);
    const QList<TaskRowGroup> &pageGroups(int tab, const QList<TaskItem> &tasks, const S &s);
    // Groups the page's list, until the turn's time is up (without a turn:
    // at once); true once its groups are made.
    bool groupPage(int tab, const QList<TaskItem> &tasks, const S &s, const QElapsedTimer *turn);
    QString browserRunsKey() const;

    ZarvoProvider &_provider;
    int _tab = 0;
    // The page not shown waits for a turn of its own after a new list.
    bool _pageStale[2] = {false, false};
    bool _stalePageQueued = false;
    bool _isGrid = false;
    std::optional<bool> _appliedDark;

    QWidget *_header = nullptr;
    GlyphLabel *_headerIcon = nullptr;
    ElidedLabel *_title = nullptr;
    Spinner *_spinner = nullptr;
    TapBox *_tasksSegment = nullptr;
    TapBox *_cycleSegment = nullptr;
    FilledBox *_toggle = nullptr;
    TapBox *_listGrid = nullptr;
    QWidget *_calendarButtonSlot = nullptr;

    QStackedWidget *_body = nullptr;
    QWidget *_taskView = nullptr;
    CyclePanel *_cyclePanel = nullptr;
    FilledBox *_summary = nullptr;
    QLabel *_statValues[4] = {};
    QLabel *_statCaptions[4] = {};
    QWidget *_statDividers[3] = {};
    QWidget *_statCells[4] = {};
    class QGridLayout *_summaryGrid = nullptr;
    class QGridLayout *_headerGrid = nullptr;
    QWidget *_headerTools = nullptr;
    bool _summaryWrapped = false;
    bool _headerWrapped = false;
    TapBox *_tabButtons[2] = {};
    ElidedLabel *_insight = nullptr;
    QStackedWidget *_pages = nullptr;
    QWidget *_pageContent[2] = {};
    QScrollArea *_scroll[2] = {};
    QWidget *_empty[2] = {};
    QLabel *_emptyTitle[2] = {};
    QLabel *_emptySub[2] = {};
    QLabel *_dragHint = nullptr;
    CompletionUndoNotice *_undoNotice = nullptr;

    QList<TaskBoardSection *> _prioritySections; // one per priority slot, fixed order
    QList<TaskBoardSection *> _categorySections; // in the order shown
    CycleBubble *_bubble = nullptr;
    bool _bubbleShown = false;
    QPointer<QDialog> _clarifyDialog;

    // Snapshot of what the header and switch painted from.
    bool _showCycleView = false;
    bool _narrowHeader = false;
    bool _cycleDot = false;
    int _activeCycles = 0;
    struct SwitchLook
    {
        bool cycleView = false;
        bool cycleDot = false;
        int activeCycles = 0;
        AppLocale locale = AppLocale::en;
        bool operator==(const SwitchLook &) const = default;
    };
    std::optional<SwitchLook> _switchDrawn;
    // What fitToWidth last fitted the counters and the header to.
    struct FitLook
    {
        int inner = 0;
        QString captions[4];
        QString values[4];
        AppLocale locale = AppLocale::en;
        bool cycleDot = false;
        int activeCycles = 0;
        bool narrowHeader = false;
        bool listGridHidden = false;
        int calendar = -1;
        QString title;
        bool spinnerHidden = false;
        bool operator==(const FitLook &) const = default;
    };
    std::optional<FitLook> _fitDrawn;
    std::optional<AppLocale> _tabsLocale;

    // What the counters, the insight line and the sections were last drawn
    // from. Notifications come many times a second (typing, background
    // work) and regrouping a big list costs tens of milliseconds: while all
    // of these are the same, the board only brings the header and the
    // cards in view up to date. The task list is held so that "same list"
    // is one pointer comparison (the memo hands out a shared list and
    // detaches it on any change).
    struct DrawnFrom
    {
        QList<TaskItem> tasks;
        AppLocale locale = AppLocale::en;
        bool dark = false;
        std::optional<QString> keyword;
        bool grid = false;
        int completedToday = 0;
    };
    std::optional<DrawnFrom> _drawnFrom;
    // The browser runs on tasks as the cards were last laid out for them:
    // a run's lines change the height of its task's card.
    QString _runsDrawn;
    // The tasks marked as being enriched as the cards were last laid out:
    // the mark is kept beside the task list and takes room on its card.
    QSet<QString> _enrichingDrawn;
    int _regroups = 0;
    // Each page's groups of the list last drawn (or waiting), made once.
    struct PageGroups
    {
        QList<TaskItem> of;
        AppLocale locale = AppLocale::en;
        QList<TaskRowGroup> groups;
    };
    std::optional<PageGroups> _groups[2];
    // Each page's grouping of a long list under way in turns.
    struct Grouping
    {
        AppLocale locale = AppLocale::en;
        TaskRowGrouper grouper;
    };
    std::optional<Grouping> _grouping[2];
    struct Regroup
    {
        QList<TaskItem> tasks;
        int completedToday = 0;
        bool keyed = false; // the page shown is keyed
        // The counters' pass over the list, made once it is keyed; the page
        // takes the list the turn after.
        std::shared_ptr<const TaskListTally> tally;
    };
    std::optional<Regroup> _regroup;
    quint64 _regroupTicket = 0;
    // The longest a turn keys ahead: well under a millisecond, as the turn
    // also holds a paint and a key typed meanwhile waits for all of it.
    static constexpr qint64 kRegroupTurnNs = 300'000;
    // The page not shown starts on a new list this long after the page
    // shown took it.
    static constexpr int kStalePageAfterMs = 4;
};

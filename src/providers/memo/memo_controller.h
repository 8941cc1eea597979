#pragma once

#include "models/memo_page.h"
#include "models/task_item.h"
#include "models/task_user_edit.h"
#include "providers/memo/derived_task_list.h"
#include "providers/memo/memo_analysis.h"
#include "providers/memo/memo_pages.h"
#include "providers/memo/memo_timings.h"
#include "providers/memo/task_completion.h"
#include "providers/memo/task_edits.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AllProjectsView;
class CompletionMemory;
class QTimer;
class ZarvoProvider;

// The memo pages (the user's source of truth) and the task list derived from
// the current page, as the provider and the widgets see them. The work is
// done by its parts: the pages and their storage (MemoPages), typing and the
// analysis cycle (MemoAnalysis), the completion memory (CompletionMemory),
// completing and taking back (TaskCompletion), the user's edits (TaskEdits)
// and the board's views (AllProjectsView); the controller wires them and
// runs the steps that span several of them.
class MemoController : public QObject
{
    Q_OBJECT
public:
    explicit MemoController(ZarvoProvider &provider);
    ~MemoController() override;

    // Pages.
    const QList<MemoPage> &pages() const { return _pages->pages(); }
    int currentPageIndex() const { return _pages->currentIndex(); }
    // The page shown (the index clamped to the list); null only without pages.
    const MemoPage *currentPage() const { return _pages->current(); }
    QString memoText() const { return _pages->text(); }
    bool currentPageIsBlank() const { return _pages->currentIsBlank(); }
    // The current page's lines, trimmed, blank ones left out: what decides
    // whether a task belongs to the page shown.
    QSet<QString> currentPageLines() const { return _pages->currentLines(); }
    int memoRevision() const { return _pages->revision(); }
    void switchPage(int index);
    void removePage(int index);

    // The removal of a page that has text waits for its undo notice: the
    // page leaves the view at once, but the store and the cloud keep it
    // until the notice goes (the named interval), and undoPageRemoval puts
    // it back where it stood. A blank page goes at once. With the
    // workspace, its chat tabs and bookmarks go too when the removal takes
    // effect. Another removal settles a waiting one first.
    using PendingPageRemoval = ::PendingPageRemoval;
    void removePageWithUndo(const QString &id, bool withWorkspace);
    const std::optional<PendingPageRemoval> &pendingPageRemoval() const { return _pages->pendingRemoval(); }
    bool undoPageRemoval();
    // The notice went: the removal takes effect, here and on the cloud.
    void commitPageRemoval();
    QTimer *pageRemovalTimer() const { return _pages->removalTimer(); }
    // The pages as the store and the cloud keep them: with a page whose
    // removal still waits on its notice, where it stood.
    QList<MemoPage> pagesForSync() const { return _pages->forSync(); }
    void updateMemo(const QString &text) { _analysis->updateMemo(text); }
    // A keystroke told as a change of the current page's text: [position,
    // position + removed) became added. False (nothing done) when it does
    // not fit the page.
    bool applyMemoEdit(qsizetype position, qsizetype removed, const QString &added)
    {
        return _analysis->applyEdit(position, removed, added);
    }
    void setMemoFieldFocus(bool focused);
    bool memoFieldFocused() const { return _memoFieldFocused; }
    QCoro::Task<> _appendWidgetMemoLine(const QString &line);
    // The one rule for adding lines at the end of a page (quick add, the
    // chat, extracted lines): the page's trailing white space, blank lines
    // included, goes; then a line feed and the new text, or the new text
    // alone on a blank page. No blank line is left between.
    static QString withLineAppended(const QString &pageText, const QString &added)
    {
        return MemoPages::withLineAppended(pageText, added);
    }
    // True when lines were appended (false: nothing to add, or no page).
    bool addExtractedTasksToMemo(const QStringList &lines);
    // Appends a line to the current page's text as it stands (after a line
    // feed unless the text is empty or already ends in one), marks the page
    // changed for sync and raises the revision; false without a page.
    bool appendLineToCurrentPage(const QString &line) { return _pages->appendLine(line); }
    // A task made outside the analysis shows first until the next analysis.
    void insertTaskAtFront(const TaskItem &task);

    // Tasks.
    const QList<TaskItem> &rawTasks() const { return _tasks.items(); }
    // Rises with every change of rawTasks().
    quint64 tasksVersion() const { return _tasks.version(); }
    QList<TaskItem> tasks() const;
    bool isAnalyzing() const { return _analysis->isAnalyzing(); }
    std::optional<QDateTime> lastAnalysisAt() const { return _analysis->lastAnalysisAt(); }
    void toggleTaskCompletion(const QString &id) { _completion->complete(id); }
    // The latest completion while the undo notice offers it (the named
    // interval after completing); none otherwise.
    std::optional<CompletedTask> undoableCompletion() const { return _completion->undoable(); }
    // Takes the latest completion back (the notice's button).
    bool undoLastCompletion() { return _completion->undoLast(); }
    // Takes back one of today's completions: its line returns to its page
    // where it stood, the completion memory forgets it, and the task is on
    // the board again. False when no completion of today has this id.
    bool reopenCompletedTask(const QString &id) { return _completion->reopen(id); }
    // Today's completions, latest last (the completed tasks of the board's day).
    QList<TaskItem> completedTasks() const { return _completion->completedTasks(); }
    int completedTodayCount() const { return _completion->todayCount(); }
    bool isCompletedToday(const QString &id) const { return _completion->isCompletedToday(id); }
    using TaskEdit = ::TaskEdit;
    void updateTask(const QString &id, const TaskEdit &edit);
    // Keeps what a tool or an image capture chose for the task of a line of
    // the current page as the task dialog's edits are kept: the next
    // analysis lays the set fields over what it derives from the line.
    void keepTaskChoices(const QString &line, const TaskEdit &choices) { _edits->keepChoices(line, choices); }
    bool isTaskFlashPending(const QString &rawText) const { return _analysis->isFlashPending(rawText); }
    bool hasPendingTaskFlashes() const { return _analysis->hasPendingFlashes(); }
    // The trimmed lines of the new tasks whose flash is still to come.
    const QSet<QString> &pendingTaskFlashes() const { return _analysis->pendingFlashes(); }
    void consumeTaskFlash(const QString &rawText) { _analysis->consumeFlash(rawText); }

    // All-projects view.
    bool allProjectsMode() const;
    void setAllProjectsMode(bool on);
    // The same without a notification, for callers that notify once at the end.
    void setAllProjectsModeQuietly(bool on);

    // Workspace operations that need the page internals; the callers notify.
    // Appends a page and makes it current with an empty task list.
    void appendPageAndSelect(const MemoPage &page);
    // Sets the title and the icon of a page (an absent icon removes it, an
    // absent title keeps it), stamps its time and saves. False when no page
    // has that id.
    bool setPageMeta(const QString &id, const std::optional<QString> &title, const std::optional<QString> &emoji)
    {
        return _pages->setMeta(id, title, emoji);
    }
    // Removes a page (never the last one). The workspace that was active
    // stays active when another one goes; when the active one goes, the one
    // after it (or the new last one) becomes current as by switchPage.
    void removePageKeepingActive(const QString &id);
    // Tasks the local parser finds in a page (cached by its text); empty when parsing fails.
    QList<TaskItem> parsedTasksOf(const MemoPage &page) const;

    // Steps other subsystems call.
    void _triggerAnalysis() { _analysis->trigger(); }
    QCoro::Task<> _analyzeWithGemini() { return _analysis->analyse(); }
    void _primeTasksFromMemo() { _analysis->prime(); }
    // Start-up's reading waits for the first frame (MemoAnalysis::holdPrimed).
    void holdPrimedTasks() { _analysis->holdPrimed(); }
    void releasePrimedTasks() { _analysis->releasePrimed(); }
    bool hasHeldPrimedTasks() const { return _analysis->hasHeldPrimed(); }
    bool primedTasksPending() const { return _analysis->primedPending(); }
    void _loadPages();
    // The account's reminder memory of its lines (what rang, what time each
    // line was first given), kept beside its pages.
    void _loadLineAlarms();
    void _storeLineAlarms();
    // Asks for the pages to be written; the encoding runs once per burst of
    // edits, never per keystroke, on a worker. savePagesNow() writes what is
    // pending at once.
    void _savePages() { _pages->requestSave(); }
    void savePagesNow() { _pages->saveNow(); }
    bool pagesSavePending() const { return _pages->savePending(); }
    void _loadCompletedRawTexts();
    void _refreshDDays();
    QList<TaskItem> _filterCompletedTasks(const QList<TaskItem> &tasks) const;
    // The index of the line removed, -1 when none was.
    int _removeLineFromMemo(int lineIndex, const QString &rawText) { return _completion->removeLine(lineIndex, rawText); }
    // Rewrites of the current page made on the user's behalf (agent actions)
    // take the road of typing: the page is marked changed, saved, pushed and
    // analysed, and the revision rises so that the editor reloads even while
    // it has the focus.
    void rewriteCurrentPage(const QString &text);
    // Removes a task and its memo line without counting it as completed (the
    // agent's delete); the page then takes the rewrite road above.
    void removeTaskWithLine(const QString &id);
    // Appends a line to the current page as it is (after a line break, or
    // in place of a blank text) without the editor's road: no time stamp,
    // no dirty mark, no interaction; the revision rises so that the editor
    // reloads. The caller saves, pushes and analyses. False without a page.
    bool appendLineQuietly(const QString &line) { return _pages->appendLineQuietly(line); }
    QList<TaskItem> _scopeToCurrentWorkspace(const QList<TaskItem> &tasks) const;
    QList<TaskItem> _allProjectsTasks() const;
    static QString _normalizeRawText(const QString &text);
    const QStringList &completedRawTexts() const;
    int memoLineCount() const { return _analysis->lineCount(); }
    void setMemoLineCountFromCurrentPage() { _analysis->setLineCountFromCurrentPage(); }

    // Cloud sync: a merged page list replaces the local one (the editor is
    // told through memoRevision); a pulled task list replaces the current
    // page's tasks; a page without a time gets one when it is first marked
    // as changed.
    void replacePagesFromSync(QList<MemoPage> pages);
    void applySyncedTasks(QList<TaskItem> tasks) { _tasks.replace(std::move(tasks)); }
    void stampUndatedPage(const QString &id, const QDateTime &when) { _pages->stampUndated(id, when); }

    // Resets to the default page alone (guest start, cleared account).
    void resetToDefaultPage() { _pages->resetToDefault(); }
    // Empties the per-account memo state in memory (sign-out, account switch).
    void clearAccountData();
    void dispose();

    // The AI analysis; until it is set, every analysis falls back to the
    // local parser. It receives the page text and returns its tasks, or
    // throws to ask for the fallback.
    using AiAnalyzer = MemoAnalysis::AiAnalyzer;
    void setAiAnalyzer(AiAnalyzer analyzer) { _analysis->setAiAnalyzer(std::move(analyzer)); }

    AiParserService &aiParser() { return _analysis->parser(); }
    MemoTimings &timings() { return _timings; }
    QTimer *analysisDebounce() const { return _analysis->debounce(); }

    QList<TaskItem> _carryOverRecentEnrichment(const QList<TaskItem> &previous, QList<TaskItem> fresh) const
    {
        return _analysis->carryOverRecentEnrichment(previous, std::move(fresh));
    }

    // The user's edits of the current page's tasks, by normalised line.
    const TaskUserEdits &currentTaskEdits() const { return _edits->current(); }
    // Fits the current page's edits to its lines as they are now: an edit
    // whose line was changed follows it when the new line is recognisably the
    // same task (one text holds the other, or at least half of the words
    // are shared), and goes with its line when the line is removed. True
    // when anything changed (the page is then saved and marked for sync).
    bool reconcileTaskEdits() { return _edits->reconcile(); }
    // The derived tasks with the current page's edits laid over them.
    QList<TaskItem> applyTaskEdits(QList<TaskItem> tasks) const { return _edits->apply(std::move(tasks)); }
    static QList<TaskItem> applyTaskEdits(QList<TaskItem> tasks, const TaskUserEdits &edits, const QString &pageText)
    {
        return TaskEdits::apply(std::move(tasks), edits, pageText);
    }
    // Whether a changed line still stands for the same task as before.
    static bool sameTaskLine(const QString &oldNormalized, const QString &newNormalized)
    {
        return TaskEdits::sameTaskLine(oldNormalized, newNormalized);
    }

private:
    ZarvoProvider &_provider;
    MemoTimings _timings;
    DerivedTaskList _tasks;
    // The parts with timers or signals are children; the others are owned here.
    MemoPages *_pages = nullptr;
    std::unique_ptr<CompletionMemory> _memory;
    std::unique_ptr<TaskEdits> _edits;
    MemoAnalysis *_analysis = nullptr;
    TaskCompletion *_completion = nullptr;
    AllProjectsView *_view = nullptr;
    bool _memoFieldFocused = false;
};

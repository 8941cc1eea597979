#pragma once

#include "models/memo_page.h"
#include "models/task_item.h"
#include "models/task_user_edit.h"
#include "services/memo/ai_parser_service.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class CompletionIndex;

// Timing of the analysis cycle; tests shorten it.
struct MemoTimings
{
    int pagesSaveMs = 250;    // edits within this window are encoded once
    int editPauseMs = 2000;   // analysis after the last keystroke inside a line
    int analysisGapMs = 3000; // never two analysis starts closer than this
    int undoCompletionMs = 6000; // how long the notice offers to take a completion back
    int undoPageRemovalMs = 8000; // how long the notice offers to take a page's removal back
    // Pages of at least this many lines, or of at least this many
    // characters, are read by the local parser on a worker thread: 10,000
    // lines hold a thread for hundreds of milliseconds, and one line of
    // 200,000 characters for tens.
    int offThreadParseLines = 2000;
    int offThreadParseChars = 20'000;
};

// A task the user completed today, with what is needed to take it back: the
// line it came from and where that line stood.
struct CompletedTask
{
    TaskItem task;             // isCompleted set
    QString pageId;
    int lineIndex = -1;        // where its line stood; -1 when no line was removed
    QString line;              // the line as it stood
    bool remembered = false;   // the completion memory took its text with this completion
    TaskUserEdit userEdit;     // what the user had set on it, back with the line
    QDateTime completedAt;

    QJsonObject toJson() const;
    static std::optional<CompletedTask> fromJson(const QJsonObject &json);
};

// The memo pages (the user's source of truth) and the task list derived from
// the current page: editing, the analysis cycle, completion memory, line
// edits, D-days and the scoped and all-projects views.
class MemoController : public QObject
{
    Q_OBJECT
public:
    explicit MemoController(ZarvoProvider &provider);
    ~MemoController() override;

    // Pages.
    const QList<MemoPage> &pages() const { return _pages; }
    int currentPageIndex() const { return _currentPageIndex; }
    // The page shown (the index clamped to the list); null only without pages.
    const MemoPage *currentPage() const;
    QString memoText() const;
    bool currentPageIsBlank() const;
    // The current page's lines, trimmed, blank ones left out: what decides
    // whether a task belongs to the page shown.
    QSet<QString> currentPageLines() const;
    int memoRevision() const { return _memoRevision; }
    void switchPage(int index);
    void removePage(int index);

    // The removal of a page that has text waits for its undo notice: the
    // page leaves the view at once, but the store and the cloud keep it
    // until the notice goes (the named interval), and undoPageRemoval puts
    // it back where it stood. A blank page goes at once. With the
    // workspace, its chat tabs and bookmarks go too when the removal takes
    // effect. Another removal settles a waiting one first.
    struct PendingPageRemoval
    {
        MemoPage page;
        int index = 0;
        bool wasCurrent = false;
        bool withWorkspace = false;
    };
    void removePageWithUndo(const QString &id, bool withWorkspace);
    const std::optional<PendingPageRemoval> &pendingPageRemoval() const { return _pendingRemoval; }
    bool undoPageRemoval();
    // The notice went: the removal takes effect, here and on the cloud.
    void commitPageRemoval();
    QTimer *pageRemovalTimer() const { return _pageRemovalTimer; }
    // The pages as the store and the cloud keep them: with a page whose
    // removal still waits on its notice, where it stood.
    QList<MemoPage> pagesForSync() const;
    void updateMemo(const QString &text);
    void setMemoFieldFocus(bool focused);
    bool memoFieldFocused() const { return _memoFieldFocused; }
    QCoro::Task<> _appendWidgetMemoLine(const QString &line);
    // The one rule for adding lines at the end of a page (quick add, the
    // chat, extracted lines): the page's trailing white space, blank lines
    // included, goes; then a line feed and the new text, or the new text
    // alone on a blank page. No blank line is left between.
    static QString withLineAppended(const QString &pageText, const QString &added);
    // True when lines were appended (false: nothing to add, or no page).
    bool addExtractedTasksToMemo(const QStringList &lines);
    // Appends a line to the current page's text as it stands (after a line
    // feed unless the text is empty or already ends in one), marks the page
    // changed for sync and raises the revision; false without a page.
    bool appendLineToCurrentPage(const QString &line);
    // A task made outside the analysis shows first until the next analysis.
    void insertTaskAtFront(const TaskItem &task);

    // Tasks.
    const QList<TaskItem> &rawTasks() const { return _tasks; }
    QList<TaskItem> tasks() const;
    bool isAnalyzing() const { return _isAnalyzing; }
    std::optional<QDateTime> lastAnalysisAt() const { return _lastAnalysisAt; }
    void toggleTaskCompletion(const QString &id);
    // The latest completion while the undo notice offers it (the named
    // interval after completing); none otherwise.
    std::optional<CompletedTask> undoableCompletion() const;
    // Takes the latest completion back (the notice's button).
    bool undoLastCompletion();
    // Takes back one of today's completions: its line returns to its page
    // where it stood, the completion memory forgets it, and the task is on
    // the board again. False when no completion of today has this id.
    bool reopenCompletedTask(const QString &id);
    // Today's completions, latest last (the completed tasks of the board's day).
    QList<TaskItem> completedTasks() const;
    int completedTodayCount() const;
    bool isCompletedToday(const QString &id) const;
    struct TaskEdit
    {
        std::optional<QDateTime> deadline{};
        std::optional<QString> text{};
        std::optional<QString> details{};
        std::optional<TaskPriority> priority{};
        std::optional<TaskCategory> category{};
        std::optional<QString> url{};
        std::optional<QString> urlInfo{};
    };
    void updateTask(const QString &id, const TaskEdit &edit);
    // Keeps what a tool or an image capture chose for the task of a line of
    // the current page as the task dialog's edits are kept: the next
    // analysis lays the set fields over what it derives from the line.
    void keepTaskChoices(const QString &line, const TaskEdit &choices);
    bool isTaskFlashPending(const QString &rawText) const;
    bool hasPendingTaskFlashes() const { return !_flashTaskKeys.isEmpty(); }
    void consumeTaskFlash(const QString &rawText);

    // All-projects view.
    bool allProjectsMode() const { return _allProjectsMode; }
    void setAllProjectsMode(bool on);
    // The same without a notification, for callers that notify once at the end.
    void setAllProjectsModeQuietly(bool on) { _allProjectsMode = on; }

    // Workspace operations that need the page internals; the callers notify.
    // Appends a page and makes it current with an empty task list.
    void appendPageAndSelect(const MemoPage &page);
    // Sets the title and the icon of a page (an absent icon removes it, an
    // absent title keeps it), stamps its time and saves. False when no page
    // has that id.
    bool setPageMeta(const QString &id, const std::optional<QString> &title, const std::optional<QString> &emoji);
    // Removes a page (never the last one). The workspace that was active
    // stays active when another one goes; when the active one goes, the one
    // after it (or the new last one) becomes current as by switchPage.
    void removePageKeepingActive(const QString &id);
    // Tasks the local parser finds in a page (cached by its text); empty when parsing fails.
    QList<TaskItem> parsedTasksOf(const MemoPage &page) const { return parsePageCached(page); }

    // Steps other subsystems call.
    void _triggerAnalysis();
    QCoro::Task<> _analyzeWithGemini();
    void _primeTasksFromMemo();
    void _loadPages();
    // The account's reminder memory of its lines (what rang, what time each
    // line was first given), kept beside its pages.
    void _loadLineAlarms();
    void _storeLineAlarms();
    // Asks for the pages to be written; the encoding runs once per burst of
    // edits, never per keystroke. savePagesNow() writes what is pending.
    void _savePages();
    void savePagesNow();
    void _loadCompletedRawTexts();
    void _refreshDDays();
    QList<TaskItem> _filterCompletedTasks(const QList<TaskItem> &tasks) const;
    // The index of the line removed, -1 when none was.
    int _removeLineFromMemo(int lineIndex, const QString &rawText);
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
    bool appendLineQuietly(const QString &line);
    QList<TaskItem> _scopeToCurrentWorkspace(const QList<TaskItem> &tasks) const;
    QList<TaskItem> _allProjectsTasks() const;
    static QString _normalizeRawText(const QString &text);
    const QStringList &completedRawTexts() const { return _completedRawTexts; }
    int memoLineCount() const { return _memoLineCount; }
    void setMemoLineCountFromCurrentPage();

    // Cloud sync: a merged page list replaces the local one (the editor is
    // told through memoRevision); a pulled task list replaces the current
    // page's tasks; a page without a time gets one when it is first marked
    // as changed.
    void replacePagesFromSync(QList<MemoPage> pages);
    void applySyncedTasks(QList<TaskItem> tasks);
    void stampUndatedPage(const QString &id, const QDateTime &when);

    // Resets to the default page alone (guest start, cleared account).
    void resetToDefaultPage();
    // Empties the per-account memo state in memory (sign-out, account switch).
    void clearAccountData();
    void dispose();

    // The AI analysis; until it is set, every analysis falls back to the
    // local parser. It receives the page text and returns its tasks, or
    // throws to ask for the fallback.
    using AiAnalyzer = std::function<QCoro::Task<QList<TaskItem>>(QString)>;
    void setAiAnalyzer(AiAnalyzer analyzer) { _aiAnalyzer = std::move(analyzer); }

    AiParserService &aiParser() { return _aiParser; }
    MemoTimings &timings() { return _timings; }
    QTimer *analysisDebounce() const { return _analysisDebounce; }

    QList<TaskItem> _carryOverRecentEnrichment(const QList<TaskItem> &previous, QList<TaskItem> fresh) const;

    // The user's edits of the current page's tasks, by normalised line.
    const TaskUserEdits &currentTaskEdits() const;
    // Fits the current page's edits to its lines as they are now: an edit
    // whose line was changed follows it when the new line is recognisably the
    // same task (one text holds the other, or at least half of the words
    // are shared), and goes with its line when the line is removed. True
    // when anything changed (the page is then saved and marked for sync).
    bool reconcileTaskEdits();
    // The derived tasks with the current page's edits laid over them.
    QList<TaskItem> applyTaskEdits(QList<TaskItem> tasks) const;
    static QList<TaskItem> applyTaskEdits(QList<TaskItem> tasks, const TaskUserEdits &edits, const QString &pageText);
    // Whether a changed line still stands for the same task as before.
    static bool sameTaskLine(const QString &oldNormalized, const QString &newNormalized);

private:
    enum class DebounceAction { none, editPause, analyse };

    void setTasks(QList<TaskItem> tasks);
    // A blank page, or one just added, is current: no tasks, no analysis
    // still to land, and none of the old list's reminders left to ring.
    void clearTaskList();
    MemoPage *currentPage();
    void setCurrentText(const QString &text);
    void markCurrentPageRewritten();
    void startDebounce(int ms, DebounceAction action);
    void cancelDebounce();
    void saveCompletedRawTexts();
    // True when the text was new to the memory.
    bool addCompletedRawText(const QString &rawText);
    void forgetCompletedRawText(const QString &normalized);
    // Today's completions: read once per account, emptied when the date changes.
    QList<CompletedTask> &completedToday() const;
    void storeCompletedToday();
    bool restoreCompletion(qsizetype index);
    QList<TaskItem> parsePageCached(const MemoPage &page) const;
    // Whether the local parser reads this text on a worker thread.
    bool parsesOffThread(const QString &text) const;
    // A long page not current is parsed on a worker thread; its tasks join
    // the views when the parse lands.
    void parsePageInBackground(const MemoPage &page) const;
    mutable QHash<QString, QString> _backgroundParses; // page id -> the text being parsed
    mutable quint64 _backgroundParseEpoch = 0;
    // The start-up reading of a long current page, off the UI thread.
    QCoro::Task<> primeTasksOffThread(QString text);
    void applyPrimedTasks(QList<TaskItem> parsed);
    void recordTaskEdit(const TaskItem &before, const QString &oldLine, const QString &newLine, const TaskEdit &edit);
    void storeTaskEdit(const QString &oldLine, const QString &newLine, const TaskUserEdit &change);
    // The derived list's way onto the board: recent enrichment, the user's
    // edits, completed tasks dropped.
    QList<TaskItem> settleDerivedTasks(const QList<TaskItem> &previous, QList<TaskItem> fresh);

    ZarvoProvider &_provider;
    AiParserService _aiParser;
    MemoTimings _timings;
    AiAnalyzer _aiAnalyzer;

    QList<MemoPage> _pages;
    int _currentPageIndex = 0;
    QList<TaskItem> _tasks;
    int _memoRevision = 0;
    int _memoLineCount = 0;
    QTimer *_analysisDebounce = nullptr;
    QTimer *_pagesSaveTimer = nullptr;
    QString _pendingPagesKey; // the account key the pending save belongs to
    // Each page's stored JSON with the page it was made from: a save encodes
    // only the pages that changed since the last one (a keystroke changes one).
    struct EncodedPage
    {
        MemoPage page;
        QByteArray json;
    };
    QList<EncodedPage> _encodedPages;
    QByteArray encodedPages();
    // The local parser's reading of a text; of a long one on a worker thread.
    QCoro::Task<QList<TaskItem>> readLocally(QString text) const;
    // An analysis for a page no longer current, or older than one started since.
    bool isSuperseded(quint64 generation, const QString &pageId) const;
    DebounceAction _debounceAction = DebounceAction::none;
    // The steps after a new list (home widget, expiry, alarms; cloud push,
    // calendar; enrichment), one turn of the event loop each; step is the
    // next one. Those of a list that a newer one replaced are dropped.
    void runAnalysisFollowUp(quint64 ticket, int step);
    quint64 _followUpTicket = 0;
    bool _followUpPending = false;
    int _runningAnalyses = 0;
    quint64 _tasksVersion = 0;
    std::optional<QDateTime> _lastAnalysisAt;
    bool _isAnalyzing = false;
    quint64 _analysisGeneration = 0;
    QSet<QString> _flashTaskKeys;
    bool _memoFieldFocused = false;
    QStringList _completedRawTexts;
    QSet<QString> _completedSet;
    std::unique_ptr<CompletionIndex> _completionIndex;
    mutable bool _completionIndexDirty = true;
    bool _allProjectsMode = false;
    mutable QList<CompletedTask> _completedToday;
    mutable QString _completedTodayKey;  // the account key the list was read from
    mutable QDate _completedTodayDate;
    QString _undoableId;                 // the completion the notice offers
    std::optional<PendingPageRemoval> _pendingRemoval;
    QTimer *_pageRemovalTimer = nullptr;
    QTimer *_undoTimer = nullptr;
    std::optional<TaskItem> _learningPending; // a completion the learning profile has not heard of yet
    void commitCompletionLearning();

    // D-days and priorities of a parse depend on the day it ran, so a parse
    // is reused only on the same local date.
    struct ParsedPage
    {
        QString text;
        QDate day;
        QList<TaskItem> tasks;
    };
    mutable QHash<QString, ParsedPage> _parseCache; // page id -> last parse
    // The views are read several times per notification; each is derived
    // again only when the task list or a page text it depends on changed.
    // Texts are kept as shared copies, so an unchanged page compares at once.
    struct PageTextKey
    {
        QString id;
        QString text;
        TaskUserEdits edits;
    };
    mutable std::optional<QList<TaskItem>> _allProjectsCache;
    mutable quint64 _allProjectsCacheVersion = 0;
    mutable int _allProjectsCacheCurrent = -1;
    mutable QDate _allProjectsCacheDay;
    mutable QList<PageTextKey> _allProjectsCacheTexts;
    mutable std::optional<QList<TaskItem>> _scopedCache;
    mutable quint64 _scopedCacheVersion = 0;
    mutable QString _scopedCacheText;
};

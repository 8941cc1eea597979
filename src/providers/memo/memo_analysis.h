#pragma once

#include "models/task_item.h"
#include "models/task_user_edit.h"
#include "services/memo/ai_parser_service.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class CompletionMemory;
class DerivedTaskList;
class MemoPages;
class QTimer;
class TaskEdits;
class ZarvoProvider;
struct MemoTimings;

// The memo text as the user types it and the analysis it leads to: the
// debounce (a new line analyses at once, an edit inside a line after a
// pause, never two starts closer than the gap), the AI reading with the
// local parser as its fallback (a long page on a worker thread), the
// settling of the derived list (recent enrichment carried over, the user's
// edits laid over, completed tasks dropped) and the steps that follow a new
// list, each in a turn of the event loop of its own.
class MemoAnalysis : public QObject
{
    Q_OBJECT
public:
    // Receives the page text and returns its tasks, or throws to ask for
    // the local parser.
    using AiAnalyzer = std::function<QCoro::Task<QList<TaskItem>>(QString)>;

    MemoAnalysis(ZarvoProvider &provider, MemoPages &pages, DerivedTaskList &tasks, TaskEdits &edits,
                 CompletionMemory &completions, const MemoTimings &timings, QObject *parent = nullptr);
    ~MemoAnalysis() override;

    // Whether b is the very text a was taken from: the same characters in
    // memory, which no one can have changed while both hold them (shared
    // text is copied before a change; text built into the program never
    // changes). Costs nothing, whatever the length.
    static bool isSameText(const QString &a, const QString &b)
    {
        return a.constData() == b.constData() && a.size() == b.size()
            && (a.isEmpty() || a.isSharedWith(b) || (a.capacity() == 0 && b.capacity() == 0));
    }

    void setAiAnalyzer(AiAnalyzer analyzer) { _aiAnalyzer = std::move(analyzer); }
    AiParserService &parser() { return _parser; }
    const AiParserService &parser() const { return _parser; }
    QTimer *debounce() const { return _debounce; }

    // A keystroke's text for the current page.
    void updateMemo(const QString &text);
    // The same keystroke told as a change: the characters [position,
    // position + removed) of the current page's text became added. Costs
    // what the change costs, not what the page does. False (nothing done)
    // when the change does not fit the page's text.
    bool applyEdit(qsizetype position, qsizetype removed, const QString &added);
    // The line count the next keystroke is compared with.
    int lineCount() const { return _lineCount; }
    void setLineCountFromCurrentPage();

    void trigger();
    QCoro::Task<> analyse();
    // The local parser's reading at start-up, before any analysis.
    void prime();
    // While held, a reading made by prime() waits for releasePrimed() (the
    // start-up screen's first frame) before it reaches the board: the screen
    // is built and answers its first key without a card, and the cards come
    // with the next frame. Only reminders due soon are armed meanwhile.
    void holdPrimed();
    // True when a held reading landed (listeners were told).
    bool releasePrimed();
    bool hasHeldPrimed() const { return _held.has_value(); }
    // A reading is held, or on its way to be (a long page's, still on a
    // worker thread): it arms the page's reminders itself.
    bool primedPending() const { return _held.has_value() || (_holdPrimed && _primesInFlight > 0); }
    // A blank page, or one just added, is current: no tasks, no analysis
    // still to land, and none of the old list's reminders left to ring.
    void clearTaskList();
    void cancelDebounce();

    bool isAnalyzing() const { return _isAnalyzing; }
    std::optional<QDateTime> lastAnalysisAt() const { return _lastAnalysisAt; }
    bool isFlashPending(const QString &rawText) const;
    bool hasPendingFlashes() const { return !_flashKeys.isEmpty(); }
    const QSet<QString> &pendingFlashes() const { return _flashKeys; }
    void consumeFlash(const QString &rawText);

    QList<TaskItem> carryOverRecentEnrichment(const QList<TaskItem> &previous, QList<TaskItem> fresh) const;

    // The account's data go: its list, and whatever would follow its last analysis.
    void clearAccount();
    void dispose();

private:
    enum class DebounceAction { none, editPause, analyse };

    void startDebounce(int ms, DebounceAction action);
    // What every keystroke leads to once the page holds its text: save,
    // push, and the analysis now (the page grew by a line) or after a pause.
    void afterTyping(int lines, bool pageBlank);
    void onDebounce();
    // What the worker did beyond reading a page, for an analysis to skip.
    struct WorkerReading
    {
        bool ordered = false; // put in the board's order
        bool filtered = false; // completed tasks dropped, by these texts
        QStringList completedTexts;
        // The page's edits fitted to the text read (nothing when they fit
        // as they were) and the tasks they are laid over, found for this
        // text and these edits.
        bool matched = false;
        QString text;
        TaskUserEdits edits;
        std::optional<TaskUserEdits> fitted;
        QList<std::pair<qsizetype, QString>> matches;
        QList<TaskItem> tasks; // the reading itself, on its way back
    };
    // The local parser's reading of a text; of a long one, or of any when
    // asked, on a worker thread. With done given, the worker also puts the
    // reading in order and drops the completed tasks, and says so there.
    QCoro::Task<QList<TaskItem>> readLocally(QString text, bool offThread = false,
                                             WorkerReading *done = nullptr) const;
    // An analysis for a page no longer current, or older than one started since.
    bool isSuperseded(quint64 generation, const QString &pageId) const;
    // The rows of tasks whose trimmed lines the previous list did not hold,
    // those lines in lines.
    static QList<qsizetype> newLines(const QList<TaskItem> &previous, const QList<TaskItem> &tasks,
                                     QStringList &lines);
    // The tasks of a list that landed which the list before it did not hold:
    // counted for learning, and marked to flash when only a few.
    struct FreshLines
    {
        QList<qsizetype> rows;
        QStringList lines;
    };
    struct PendingFresh
    {
        quint64 ticket = 0;
        QList<TaskItem> previous;
        QList<TaskItem> tasks;
    };
    // Counts the new tasks of a list that landed and are not counted yet, on
    // this thread.
    void flushFreshTasks();
    void applyFreshTasks(FreshLines found);
    // The derived list's way onto the board: recent enrichment, the user's
    // edits, completed tasks dropped (unless the worker dropped them by the
    // memory as it still stands).
    // edited, when given, is set when any edit was laid over a task.
    QList<TaskItem> settle(const QList<TaskItem> &previous, QList<TaskItem> fresh,
                           const WorkerReading *done = nullptr, bool *edited = nullptr);
    // The start-up reading of a long current page, off the UI thread.
    QCoro::Task<> primeOffThread(QString text);
    // True when the list landed and listeners were told. A reading made on
    // a worker lands as a held one does when let go.
    bool applyPrimed(QList<TaskItem> parsed, bool offThread = false);
    // What landing a held reading leaves for later turns: the reminders of
    // the whole list, then the home widget.
    void armReleased(quint64 ticket, QList<TaskItem> tasks, quint64 alarmRevision, qint64 heldAtMs, bool landed);
    // The steps after a new list (home widget, expiry, alarms; cloud push,
    // calendar; enrichment), one turn of the event loop each; step is the
    // next one. Those of a list that a newer one replaced are dropped.
    void runFollowUp(quint64 ticket, int step);

    ZarvoProvider &_provider;
    MemoPages &_pages;
    DerivedTaskList &_tasks;
    TaskEdits &_edits;
    CompletionMemory &_completions;
    const MemoTimings &_timings;
    AiParserService _parser;
    AiAnalyzer _aiAnalyzer;

    QTimer *_debounce = nullptr;
    DebounceAction _debounceAction = DebounceAction::none;
    int _lineCount = 0;
    // The page text _lineCount was counted for, shared (no copy): a text
    // still shared with it is unchanged since.
    QString _countedText;
    quint64 _followUpTicket = 0;
    bool _followUpPending = false;
    // A list much shorter than the one before landed: what the longer one
    // held goes back to the system once its follow-up has run.
    bool _releaseAfterFollowUp = false;
    int _running = 0;
    std::optional<QDateTime> _lastAnalysisAt;
    bool _isAnalyzing = false;
    quint64 _generation = 0;
    // A list that landed whose new tasks a worker is telling apart.
    std::optional<PendingFresh> _fresh;
    quint64 _freshTicket = 0;
    QSet<QString> _flashKeys;

    // A start-up reading settled and sorted, waiting for the first frame.
    struct HeldPrimed
    {
        QList<TaskItem> tasks;
        quint64 tasksVersion = 0; // the list it would replace; another list landed since wins
        QString pageId;
        quint64 alarmRevision = 0; // a full schedule of the reminders since wins
        qint64 heldAtMs = 0;
    };
    std::optional<HeldPrimed> _held;
    bool _holdPrimed = false;
    int _primesInFlight = 0;
    QTimer *_holdFallback = nullptr;
    quint64 _releaseTicket = 0;
};

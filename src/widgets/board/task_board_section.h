#pragma once

#include "models/task_item.h"
#include "providers/board/task_rows.h"
#include "widgets/board/task_card.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ZarvoProvider;
class TapBox;
class QTimer;
class QVariantAnimation;
class QElapsedTimer;

// One section of the task board: a header in the section colour (tapping
// it sets the memo highlight keyword) and the section's cards, as a list
// of full cards keyed by task id or as a two-column grid of compact cards
// reused by position.
//
// The section lays out every task but makes cards only for the part the
// board's viewport shows (and a quarter viewport around it): a board of
// thousands of tasks holds a few dozen card widgets, and a card that
// scrolls away or loses its task gives its widget to the next task that
// needs one. What a
// card shows over time (its entrance, its new-task flash) follows the task,
// not the widget, so scrolling neither replays nor skips it.
class TaskBoardSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHighlightMs = 150;
    static constexpr int kGridGap = 6;
    // Under the last row, before the next section's header.
    static constexpr int kSectionGap = 10;

    using ClarifyHandler = std::function<void(const TaskItem &task)>;

    TaskBoardSection(ZarvoProvider &provider, ClarifyHandler onClarify, QWidget *parent = nullptr);
    ~TaskBoardSection() override;

    // Brings the section to this content, keeping the cards that still fit;
    // every kept card re-reads the state object on the way.
    // The tasks are shared with the list they come from, not copied.
    void setContent(const QString &label, const QColor &color, const TaskRows &tasks, bool grid, bool highlighted);
    // Keys a list to come ahead of setContent, while the section still shows
    // the one before, until the turn's time is up; true once it is keyed.
    // setContent with these very rows (in the same form) then takes the
    // keys as they are: a new analysis of a long page gives every task a
    // new id, and keying 20,000 of them held the turn the list landed in
    // for milliseconds. The tasks first listed here take the time of the
    // first call as their first sighting.
    bool prepareContent(const TaskRows &tasks, bool grid, const QElapsedTimer &turn, qint64 budgetNs);
    // The scrolled view the section sits in; cards are made for what it shows.
    void setViewport(QWidget *viewport);
    // Makes, keeps or gives away cards so that exactly the tasks in view
    // (with the margin) have one. Cheap: the work is in proportion to what
    // is seen, not to the number of tasks.
    void syncCards();
    // The same tasks, other state around them: the cards in view re-read
    // the state object; with relayout, every row is measured again (a
    // browser run's lines change its task's card).
    void refreshCards(bool relayout);
    // The same tasks; those with these ids took or lost the mark of being
    // enriched: only their rows are measured again, and the rows under them
    // move. Laying every row out again for it re-keyed all 20,000 rows of a
    // long page (3 ms) at each task an analysis's follow-up marked.
    void refreshMarks(const QSet<QString> &ids);

    QString label() const { return _label; }
    QColor color() const { return _color; }
    bool isGrid() const { return _grid; }
    bool isHighlighted() const { return _highlighted; }
    TapBox *header() const { return _header; }
    // The cards in view, in display order; those a new list left for later
    // turns are made first.
    QList<TaskCard *> cards();
    // Whether cards in view of a new list are still to be made.
    bool cardsWaiting() const { return !_laterCards.isEmpty(); }
    // A new long list taken in turns (prepareContent) whose cards in view
    // are all new makes in its own turn only the cards whose turn in the
    // stagger comes within this lead; the others are made in slices of their
    // own turns (cardsSliceUs each), and each card at the latest this lead
    // before its turn: until then an entering card is fully transparent.
    // Making every card in view there held that turn for 4-9 ms at 20,000
    // tasks, a key typed meanwhile with it.
    static inline int cardLeadMs = TaskCard::kStaggerMs * 3 / 4;
    static inline int cardsSliceUs = 300;
    int taskCount() const { return int(_tasks.size()); }
    // How many times the rows were laid out (every task measured or looked up).
    int layoutCount() const { return _layouts; }
    // Where the card of the task at this position sits, in the section's coordinates.
    QRect cardRect(int index) const;
    // Whether every row has its measured height. A long list is measured at
    // once only down to what the viewport shows (and the margin); the rows
    // under that stand at an estimate and are measured in later short turns.
    bool rowsSettled() const { return _pendingRows == 0; }
    // One such turn: measures estimated rows for a few milliseconds, moving
    // the rows under them and the section's height. Returns whether any
    // remain. The rows in view never change in it: they were measured
    // before their cards were made.
    bool measureLaterRows();
    // The longest of those turns, and the pause between two of them (room
    // for the frames and input in between). A key typed meanwhile waits for
    // the rest of the slice, and a slice also shares its turn with a paint:
    // slices of 2 ms held such turns for 2-3 ms at 20,000 tasks.
    static constexpr int kLaterRowsSliceUs = 300;
    static constexpr int kLaterRowsGapMs = 2;
    // Lists of at most this many rows are measured whole at once.
    static constexpr int kRowsMeasuredAtOnce = 100;

    // What decides a card's height besides its width, the words and the
    // theme: the task's text, the marks that take room and the chips.
    // The hash is taken once, when the key is made: a table that grows,
    // prunes or is looked up again does not hash the text anew.
    struct MeasureKey
    {
        size_t hash = 0;
        QString text;
        quint32 marks = 0;
        qint64 dDay = 0;
        bool operator==(const MeasureKey &) const = default;
    };
    // A task's id (list mode) or a place (grid mode), hashed once.
    struct SeenKey
    {
        size_t hash = 0;
        QString key;
        explicit SeenKey(QString k);
        bool operator==(const SeenKey &) const = default;
    };

protected:
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Strip;
    struct Measured
    {
        TaskCard::Shape shape;
        bool shaped = false;
        int width = -1;
        int height = 0;
        quint32 pass = 0;
    };
    static MeasureKey measureKey(const TaskItem &task, bool enriching);
    // Takes a list that changes the listed keys in one short run only;
    // false (nothing done) for any other.
    bool relistChangedRun(const TaskRows &tasks);
    size_t rowKey(qsizetype row) const;
    // Whether rowKey takes the hashes made ahead (but for the tasks marked apart).
    bool keysMadeAhead() const;
    void releaseGoneCards();
    // The enriching mark is kept beside the page's task list (marking a task
    // of a long page must not copy the list): a card is given its task with
    // the mark on it, a copy only for the few tasks whose mark differs.
    bool enrichingShown(const TaskItem &task) const;
    std::optional<TaskItem> markedCopy(const TaskItem &task) const;
    void forgetMeasures();
    void settlePage();
    // One slice of the cards left for later (a turn of its own), or all of them at once.
    void makeCardsInTurn();
    void makeLaterCards();
    friend class Strip;

    void paintHeader(QPainter &p, const TapBox &box) const;
    TaskCard *makeCard(const TaskItem &task, int index);
    TaskCard *measurer();
    void layoutRows();
    // Measures the estimated rows whose tops lie at or above bottom (in the
    // strip's coordinates), or until the turn's time is up.
    void measureRowsThrough(int bottom, const QElapsedTimer *turn);
    int measureRow(qsizetype row);
    // A row's height when every task on it was measured at this width
    // before: a lookup, nothing measured.
    std::optional<int> knownRowHeight(qsizetype row);
    std::optional<int> knownHeight(const TaskItem &task, int width);
    void placeRowsFrom(qsizetype row);
    void setStripHeight(int height);
    void pruneMeasures();
    int measure(const TaskItem &task, int width);
    int measureTask(const TaskItem &task, int width);
    QRect band() const;
    bool inView() const;
    void release(TaskCard *card);
    void dropAllCards();
    void queueSync();
    void consumeUnseenFlashes();
    int stripWidth() const;
    // The width the page's scroll bar will take once these rows are listed,
    // while it does not show yet: a long list laid out without it was
    // measured again the moment it came (30 ms for 3,300 tasks at the
    // app's start).
    int scrollBarToCome() const;

    ZarvoProvider &_provider;
    ClarifyHandler _onClarify;
    bool _relayoutQueued = false;
    QString _label;
    QColor _color;
    bool _grid = false;
    bool _highlighted = false;
    qreal _highlightAmount = 0;
    TapBox *_header;
    QVariantAnimation *_highlightAnim;
    Strip *_strip;
    QPointer<QWidget> _viewport;
    bool _built = false;
    bool _syncQueued = false;

    TaskRows _tasks;
    // Row geometry at _rowsWidth: the top of each row and the height of
    // each row (a row is one task in list mode, two in grid mode).
    QList<int> _rowTop;
    QList<int> _rowHeight;
    // Rows that stand at an estimate, the first of them, and how many.
    std::vector<bool> _rowEstimated;
    // Each row's key at the width it was laid out at (its tasks' measure
    // hashes; 0: none, the row is estimated or its card measured as it
    // stands), and how many rows the last layout took over by key.
    std::vector<size_t> _rowKey;
    int _rowKeyWidth = -1;
    qsizetype _reusedInPass = 0;
    qsizetype _firstEstimated = 0;
    qsizetype _pendingRows = 0;
    QTimer *_laterRows;
    // Cards in view left for later turns (their tasks' places), and the
    // band and width they were left in: a sync of the same band and width
    // keeps them for later.
    QList<int> _laterCards;
    QRect _laterBand;
    int _laterWidth = -1;
    bool _cardsInTurns = false;
    qint64 _cardsSliceNs = 0;
    QTimer *_cardsLater;
    int _rowsWidth = -1;
    bool _rowsDirty = true;
    int _layouts = 0;
    // Card shapes by what decides them besides the words and the theme
    // (text, marks, chips), each with its height at the width it was last
    // laid out at: a task whose text did not change is not measured again,
    // and a new width only breaks the titles anew.
    QHash<MeasureKey, Measured> _measured;
    quint32 _measurePass = 0; // the layout pass that last used a measure
    qsizetype _measuredInPass = 0; // the measures that pass used
    struct MeasureContext
    {
        std::optional<AppLocale> locale;
        bool dark = false;
        bool operator==(const MeasureContext &) const = default;
    };
    MeasureContext _measureContext;
    TaskCard *_measurer = nullptr;

    // The cards in view: by task id in list mode, by position in grid mode.
    QHash<QString, TaskCard *> _byKey;
    QList<TaskCard *> _pool; // cards that scrolled away or lost their task, hidden
    // When the board first listed each task (list mode, by id) or each
    // place (grid mode, by position), on the board's clock, and the last
    // listing that held it: a listing updates the entries in place and drops
    // only those it no longer holds.
    struct Seen
    {
        qint64 at = 0;
        quint64 listing = 0;
    };
    QHash<SeenKey, Seen> _firstSeen;
    quint64 _listing = 0;
    // The first sightings of a list to come, keyed ahead against _firstSeen
    // as it stands (any listing in between drops them).
    struct Prepared
    {
        TaskRows tasks;
        bool grid = false;
        quint64 listing = 0;
        qint64 now = 0;
        QHash<SeenKey, Seen> table;
        qsizetype next = 0;
        // Each task's measure hash, as rowKey takes it while no card is
        // marked from outside its task (enriched now, a browser run).
        std::vector<size_t> hashes;
        // Each task's id hash and its trimmed line's: the few tasks the
        // enrichment marks and the few new lines that flash are found by
        // these.
        std::vector<size_t> idHashes;
        std::vector<size_t> lineHashes;
    };
    std::optional<Prepared> _prepared;
    // Those hashes for the tasks listed now; empty when they were not made.
    std::vector<size_t> _taskHashes;
    std::vector<size_t> _idHashes;
    std::vector<size_t> _lineHashes;
    // The places of the tasks listed now that show the enriching mark
    // without carrying it (their hash made ahead does not hold), in order,
    // for the marks as they stood when found.
    struct MarkedApart
    {
        TaskRows tasks;
        QSet<QString> enriching;
        std::vector<qsizetype> places;
    };
    std::optional<MarkedApart> _markedApart;
    // Brings _markedApart to the tasks and marks of now.
    void findMarkedApart();
    // The places of the tasks listed now with one of these ids, in order.
    std::vector<qsizetype> placesOf(const QSet<QString> &ids) const;
    // New-task marks of tasks without a card whose flash time is running.
    QSet<QString> _unseenFlashes;
};

size_t qHash(const TaskBoardSection::MeasureKey &key, size_t seed = 0);
size_t qHash(const TaskBoardSection::SeenKey &key, size_t seed = 0);


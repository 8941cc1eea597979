#include "widgets/board/task_board_section.h"

#include "platform/memory_release.h"
#include "providers/browser/browser_agent_controller.h"
#include "providers/home/home_controller.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/flash_highlight.h"
#include "utils/idle_slices.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_palette.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <limits>

namespace {
constexpr int kListHeaderHeight = 30;
constexpr int kGridHeaderHeight = 26;
// No card in either form is lower than this.
constexpr int kLeastRowHeight = 40;
// Width to lay out by before the section has its own.
constexpr int kFallbackWidth = 400;
// Cards that scrolled away, kept hidden for the next ones that scroll in.
constexpr int kPoolMax = 32;
// Up to this many new-task marks are looked for in a list line by line.
constexpr qsizetype kFlashKeysLookedForInPlace = 8;
// A new list that changes at most this many keys in one run is relisted in place.
constexpr qsizetype kChangedRunMax = 64;
// Sections that let this many tasks go (a cleared page: every section at
// once) hand the freed heap back.
constexpr int kTrimAfterTasks = 500;

// After a big page is cleared its tasks, texts and cards are freed, but the
// allocator keeps the pages to itself: the process would stay at its peak.
// One release for a burst of clearings; it comes after the cards' deferred
// deletions have run.
void releaseTasks(qsizetype count)
{
    static qsizetype released = 0;
    released += count;
    if (released < kTrimAfterTasks)
        return;
    released = 0;
    releaseFreedMemorySoon();
}

// What decides a card's height besides its width, and its hash (below).
quint32 measureMarks(const TaskItem &task, bool enriching);
size_t measureHash(const TaskItem &task, quint32 marks);

// The board's clock for entrances: how long ago a task was first listed.
qint64 boardClockMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

// The room the section's cards take: as high as all of them, with card
// widgets only where the viewport looks.
class TaskBoardSection::Strip : public QWidget
{
public:
    explicit Strip(TaskBoardSection *section)
        : QWidget(section)
        , _section(section)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Only a new width lays the rows out anew. A new height is the
        // rows' own doing (their sum, set by the section as it measures
        // them, in the turns that measure the rows under the first screen
        // too): what the viewport shows of this section stays as it was.
        if (event->size().width() != event->oldSize().width())
            _section->syncCards();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A press where a card of a new list is not made yet: that card had
        // not had its turn to show, and the cards come now.
        _section->makeLaterCards();
        QWidget::mousePressEvent(event);
    }

private:
    TaskBoardSection *_section;
};

TaskBoardSection::TaskBoardSection(ZarvoProvider &provider, ClarifyHandler onClarify, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _onClarify(std::move(onClarify))
    , _header(new TapBox(this))
    , _highlightAnim(new QVariantAnimation(this))
    , _strip(new Strip(this))
    , _laterRows(new QTimer(this))
    , _cardsLater(new QTimer(this))
{
    _cardsLater->setSingleShot(true);
    _cardsLater->setInterval(0);
    connect(_cardsLater, &QTimer::timeout, this, &TaskBoardSection::makeCardsInTurn);
    _laterRows->setSingleShot(true);
    _laterRows->setInterval(kLaterRowsGapMs);
    connect(_laterRows, &QTimer::timeout, this, [this] {
        // Another slice ran in this turn: this one goes in the next.
        if (!IdleSlices::claim()) {
            _laterRows->start(0);
            return;
        }
        _laterRows->setInterval(kLaterRowsGapMs);
        if (measureLaterRows())
            _laterRows->start();
    });
    setObjectName(QStringLiteral("taskSection"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, kSectionGap);
    layout->setSpacing(6);
    _header->setObjectName(QStringLiteral("sectionHeader"));
    _header->setFixedHeight(kListHeaderHeight);
    _header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _header->setPainter([this](QPainter &p, const TapBox &box) { paintHeader(p, box); });
    // The label is read when tapped: the header outlives language switches.
    _header->setOnTap([this] { _provider.home().setHighlightKeyword(_label); });
    layout->addWidget(_header);
    _strip->setFixedHeight(0);
    layout->addWidget(_strip);
    // The header and the cards stand at the top whatever height the section
    // is given. When the rows under the screen settle, the strip takes its
    // new height at once, and the page gives the section its new height in
    // later layout passes; under load a timer's turn falls between the two,
    // and the section's layout spread the difference around the strip: every
    // card in view stood a few pixels off, and moved back a turn later.
    layout->addStretch(1);

    _highlightAnim->setDuration(kHighlightMs);
    connect(_highlightAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _highlightAmount = v.toReal();
        _header->update();
    });
}

TaskBoardSection::~TaskBoardSection() = default;

QList<TaskCard *> TaskBoardSection::cards()
{
    makeLaterCards();
    QList<TaskCard *> out = _byKey.values();
    std::sort(out.begin(), out.end(), [](TaskCard *a, TaskCard *b) { return a->index() < b->index(); });
    return out;
}

void TaskBoardSection::paintHeader(QPainter &p, const TapBox &box) const
{
    const QRectF r = QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_highlightAmount > 0) {
        p.setBrush(TaskPalette::withAlpha(_color, 0.08 * _highlightAmount));
        p.setPen(QPen(TaskPalette::withAlpha(_color, 0.25 * _highlightAmount), 1));
        p.drawRoundedRect(r, 8, 8);
    }
    const qreal barH = _grid ? 12 : 14;
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawRoundedRect(QRectF(8, (box.height() - barH) / 2, 3, barH), 1.5, 1.5);

    QFont font = TextStyle{_grid ? 12 : 13, QFont::Bold, 0, 0, {}}.font();
    p.setFont(font);
    p.setPen(_color);
    const QFontMetrics fm(font);
    const int labelX = 18;
    const QFont countFont = TextStyle{_grid ? 11 : 12, QFont::DemiBold, 0, 0, {}}.font();
    const QString count = QString::number(_tasks.size());
    const int countW = QFontMetrics(countFont).horizontalAdvance(count) + 2;
    // The title is cut only when the header truly cannot hold it, and then
    // the count stays whole beside it.
    const int iconRoom = _grid ? 0 : 30;
    const int labelRoom = std::max(0, box.width() - labelX - 6 - countW - iconRoom);
    const QString label = fm.horizontalAdvance(_label) <= labelRoom ? _label
                                                                     : fm.elidedText(_label, Qt::ElideRight, labelRoom);
    const int labelW = fm.horizontalAdvance(label);
    p.drawText(QRect(labelX, 0, labelW + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    p.setFont(countFont);
    p.setPen(TaskPalette::withAlpha(_color, 0.5));
    p.drawText(QRect(labelX + labelW + 6, 0, countW, box.height()), Qt::AlignVCenter | Qt::AlignLeft, count);

    if (!_grid) {
        const QRectF icon(box.width() - 24, (box.height() - 14) / 2.0, 14, 14);
        if (_highlighted) {
            GlyphIcon::paint(p, icon, GlyphIcon::Kind::highlighter, _color);
        } else {
            QColor faint = AppTheme::current(AppTheme::isDark).smallText;
            faint.setAlphaF(box.isHovered() ? 0.8f : 0.45f);
            GlyphIcon::paint(p, icon, GlyphIcon::Kind::pointingHand, faint);
        }
    }
}

void TaskBoardSection::setViewport(QWidget *viewport)
{
    _viewport = viewport;
}

void TaskBoardSection::setContent(const QString &label, const QColor &color, const TaskRows &tasks, bool grid,
                                  bool highlighted)
{
    // The header shows the label, the colour, the count and the form; the
    // theme repaints the whole board, and the highlight animates on its own.
    const bool headerChanged = !_built || label != _label || color != _color || tasks.size() != _tasks.size()
        || grid != _grid || highlighted != _highlighted;
    _label = label;
    _color = color;
    if (_highlighted != highlighted || !_built) {
        _highlighted = highlighted;
        const qreal target = highlighted ? 1.0 : 0.0;
        if (!_built) {
            _highlightAmount = target;
        } else {
            _highlightAnim->stop();
            _highlightAnim->setStartValue(_highlightAmount);
            _highlightAnim->setEndValue(target);
            _highlightAnim->start();
        }
    }
    // Keys made ahead for these very rows, in this form, against the
    // sightings as they stand.
    std::optional<Prepared> prepared = std::exchange(_prepared, std::nullopt);
    if (prepared
        && (prepared->next < tasks.size() || prepared->grid != grid || (_built && grid != _grid)
            || !prepared->tasks.isSameAs(tasks)))
        prepared.reset();
    if (_built && grid != _grid) {
        // Another card form: no card of the old one stays.
        dropAllCards();
        _firstSeen.clear();
        forgetMeasures();
    }
    _grid = grid;
    _built = true;
    _header->setFixedHeight(_grid ? kGridHeaderHeight : kListHeaderHeight);

    // The board's clock starts for tasks (or grid places) it lists for the
    // first time; a task that left and came back starts again.
    // The same tasks in the same places (an edit of one of them, a
    // notification of other state): every key stays, as does every card.
    bool sameKeys = !prepared && _firstSeen.size() == tasks.size() && _tasks.size() == tasks.size();
    for (qsizetype i = 0; sameKeys && !_grid && i < tasks.size(); ++i)
        sameKeys = tasks[i].id == _tasks[i].id;
    _taskHashes.clear();
    _idHashes.clear();
    _lineHashes.clear();
    if (prepared) {
        releaseOffThread(std::exchange(_firstSeen, std::move(prepared->table)));
        _taskHashes = std::move(prepared->hashes);
        _idHashes = std::move(prepared->idHashes);
        _lineHashes = std::move(prepared->lineHashes);
        releaseGoneCards();
    } else if (!sameKeys && relistChangedRun(tasks)) {
        releaseGoneCards();
    } else if (!sameKeys) {
        const qint64 now = boardClockMs();
        const quint64 listing = ++_listing;
        // The entries this listing keeps, and for each listed task when it
        // was first seen (-1: not listed before).
        qsizetype held = 0;
        std::vector<qint64> seenAt(size_t(tasks.size()), -1);
        std::vector<SeenKey> keys;
        keys.reserve(size_t(tasks.size()));
        for (int i = 0; i < tasks.size(); ++i)
            keys.emplace_back(_grid ? QString::number(i) : tasks[i].id);
        for (int i = 0; i < tasks.size(); ++i) {
            const auto seen = _firstSeen.find(keys[size_t(i)]);
            if (seen != _firstSeen.end() && seen->listing != listing) {
                seen->listing = listing;
                seenAt[size_t(i)] = seen->at;
                ++held;
            }
        }
        const qsizetype stale = _firstSeen.size() - held;
        // The first listing of a task takes its time; the first of two
        // tasks with one key holds it for both.
        const auto list = [&](QHash<SeenKey, Seen> &into) {
            for (int i = 0; i < tasks.size(); ++i) {
                if (&into == &_firstSeen && seenAt[size_t(i)] >= 0)
                    continue;
                Seen &seen = into[keys[size_t(i)]];
                if (seen.listing != listing)
                    seen = Seen{seenAt[size_t(i)] >= 0 ? seenAt[size_t(i)] : now, listing};
            }
        };
        if (stale > held) {
            // Most of the board is new (a paste, a new analysis): one new
            // table rather than a removal per entry that went (each of
            // which moves its neighbours and hashes them again).
            QHash<SeenKey, Seen> next;
            next.reserve(tasks.size());
            list(next);
            releaseOffThread(std::exchange(_firstSeen, std::move(next)));
        } else {
            _firstSeen.reserve(tasks.size());
            list(_firstSeen);
            if (stale > 0)
                _firstSeen.removeIf([listing](const auto &it) { return it.value().listing != listing; });
        }
        releaseGoneCards();
    }
    // A new long list taken in turns whose cards in view all go: its cards
    // are made in turns too. Anything else makes its cards at once, and so
    // do the cards an earlier list left for later.
    _laterCards.clear();
    _cardsInTurns = prepared && _byKey.isEmpty() && !tasks.isEmpty();
    if (tasks.isEmpty())
        releaseTasks(_tasks.size());
    // The section that lets go of a list last would free its tasks here, in
    // the turn the new list lands in (2 ms of it at 20,000 tasks).
    TaskRows gone = std::exchange(_tasks, tasks);
    releaseOffThread(gone.takeAll());
    if (_tasks.isEmpty()) {
        // Nothing to show: give back every card and what measured them.
        dropAllCards();
        forgetMeasures();
        _rowTop.clear();
        _rowHeight.clear();
        _rowEstimated.clear();
        _rowKey = {};
        _pendingRows = 0;
        _firstEstimated = 0;
    }
    _rowsDirty = true;
    syncCards();
    consumeUnseenFlashes();
    if (headerChanged)
        _header->update();
}

bool TaskBoardSection::prepareContent(const TaskRows &tasks, bool grid, const QElapsedTimer &turn, qint64 budgetNs)
{
    if (!_prepared || _prepared->grid != grid || !_prepared->tasks.isSameAs(tasks)) {
        _prepared = Prepared{tasks, grid, ++_listing, boardClockMs(), {}, 0};
        _prepared->table.reserve(tasks.size());
    }
    // In the form the section has now: a new form starts every key afresh.
    const bool keepSightings = !_built || grid == _grid;
    Prepared &p = *_prepared;
    // The clock is read once per this many tasks.
    constexpr qsizetype kChunk = 64;
    for (; p.next < tasks.size(); ++p.next) {
        if (p.next % kChunk == 0 && turn.nsecsElapsed() >= budgetNs)
            return false;
        const qsizetype i = p.next;
        SeenKey key(grid ? QString::number(i) : tasks[i].id);
        // The first of two tasks with one key holds it for both.
        Seen &seen = p.table[key];
        if (seen.listing == p.listing)
            continue;
        const auto before = keepSightings ? _firstSeen.constFind(key) : _firstSeen.cend();
        seen = Seen{before != _firstSeen.cend() ? before->at : p.now, p.listing};
    }
    // Then each task's measure hash: laying the rows out compares them with
    // the last layout's, and hashing 20,000 titles there took 1-2 ms of the
    // turn the page takes the list in.
    p.hashes.reserve(size_t(tasks.size()));
    p.idHashes.reserve(size_t(tasks.size()));
    p.lineHashes.reserve(size_t(tasks.size()));
    for (qsizetype i = qsizetype(p.hashes.size()); i < tasks.size(); ++i) {
        if (i % kChunk == 0 && turn.nsecsElapsed() >= budgetNs)
            return false;
        const TaskItem &task = tasks[i];
        p.hashes.push_back(measureHash(task, measureMarks(task, task.isEnriching)));
        p.idHashes.push_back(qHash(task.id, QHashSeed::globalSeed()));
        p.lineHashes.push_back(qHash(QStringView(task.rawText).trimmed(), QHashSeed::globalSeed()));
    }
    return true;
}

bool TaskBoardSection::relistChangedRun(const TaskRows &tasks)
{
    // A list that differs from the one listed before in one short run (a
    // line typed over, added or taken out, its task moved): the keys of
    // that run are looked up, and every other key stands as it is. Keying
    // and looking up all of a 20,000-task list took 3-4 ms at each analysis.
    // Only a list whose every key was listed once qualifies: a key of the
    // run then stands nowhere outside it.
    if (_grid || _firstSeen.size() != _tasks.size())
        return false;
    const qsizetype oldSize = _tasks.size();
    const qsizetype newSize = tasks.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && _tasks[head].id == tasks[head].id)
        ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head && _tasks[oldSize - 1 - tail].id == tasks[newSize - 1 - tail].id)
        ++tail;
    if (oldSize - head - tail > kChangedRunMax || newSize - head - tail > kChangedRunMax)
        return false;
    QSet<QString> incoming;
    for (qsizetype i = head; i < newSize - tail; ++i)
        incoming.insert(tasks[i].id);
    // Keys that left go; a task that comes back starts again.
    for (qsizetype j = head; j < oldSize - tail; ++j) {
        if (!incoming.contains(_tasks[j].id))
            _firstSeen.remove(SeenKey(_tasks[j].id));
    }
    const qint64 now = boardClockMs();
    const quint64 listing = ++_listing;
    for (qsizetype i = head; i < newSize - tail; ++i) {
        SeenKey key(tasks[i].id);
        if (!_firstSeen.contains(key))
            _firstSeen.insert(std::move(key), Seen{now, listing});
    }
    return true;
}

void TaskBoardSection::releaseGoneCards()
{
    // Cards whose task (or place) is gone go with it.
    for (auto it = _byKey.begin(); it != _byKey.end();) {
        if (!_firstSeen.contains(SeenKey(it.key()))) {
            release(it.value());
            it = _byKey.erase(it);
        } else {
            ++it;
        }
    }
}

TaskCard *TaskBoardSection::makeCard(const TaskItem &task, int index)
{
    auto *card = new TaskCard(_provider, task, {}, {}, index, _grid, _strip);
    // The callbacks ask the card for its task when they run, so a reused
    // card never acts on the task it showed before.
    card->setCallbacks([this, card] { _provider.memo().toggleTaskCompletion(card->task().id); },
                       [this, card] {
                           if (_onClarify)
                               _onClarify(card->task());
                       });
    return card;
}

TaskCard *TaskBoardSection::measurer()
{
    if (!_measurer) {
        // A card that is never shown, asked for the height of the others.
        _measurer = new TaskCard(_provider, TaskItem{}, {}, {}, 0, _grid, _strip);
        _measurer->setObjectName(QStringLiteral("cardMeasurer"));
        _measurer->hide();
    }
    return _measurer;
}

int TaskBoardSection::measure(const TaskItem &task, int width)
{
    // A browser run on the task changes the card while it lasts: measured
    // apart from the cached height of the task itself.
    if (const BrowserAgentRunPtr run = _provider.browser().browserRunForMemoTask(task.id)) {
        // Any key: the answer form shows only for a run with one.
        const BrowserRunView view{QStringLiteral("measure"), run->elapsedSeconds, run->currentLine, run->flashLine,
                                  run->assistQuestion, run->awaitingUserAssist()};
        return measureTask(task, width) + measurer()->browserRunExtra(view, width);
    }
    return measureTask(task, width);
}

// The keys carry their hash, taken with the process's seed as the tables
// take theirs (a zero seed would take the slower of Qt's string hashes).
size_t qHash(const TaskBoardSection::MeasureKey &key, size_t seed)
{
    Q_UNUSED(seed);
    return key.hash;
}

size_t qHash(const TaskBoardSection::SeenKey &key, size_t seed)
{
    Q_UNUSED(seed);
    return key.hash;
}

TaskBoardSection::SeenKey::SeenKey(QString k)
    : hash(qHash(k, QHashSeed::globalSeed()))
    , key(std::move(k))
{
}

bool TaskBoardSection::enrichingShown(const TaskItem &task) const
{
    return task.isEnriching || _provider.enrichment().isEnriching(task.id);
}

std::optional<TaskItem> TaskBoardSection::markedCopy(const TaskItem &task) const
{
    const bool enriching = enrichingShown(task);
    if (enriching == task.isEnriching)
        return std::nullopt;
    std::optional<TaskItem> marked = task;
    marked->isEnriching = enriching;
    return marked;
}

namespace {
quint32 measureMarks(const TaskItem &task, bool enriching)
{
    return quint32(task.alarmDateTime && !task.isCompleted) | quint32(task.needsClarification) << 1
        | quint32(task.hasImage()) << 2 | quint32(task.hasEnrichment()) << 3 | quint32(enriching) << 4
        | quint32(task.hasSubtasks()) << 5 | quint32(task.dDay.has_value()) << 6 | quint32(task.category) << 7;
}

size_t measureHash(const TaskItem &task, quint32 marks)
{
    return qHashMulti(qHash(task.displayText, QHashSeed::globalSeed()), marks, task.dDay.value_or(0));
}
} // namespace

TaskBoardSection::MeasureKey TaskBoardSection::measureKey(const TaskItem &task, bool enriching)
{
    const quint32 marks = measureMarks(task, enriching);
    return {measureHash(task, marks), task.displayText, marks, task.dDay.value_or(0)};
}

std::vector<qsizetype> TaskBoardSection::placesOf(const QSet<QString> &ids) const
{
    std::vector<qsizetype> places;
    if (ids.isEmpty())
        return places;
    // A few ids (the tasks an analysis sends to be enriched) are compared in
    // place: hashing 20,000 ids to look each up cost more.
    constexpr qsizetype kComparedInPlace = 8;
    // With the ids' hashes made ahead, only those are read.
    if (qsizetype(_idHashes.size()) == _tasks.size() && ids.size() <= kComparedInPlace) {
        std::vector<std::pair<size_t, const QString *>> wanted;
        for (const QString &id : ids)
            wanted.emplace_back(qHash(id, QHashSeed::globalSeed()), &id);
        for (size_t i = 0; i < _idHashes.size(); ++i) {
            for (const auto &[hash, id] : wanted) {
                if (_idHashes[i] == hash && _tasks[qsizetype(i)].id == *id) {
                    places.push_back(qsizetype(i));
                    break;
                }
            }
        }
        return places;
    }
    if (ids.size() > kComparedInPlace) {
        for (qsizetype i = 0; i < _tasks.size(); ++i)
            if (ids.contains(_tasks[i].id))
                places.push_back(i);
        return places;
    }
    const QList<QString> wanted = ids.values();
    for (qsizetype i = 0; i < _tasks.size(); ++i) {
        const QString &id = _tasks[i].id;
        for (const QString &w : wanted) {
            if (id == w) {
                places.push_back(i);
                break;
            }
        }
    }
    return places;
}

void TaskBoardSection::findMarkedApart()
{
    const QSet<QString> &enriching = _provider.enrichment().enrichingNow();
    if (_markedApart && _markedApart->tasks.isSameAs(_tasks) && _markedApart->enriching == enriching)
        return;
    std::vector<qsizetype> places = placesOf(enriching);
    // A task that carries the mark itself was hashed with it.
    std::erase_if(places, [this](qsizetype i) { return _tasks[i].isEnriching; });
    _markedApart = MarkedApart{_tasks, enriching, std::move(places)};
}

bool TaskBoardSection::keysMadeAhead() const
{
    // While no browser run stands, a task's hash is the one made ahead with
    // its list, where there is one, unless the enrichment marks the task
    // apart from it (findMarkedApart, brought up to date by each pass that
    // keys rows).
    return qsizetype(_taskHashes.size()) == _tasks.size() && _provider.browser().browserRuns().isEmpty() && _markedApart
        && _markedApart->tasks.isSameAs(_tasks);
}

size_t TaskBoardSection::rowKey(qsizetype row) const
{
    const bool madeAhead = keysMadeAhead();
    // A card a browser run changes is measured as it stands: no key.
    const auto keyOf = [this, madeAhead](qsizetype i) -> size_t {
        if (madeAhead && !std::binary_search(_markedApart->places.cbegin(), _markedApart->places.cend(), i))
            return _taskHashes[size_t(i)] | 1;
        const TaskItem &task = _tasks[i];
        if (_provider.browser().browserRunForMemoTask(task.id))
            return 0;
        return measureHash(task, measureMarks(task, enrichingShown(task))) | 1;
    };
    if (!_grid)
        return keyOf(row);
    const size_t left = keyOf(2 * row);
    if (2 * row + 1 >= _tasks.size() || left == 0)
        return left;
    const size_t right = keyOf(2 * row + 1);
    return right == 0 ? 0 : qHashMulti(left, right) | 1;
}

int TaskBoardSection::measureTask(const TaskItem &task, int width)
{
    const bool enriching = enrichingShown(task);
    Measured &m = _measured[measureKey(task, enriching)];
    if (!m.shaped) {
        const std::optional<TaskItem> marked = markedCopy(task);
        m.shape = measurer()->shapeOf(marked ? *marked : task);
        m.shaped = true;
    }
    if (m.pass != _measurePass)
        ++_measuredInPass;
    m.pass = _measurePass;
    // The text was measured once; another width only breaks it anew.
    if (m.width != width) {
        m.height = measurer()->heightFor(m.shape, width);
        m.width = width;
    }
    return m.height;
}

int TaskBoardSection::stripWidth() const
{
    // The page is never wider than its viewport: a strip wider than that
    // has not yet heard that the page's scroll bar came.
    if (_strip->width() > 0 && _strip->isVisible())
        return (_viewport ? qMin(_strip->width(), _viewport->width()) : _strip->width()) - scrollBarToCome();
    // Not laid out yet: the viewport's width is the best guess.
    if (_viewport && _viewport->width() > 0)
        return _viewport->width() - scrollBarToCome();
    return kFallbackWidth;
}

int TaskBoardSection::scrollBarToCome() const
{
    auto *area = _viewport ? qobject_cast<QAbstractScrollArea *>(_viewport->parentWidget()) : nullptr;
    if (!area || area->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        return 0;
    QScrollBar *bar = area->verticalScrollBar();
    if (bar->isVisible() || area->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar))
        return 0;
    // Even at the least height a card has, these rows overflow the page.
    const qsizetype rows = _grid ? (_tasks.size() + 1) / 2 : _tasks.size();
    if (rows * kLeastRowHeight <= 2 * _viewport->height())
        return 0;
    return bar->sizeHint().width();
}

void TaskBoardSection::forgetMeasures()
{
    _measured = {};
    // Heights kept by key were measured by the measurer that goes.
    _rowKey.clear();
    _rowKeyWidth = -1;
    delete _measurer;
    _measurer = nullptr;
    _rowsDirty = true;
}

void TaskBoardSection::layoutRows()
{
    // Other words or another theme: every text is measured anew, by a
    // measurer made in them.
    const MeasureContext context{_provider.locale(), AppTheme::isDark};
    if (context != _measureContext) {
        forgetMeasures();
        _measureContext = context;
    }
    const int width = stripWidth();
    if (width != _rowsWidth) {
        _rowsWidth = width;
        _rowsDirty = true;
    }
    if (!_rowsDirty)
        return;
    _rowsDirty = false;
    ++_layouts;
    ++_measurePass;
    _measuredInPass = 0;
    // Room for every task at once, and for a quarter of them new beside
    // what the table holds: a refresh mostly lists texts it measured
    // before. Room for all of them new as well doubled a table the size of
    // a 20,000-task list (3 MB more, and both tables held while it moved);
    // a paste of more new texts grows it in its own steps, each of which
    // moves entries whose keys keep their hash.
    const qsizetype room = std::max(_measured.size(), _tasks.size()) + _tasks.size() / 4;
    if (_measured.capacity() < room)
        _measured.reserve(room);
    const qsizetype rows = _grid ? (_tasks.size() + 1) / 2 : _tasks.size();
    const int gap = _grid ? kGridGap : 0;
    // A row under the band whose tasks key as they did at the last layout,
    // at this width, keeps the height it had then, without a look into the
    // table of measures: at 20,000 tasks those looks took 3-5 ms at every
    // refresh that changed one line. The keys are the measures' own hashes.
    const qsizetype oldRows = std::min<qsizetype>(_rowHeight.size(), qsizetype(_rowKey.size()));
    const bool keysHold = _rowKeyWidth == width;
    const std::vector<bool> wasEstimated = std::exchange(_rowEstimated, std::vector<bool>(size_t(rows), false));
    _rowTop.resize(rows);
    _rowHeight.resize(rows);
    _rowKey.resize(size_t(rows), 0);
    _reusedInPass = 0;
    _pendingRows = 0;
    _firstEstimated = rows;
    // Measuring every row of a long list at once held the UI thread for
    // tens of milliseconds (the titles that need the line breaker are
    // shaped). The rows down to what the viewport shows, with the margin,
    // are measured now; under them a row takes its known height if its
    // tasks were measured at this width before, else the mean of the rows
    // measured so far, and later turns measure it. The band is read before
    // the page has settled: syncCards measures any estimated row it then
    // finds in view. A short list is measured whole: it costs a
    // millisecond or two, and its rows never stand at an estimate.
    const int bottom = inView() && rows > kRowsMeasuredAtOnce ? band().bottom() : std::numeric_limits<int>::max();
    findMarkedApart();
    // A list row's key is then its task's hash as it stands: read in place,
    // it keeps a long list's layout to a few nanoseconds a row.
    const bool plainKeys = !_grid && keysMadeAhead() && _markedApart->places.empty();
    const auto keyOfRow = [&](qsizetype r) { return plainKeys ? _taskHashes[size_t(r)] | 1 : rowKey(r); };
    qint64 exactSum = 0;
    qsizetype exactCount = 0;
    int fallback = -1;
    int y = 0;
    for (qsizetype r = 0; r < rows; ++r) {
        if (r > 0)
            y += gap;
        _rowTop[r] = y;
        std::optional<int> h;
        std::optional<size_t> key;
        if (y <= bottom) {
            h = measureRow(r);
        } else {
            if (keysHold && r < oldRows && !wasEstimated[size_t(r)] && _rowKey[size_t(r)] != 0) {
                key = keyOfRow(r);
                if (*key == _rowKey[size_t(r)]) {
                    h = _rowHeight[r];
                    ++_reusedInPass;
                }
            }
            if (!h)
                h = knownRowHeight(r);
        }
        // The first layout of a list knows no row under the band: no key is
        // taken for those.
        _rowKey[size_t(r)] = h ? (key ? *key : keyOfRow(r)) : 0;
        if (h) {
            exactSum += *h;
            ++exactCount;
        } else {
            if (exactCount == 0 && fallback < 0)
                fallback = measurer()->heightFor(TaskCardShape{}, _grid ? (width - kGridGap) / 2 : width);
            h = exactCount > 0 ? int(exactSum / exactCount) : fallback;
            _rowEstimated[size_t(r)] = true;
            _firstEstimated = qMin(_firstEstimated, r);
            ++_pendingRows;
        }
        _rowHeight[r] = *h;
        y += *h;
    }
    _rowKeyWidth = width;
    if (_pendingRows == 0)
        pruneMeasures();
    setStripHeight(y);
}

int TaskBoardSection::measureRow(qsizetype row)
{
    if (!_grid)
        return measure(_tasks[row], _rowsWidth);
    const int cell = (_rowsWidth - kGridGap) / 2;
    int h = measure(_tasks[2 * row], cell);
    if (2 * row + 1 < _tasks.size())
        h = qMax(h, measure(_tasks[2 * row + 1], cell));
    return h;
}

std::optional<int> TaskBoardSection::knownRowHeight(qsizetype row)
{
    if (!_grid)
        return knownHeight(_tasks[row], _rowsWidth);
    const int cell = (_rowsWidth - kGridGap) / 2;
    const std::optional<int> left = knownHeight(_tasks[2 * row], cell);
    if (!left || 2 * row + 1 >= _tasks.size())
        return left;
    const std::optional<int> right = knownHeight(_tasks[2 * row + 1], cell);
    if (!right)
        return std::nullopt;
    return qMax(*left, *right);
}

std::optional<int> TaskBoardSection::knownHeight(const TaskItem &task, int width)
{
    // The first list the board gets (the app's start) has nothing to look up.
    if (_measured.isEmpty())
        return std::nullopt;
    // A browser run's row is measured with the run as it stands.
    if (_provider.browser().browserRunForMemoTask(task.id))
        return std::nullopt;
    const auto it = _measured.find(measureKey(task, enrichingShown(task)));
    if (it == _measured.end() || !it->shaped || it->width != width)
        return std::nullopt;
    if (it->pass != _measurePass)
        ++_measuredInPass;
    it->pass = _measurePass;
    return it->height;
}

void TaskBoardSection::measureRowsThrough(int bottom, const QElapsedTimer *turn)
{
    const qsizetype rows = _rowTop.size();
    if (_pendingRows == 0 || _firstEstimated >= rows)
        return;
    const int gap = _grid ? kGridGap : 0;
    findMarkedApart();
    qsizetype r = _firstEstimated;
    int y = _rowTop[r];
    bool moved = false;
    for (; r < rows && _pendingRows > 0; ++r) {
        if (y > bottom || (turn && turn->nsecsElapsed() >= qint64(kLaterRowsSliceUs) * 1000))
            break;
        _rowTop[r] = y;
        if (_rowEstimated[size_t(r)]) {
            const int h = measureRow(r);
            moved = moved || h != _rowHeight[r];
            _rowHeight[r] = h;
            _rowKey[size_t(r)] = rowKey(r);
            _rowEstimated[size_t(r)] = false;
            --_pendingRows;
        }
        y += _rowHeight[r] + gap;
    }
    _firstEstimated = r;
    while (_firstEstimated < rows && !_rowEstimated[size_t(_firstEstimated)])
        ++_firstEstimated;
    if (moved) {
        // The rows measured lie under everything shown (the rows in view
        // were measured before their cards were made): only the rows under
        // them and the section's height move.
        placeRowsFrom(r);
        setStripHeight(_rowTop.last() + _rowHeight.last());
    }
    if (_pendingRows == 0)
        pruneMeasures();
}

void TaskBoardSection::placeRowsFrom(qsizetype row)
{
    const int gap = _grid ? kGridGap : 0;
    int y = row > 0 ? _rowTop[row - 1] + _rowHeight[row - 1] + gap : 0;
    for (qsizetype r = row; r < _rowTop.size(); ++r) {
        _rowTop[r] = y;
        y += _rowHeight[r] + gap;
    }
}

bool TaskBoardSection::measureLaterRows()
{
    if (_pendingRows == 0 || !inView())
        return false;
    const MeasureContext context{_provider.locale(), AppTheme::isDark};
    if (_rowsDirty || context != _measureContext || stripWidth() != _rowsWidth) {
        // The rows are laid out anew, from the top.
        syncCards();
        return _pendingRows > 0;
    }
    QElapsedTimer turn;
    turn.start();
    measureRowsThrough(std::numeric_limits<int>::max(), &turn);
    return _pendingRows > 0;
}

void TaskBoardSection::pruneMeasures()
{
    // Measures of texts no longer listed (edited lines) do not pile up.
    if (_measured.size() <= 2 * _tasks.size() + 64)
        return;
    const quint32 pass = _measurePass;
    // Rows that kept their heights did not look into the table: the
    // measures of their tasks are marked as used now, before any goes.
    if (_reusedInPass > 0) {
        _reusedInPass = 0;
        for (qsizetype r = 0; r < _rowHeight.size(); ++r)
            knownRowHeight(r);
    }
    // Most go (the texts of a big paste replaced): a new table of those
    // that stay, rather than a removal per entry that goes.
    QHash<MeasureKey, Measured> kept;
    kept.reserve(_measuredInPass);
    for (auto it = _measured.begin(); it != _measured.end(); ++it) {
        if (it->pass == pass)
            kept.insert(it.key(), std::move(it.value()));
    }
    releaseOffThread(std::exchange(_measured, std::move(kept)));
}

void TaskBoardSection::setStripHeight(int height)
{
    if (_strip->minimumHeight() == height)
        return;
    _strip->setFixedHeight(height);
    // The rows are often measured inside a layout pass (the strip's new
    // width arrives through it). A layout that is being applied drops
    // the news that a child's height changed: the section kept its old
    // height and the page placed the next group over this one's last
    // cards, or left a gap under them. Once the pass is over, the
    // section and the page lay out again from the new height.
    if (!_relayoutQueued) {
        _relayoutQueued = true;
        QTimer::singleShot(0, this, [this] {
            _relayoutQueued = false;
            layout()->invalidate();
            updateGeometry();
        });
    }
}

QRect TaskBoardSection::cardRect(int index) const
{
    if (index < 0 || index >= _tasks.size())
        return {};
    const int row = _grid ? index / 2 : index;
    if (row >= _rowTop.size())
        return {};
    QRect r;
    if (_grid) {
        const int cell = (_rowsWidth - kGridGap) / 2;
        r = QRect(index % 2 == 0 ? 0 : cell + kGridGap, _rowTop[row], cell, _rowHeight[row]);
    } else {
        r = QRect(0, _rowTop[row], _rowsWidth, _rowHeight[row]);
    }
    return r.translated(_strip->pos());
}

bool TaskBoardSection::inView() const
{
    // A section not on screen (hidden, on the tab not shown, in a window
    // not shown yet) has no cards; it makes them when it is shown.
    return _viewport && !_tasks.isEmpty() && _strip->isVisible();
}

QRect TaskBoardSection::band() const
{
    // What the viewport shows, in the strip's coordinates, a quarter of a
    // viewport more above and below so that a short scroll finds its cards made.
    const QRect view = _viewport->rect();
    const QPoint origin = _strip->mapTo(_viewport, QPoint(0, 0));
    const int margin = view.height() / 4;
    return QRect(-origin.x(), -origin.y() - margin, qMax(view.width(), 1), view.height() + 2 * margin);
}

void TaskBoardSection::settlePage()
{
    // A section above that was shown in the same pass set its height a
    // moment ago, and the page hears of it only through posted layout
    // requests: until then this section sits right under that one's header
    // and would make cards for a place far out of view (twenty wasted cards
    // on a start with three long sections). The requests are settled here,
    // from this section up to the scroll area that sizes the page.
    QWidget *page = parentWidget();
    if (!page || !page->layout() || !_viewport)
        return;
    layout()->activate();
    page->layout()->activate();
    QCoreApplication::sendPostedEvents(_viewport, QEvent::LayoutRequest);
}

void TaskBoardSection::syncCards()
{
    QElapsedTimer slice;
    slice.start();
    _syncQueued = false;
    if (!inView()) {
        _cardsInTurns = false;
        _laterRows->stop();
        dropAllCards();
        return;
    }
    layoutRows();
    settlePage();
    const QRect visible = band();
    // Rows scrolled into (or found in view once the page settled) that
    // stand at an estimate are measured before their cards are made.
    measureRowsThrough(visible.bottom(), nullptr);
    if (_pendingRows > 0 && !_laterRows->isActive())
        _laterRows->start();
    const auto firstRow = std::upper_bound(_rowTop.cbegin(), _rowTop.cend(), visible.top()) - _rowTop.cbegin() - 1;
    const auto endRow = std::lower_bound(_rowTop.cbegin(), _rowTop.cend(), visible.bottom() + 1) - _rowTop.cbegin();
    const int perRow = _grid ? 2 : 1;
    const int first = int(qMax<qsizetype>(0, firstRow)) * perRow;
    const int end = qMin(int(endRow) * perRow, int(_tasks.size()));

    QHash<QString, TaskCard *> wanted;
    wanted.reserve(qMax(0, end - first));
    for (int i = first; i < end; ++i)
        wanted.insert(_grid ? QString::number(i) : _tasks[i].id, nullptr);
    for (auto it = _byKey.begin(); it != _byKey.end();) {
        if (!wanted.contains(it.key())) {
            release(it.value());
            it = _byKey.erase(it);
        } else {
            ++it;
        }
    }

    // A new long list, every card in view new: only the cards whose turn in
    // the stagger comes now are made in this turn, the others in the turns
    // after (see makeCardsInTurn). A sync that looks elsewhere (a scroll, a
    // resize) makes them all at once; rows laid out again at the same width
    // (a task being enriched, as an analysis's follow-up starts) leave them
    // to their turns, each made where its row then stands.
    const bool inTurns = std::exchange(_cardsInTurns, false)
        || (!_laterCards.isEmpty() && visible == _laterBand && _rowsWidth == _laterWidth);
    const qint64 sliceNs = std::exchange(_cardsSliceNs, 0);
    _laterCards.clear();
    // Where the viewport looks, in the strip's coordinates: a card outside it
    // cannot be seen before a scroll, which makes it.
    const int margin = _viewport->rect().height() / 4;
    const QRect view = visible.adjusted(0, margin, 0, -margin);
    MemoController &memo = _provider.memo();

    const qint64 now = boardClockMs();
    bool madeOne = false;
    for (int i = first; i < end; ++i) {
        const QString key = _grid ? QString::number(i) : _tasks[i].id;
        TaskCard *card = _byKey.value(key);
        // The stagger plays over the first screen only: a card further
        // down appears at once when scrolled to, not 40 ms times its
        // place in the list later.
        const int firstScreen = _viewport ? _viewport->height() : height();
        const int slot = cardRect(i).top() < firstScreen ? i : 0;
        const qint64 firstSeen = card ? 0 : _firstSeen.value(SeenKey(key), Seen{now, 0}).at;
        if (!card && inTurns) {
            // Until its turn a card is fully transparent: one made before
            // that turn looks as one made with the list. A card out of view
            // (the band's margin) cannot be seen before a scroll, which makes
            // it; it comes in the stagger's order all the same. A card that
            // flashes as new starts its flash with the list.
            const bool shown = view.intersects(cardRect(i).translated(-_strip->pos()));
            const bool due = firstSeen + qint64(shown ? slot : i) * TaskCard::kStaggerMs - now <= cardLeadMs
                || (memo.hasPendingTaskFlashes() && memo.isTaskFlashPending(_tasks[i].rawText));
            const bool room = sliceNs > 0 && (!madeOne || slice.nsecsElapsed() < sliceNs);
            if (!due && !room) {
                _laterCards.append(i);
                continue;
            }
        }
        const std::optional<TaskItem> marked = markedCopy(_tasks[i]);
        const TaskItem &task = marked ? *marked : _tasks[i];
        if (card) {
            card->setTask(task, i);
        } else {
            const qint64 elapsed = now - firstSeen;
            if (!_pool.isEmpty()) {
                card = _pool.takeLast();
                card->rebind(task, i);
            } else {
                card = makeCard(task, i);
            }
            madeOne = true;
            _unseenFlashes.remove(task.rawText.trimmed());
            card->resumeEntrance(elapsed, !_grid, slot);
            _byKey.insert(key, card);
        }
        card->setGeometry(cardRect(i).translated(-_strip->pos()));
        if (card->isHidden())
            card->show();
    }
    if (_laterCards.isEmpty()) {
        _cardsLater->stop();
    } else {
        _laterBand = visible;
        _laterWidth = _rowsWidth;
        if (!_cardsLater->isActive())
            _cardsLater->start();
    }
}

void TaskBoardSection::makeCardsInTurn()
{
    if (_laterCards.isEmpty())
        return;
    // A slice of its own turn; in another slice's turn only the cards whose
    // turn in the stagger comes.
    _cardsSliceNs = IdleSlices::claim() ? qint64(cardsSliceUs) * 1000 : 0;
    syncCards();
}

void TaskBoardSection::makeLaterCards()
{
    if (_laterCards.isEmpty())
        return;
    _laterCards.clear();
    syncCards();
}

void TaskBoardSection::refreshCards(bool relayout)
{
    if (relayout)
        _rowsDirty = true;
    syncCards();
}

void TaskBoardSection::refreshMarks(const QSet<QString> &ids)
{
    const MeasureContext context{_provider.locale(), AppTheme::isDark};
    // Rows that are to be laid out anyway (or not shown) wait for that.
    if (!inView() || _rowsDirty || context != _measureContext || stripWidth() != _rowsWidth
        || _rowHeight.size() != (_grid ? (_tasks.size() + 1) / 2 : _tasks.size())) {
        refreshCards(true);
        return;
    }
    findMarkedApart();
    qsizetype firstMoved = -1;
    for (const qsizetype i : placesOf(ids)) {
        const qsizetype r = _grid ? i / 2 : i;
        // A row at an estimate is measured, with its mark, in its turn.
        if (_rowEstimated[size_t(r)])
            continue;
        const int h = measureRow(r);
        _rowKey[size_t(r)] = rowKey(r);
        if (h != _rowHeight[r]) {
            _rowHeight[r] = h;
            if (firstMoved < 0)
                firstMoved = r;
        }
    }
    if (firstMoved >= 0) {
        placeRowsFrom(firstMoved);
        setStripHeight(_rowTop.last() + _rowHeight.last());
    }
    syncCards();
}

void TaskBoardSection::release(TaskCard *card)
{
    card->hide();
    // An idle card shows the next task that needs one, with a state of its
    // own (a task with a new id enters anew); anything else goes (later: it
    // may be inside its own click handler).
    if (card->isIdle() && _pool.size() < kPoolMax)
        _pool.append(card);
    else
        card->deleteLater();
}

void TaskBoardSection::dropAllCards()
{
    _laterCards.clear();
    _cardsLater->stop();
    for (TaskCard *card : std::as_const(_byKey)) {
        card->hide();
        card->deleteLater();
    }
    _byKey.clear();
    for (TaskCard *card : std::as_const(_pool))
        card->deleteLater();
    _pool.clear();
}

void TaskBoardSection::consumeUnseenFlashes()
{
    // A new task without a card still has its flash time: the mark is used
    // up when that flash would have ended, so the task does not flash later
    // when it scrolls into view.
    MemoController &memo = _provider.memo();
    // Nearly always nothing flashes: no pass over every task then.
    if (!memo.hasPendingTaskFlashes())
        return;
    const QSet<QString> &pending = memo.pendingTaskFlashes();
    QStringList wanted;
    for (const QString &key : pending) {
        if (!_unseenFlashes.contains(key))
            wanted.append(key);
    }
    if (wanted.isEmpty())
        return;
    QSet<QString> shown;
    for (TaskCard *card : std::as_const(_byKey))
        shown.insert(card->task().rawText.trimmed());
    wanted.removeIf([&shown](const QString &key) { return shown.contains(key); });
    // An analysis marks at most three new lines: each is looked for in the
    // list by comparing in place. Trimming and hashing every task's line
    // cost 3-4 ms a page at 20,000 tasks in the turn the list landed in.
    // Many marks at once (never seen) go through one set of the list's lines.
    QSet<QString> found;
    if (wanted.size() <= kFlashKeysLookedForInPlace && qsizetype(_lineHashes.size()) == _tasks.size()) {
        // With the lines' hashes made ahead, only those are read (the lines
        // of 20,000 tasks took a third of a millisecond of the turn).
        std::vector<size_t> hashes;
        for (const QString &key : std::as_const(wanted))
            hashes.push_back(qHash(QStringView(key), QHashSeed::globalSeed()));
        for (size_t i = 0; i < _lineHashes.size() && found.size() < wanted.size(); ++i) {
            for (qsizetype k = 0; k < wanted.size(); ++k) {
                if (_lineHashes[i] == hashes[size_t(k)]
                    && QStringView(_tasks[qsizetype(i)].rawText).trimmed() == wanted[k])
                    found.insert(wanted[k]);
            }
        }
    } else if (wanted.size() <= kFlashKeysLookedForInPlace) {
        for (qsizetype i = 0; i < _tasks.size() && found.size() < wanted.size(); ++i) {
            const QStringView line = QStringView(_tasks[i].rawText).trimmed();
            for (const QString &key : std::as_const(wanted))
                if (line == key)
                    found.insert(key);
        }
    } else {
        QSet<QString> lines;
        lines.reserve(_tasks.size());
        for (qsizetype i = 0; i < _tasks.size(); ++i)
            lines.insert(_tasks[i].rawText.trimmed());
        for (const QString &key : std::as_const(wanted))
            if (lines.contains(key))
                found.insert(key);
    }
    for (const QString &key : std::as_const(found)) {
        _unseenFlashes.insert(key);
        QTimer::singleShot(FlashHighlight::kDurationMs, this, [this, key] {
            if (!_unseenFlashes.remove(key))
                return; // a card took over the flash
            _provider.memo().consumeTaskFlash(key);
        });
    }
}

void TaskBoardSection::queueSync()
{
    if (_syncQueued)
        return;
    _syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (_syncQueued)
            syncCards();
    });
}

void TaskBoardSection::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A section above grew or shrank: another part of this one is in view.
    queueSync();
}

void TaskBoardSection::changeEvent(QEvent *event)
{
    // Another font measures every text anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        forgetMeasures();
        queueSync();
    }
    QWidget::changeEvent(event);
}

void TaskBoardSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncCards();
}

void TaskBoardSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (isHidden())
        dropAllCards();
}

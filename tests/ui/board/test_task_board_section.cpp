#include "workspace_fixture.h"

#include "providers/board/task_rows.h"
#include "providers/memo/enrichment_controller.h"
#include "utils/idle_slices.h"
#include "widgets/board/task_board_section.h"
#include "widgets/board/task_card.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <limits>

// A long list is measured at once only down to what the viewport shows; the
// rows under that stand at an estimate until later turns measure them.
class TestTaskBoardSection : public QObject
{
    Q_OBJECT

private:
    // One section in a scrolled page, as the board holds it.
    struct Board
    {
        BoardFixture f;
        QScrollArea scroll;
        TaskBoardSection *section = nullptr;
        QList<TaskItem> tasks;
        bool grid = false;

        Board()
        {
            scroll.setWidgetResizable(true);
            scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto *page = new QWidget;
            auto *v = new QVBoxLayout(page);
            v->setContentsMargins(0, 0, 0, 0);
            v->addWidget(section = new TaskBoardSection(f.p(), {}, page));
            v->addStretch();
            scroll.setWidget(page);
            section->setViewport(scroll.viewport());
            QObject::connect(scroll.verticalScrollBar(), &QScrollBar::valueChanged, section,
                             [this] { section->syncCards(); });
            scroll.resize(520, 600);
            scroll.show();
        }

        void list(QList<TaskItem> next)
        {
            tasks = std::move(next);
            section->setContent(QStringLiteral("Today"), Qt::blue, TaskRows(tasks), grid, false);
        }

        // A new long list as the board takes it (an analysis, the start):
        // keyed ahead, then taken with those very rows.
        void listPrepared(QList<TaskItem> next)
        {
            tasks = std::move(next);
            const TaskRows rows(tasks);
            QElapsedTimer turn;
            turn.start();
            while (!section->prepareContent(rows, grid, turn, std::numeric_limits<qint64>::max())) {
            }
            section->setContent(QStringLiteral("Today"), Qt::blue, rows, grid, false);
        }

        // The cards shown, by their place in the list, read without asking
        // the section (which would make the cards still to come).
        QHash<int, TaskCard *> made() const
        {
            QHash<int, TaskCard *> out;
            for (TaskCard *card : section->findChildren<TaskCard *>())
                if (card->isVisible() && card->objectName() != QLatin1String("cardMeasurer"))
                    out.insert(card->index(), card);
            return out;
        }

        // The places whose card the viewport shows at least in part.
        QList<int> inView() const
        {
            QList<int> out;
            const QRect view = scroll.viewport()->rect();
            for (int i = 0; i < tasks.size(); ++i) {
                const QRect r = section->cardRect(i).translated(section->mapTo(scroll.viewport(), QPoint(0, 0)));
                if (r.intersects(view))
                    out << i;
                else if (r.top() > view.bottom())
                    break;
            }
            return out;
        }

        // Every place in view has its card, showing its task.
        bool viewMade() const
        {
            const QHash<int, TaskCard *> cards = made();
            const QList<int> places = inView();
            return !places.isEmpty() && std::all_of(places.cbegin(), places.cend(), [&](int i) {
                return cards.contains(i) && cards[i]->task().id == tasks[i].id;
            });
        }

        // The page takes the section's new height, with no timer run.
        QScrollBar *settledBar()
        {
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return scroll.verticalScrollBar();
        }

        int rows() const { return int(grid ? (tasks.size() + 1) / 2 : tasks.size()); }
        QRect rowRect(int row) const { return section->cardRect(grid ? 2 * row : row); }

        // The task as its card shows it: with the enriching mark the
        // enrichment keeps beside the list.
        TaskItem shownTask(int i) const
        {
            TaskItem task = tasks[i];
            task.isEnriching = task.isEnriching || f.provider->enrichment().isEnriching(task.id);
            return task;
        }

        // The row's height as a card measures it, every task of the row at once.
        int measuredRow(int row) const
        {
            TaskCard probe(*f.provider, TaskItem{}, {}, {}, 0, grid, section);
            probe.hide();
            const int width = rowRect(row).width();
            int h = probe.heightFor(shownTask(grid ? 2 * row : row), width);
            if (grid && 2 * row + 1 < tasks.size())
                h = qMax(h, probe.heightFor(shownTask(2 * row + 1), width));
            return h;
        }

        // Where each card shows, in the viewport.
        QHash<QString, QPoint> shown() const
        {
            QHash<QString, QPoint> at;
            for (TaskCard *card : section->cards())
                at.insert(card->task().id, card->mapTo(scroll.viewport(), QPoint(0, 0)));
            return at;
        }
    };

    // Short titles among long ones that take two or three lines: an
    // estimate from the first screen is off for the rows under it.
    static QList<TaskItem> mixed(int n, const QString &prefix)
    {
        QList<TaskItem> tasks;
        for (int i = 0; i < n; ++i) {
            const QString text = i % 4 == 1
                ? QStringLiteral("%1 a long errand that takes more than one line on the board, with words enough to "
                                 "wrap at the width of a card %2")
                      .arg(prefix)
                      .arg(i)
                : QStringLiteral("%1 errand %2").arg(prefix).arg(i);
            tasks << BoardFixture::task(prefix + QString::number(i), text, TaskPriority::today);
        }
        return tasks;
    }

    // Each card sits where its row is laid out, at its own height, the
    // rows one under the other.
    static void checkCards(const Board &b, bool ownHeights = true)
    {
        const auto cards = b.section->cards();
        QVERIFY(!cards.isEmpty());
        for (TaskCard *card : cards) {
            QVERIFY(card->isVisible());
            QCOMPARE(card->task().id, b.tasks[card->index()].id);
            QCOMPARE(card->geometry().translated(card->parentWidget()->pos()), b.section->cardRect(card->index()));
            if (!ownHeights)
                continue;
            if (b.grid)
                QVERIFY(card->height() >= card->heightForWidth(card->width()));
            else
                QVERIFY2(card->height() == card->heightForWidth(card->width()),
                         qPrintable(QStringLiteral("%1 (%2) is %3 high, needs %4")
                                        .arg(card->index())
                                        .arg(card->task().displayText)
                                        .arg(card->height())
                                        .arg(card->heightForWidth(card->width()))));
        }
    }

    // A card given another task answers for its own height once its
    // layout request has run.
    static bool atOwnHeights(const Board &b)
    {
        for (TaskCard *card : b.section->cards()) {
            const int needed = card->heightForWidth(card->width());
            if (b.grid ? card->height() < needed : card->height() != needed)
                return false;
        }
        return true;
    }

    // Every row from the first to `through` has its measured height and
    // sits right under the one before.
    static void checkRows(const Board &b, int through)
    {
        const int gap = b.grid ? TaskBoardSection::kGridGap : 0;
        for (int row = 0; row <= through; ++row) {
            QCOMPARE(b.rowRect(row).height(), b.measuredRow(row));
            if (row > 0)
                QCOMPARE(b.rowRect(row).top(), b.rowRect(row - 1).bottom() + 1 + gap);
        }
    }

private Q_SLOTS:
    void laterRowsSettleToTheirMeasuredHeights_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("list") << false;
        QTest::newRow("grid") << true;
    }

    void laterRowsSettleToTheirMeasuredHeights()
    {
        QFETCH(bool, grid);
        Board b;
        b.grid = grid;
        QVERIFY(QTest::qWaitForWindowExposed(&b.scroll));
        b.list(mixed(400, QStringLiteral("t")));
        QVERIFY(!b.section->rowsSettled());
        checkCards(b);
        const auto before = b.shown();

        QTRY_VERIFY(b.section->rowsSettled());
        checkRows(b, b.rows() - 1);
        // The section (and the page) take the rows' settled height.
        QTRY_COMPARE(b.section->height(), b.rowRect(b.rows() - 1).bottom() + 1 + TaskBoardSection::kSectionGap);
        QTRY_VERIFY(b.scroll.widget()->height() >= b.rowRect(b.rows() - 1).bottom() + 1);
        // What showed stayed where it was.
        QCOMPARE(b.shown(), before);
        checkCards(b);
    }

    void aRowUnderTheScreenKeepsItsHeightOnlyWhileItsTasksStay_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("list") << false;
        QTest::newRow("grid") << true;
    }

    // A list laid out again with most rows as they were (a line typed over
    // far down): rows under the screen keep their heights at once, a row
    // whose task changed (longer, shorter, marked) or moved takes its own,
    // and every row settles to what a card measures.
    void aRowUnderTheScreenKeepsItsHeightOnlyWhileItsTasksStay()
    {
        QFETCH(bool, grid);
        Board b;
        b.grid = grid;
        QVERIFY(QTest::qWaitForWindowExposed(&b.scroll));
        b.list(mixed(400, QStringLiteral("t")));
        QTRY_VERIFY(b.section->rowsSettled());

        QList<TaskItem> next = b.tasks;
        // Short to long, long to short, a mark that adds a line, and one
        // task taken out so that the rows under it shift by a task.
        next[300].displayText = next[301].displayText;
        next[301].displayText = QStringLiteral("t errand 301");
        next[302].needsClarification = true;
        next.removeAt(350);
        b.list(next);
        QTRY_VERIFY(b.section->rowsSettled());
        checkRows(b, b.rows() - 1);
        checkCards(b);
    }

    // A short list, even one that runs far past the viewport, is measured
    // whole at once: no row of it waits for a later turn.
    void aShortListIsMeasuredWhole()
    {
        Board b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.scroll));
        b.list(mixed(TaskBoardSection::kRowsMeasuredAtOnce, QStringLiteral("s")));
        QVERIFY(b.rowRect(b.rows() - 1).top() > b.scroll.viewport()->height() * 2);
        QVERIFY(b.section->rowsSettled());
        checkRows(b, b.rows() - 1);
    }

    void scrollingIntoEstimatedRowsShowsThemMeasured_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("list") << false;
        QTest::newRow("grid") << true;
    }

    void scrollingIntoEstimatedRowsShowsThemMeasured()
    {
        QFETCH(bool, grid);
        Board b;
        b.grid = grid;
        QVERIFY(QTest::qWaitForWindowExposed(&b.scroll));
        b.list(mixed(2000, QStringLiteral("t")));
        QScrollBar *bar = b.settledBar();
        QVERIFY(!b.section->rowsSettled());
        QVERIFY(bar->maximum() > 0);

        bar->setValue(bar->maximum() / 2);
        checkCards(b, false);
        const int lastShown = b.section->cards().last()->index();
        QVERIFY(lastShown > 100);
        checkRows(b, grid ? lastShown / 2 : lastShown);
        QVERIFY(!b.section->rowsSettled());
        QTRY_VERIFY(atOwnHeights(b));

        const auto before = b.shown();
        QTRY_VERIFY(b.section->rowsSettled());
        QCOMPARE(b.shown(), before);
        checkCards(b);

        bar->setValue(bar->maximum());
        QTRY_COMPARE(b.section->cards().last()->index(), int(b.tasks.size()) - 1);
        checkCards(b, false);
        QTRY_VERIFY(atOwnHeights(b));
    }

    // The page gives the section the height of its rows a layout pass or
    // more after the rows change it; a timer's turn can fall between the two
    // on a loaded machine. Meanwhile the cards in view stay where they
    // stand, whether the section is for the moment taller or shorter than
    // its rows.
    void aSectionGivenAnotherHeightForAMomentKeepsItsCards_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<int>("by");
        QTest::newRow("list, taller") << false << 7;
        QTest::newRow("list, shorter") << false << -7;
        QTest::newRow("grid, taller") << true << 5;
        QTest::newRow("grid, shorter") << true << -5;
    }

    void aSectionGivenAnotherHeightForAMomentKeepsItsCards()
    {
        QFETCH(bool, grid);
        QFETCH(int, by);
        Board b;
        b.grid = grid;
        QVERIFY(QTest::qWaitForWindowExposed(&b.scroll));
        b.list(mixed(400, QStringLiteral("t")));
        QTRY_VERIFY(b.section->rowsSettled());
        b.settledBar();
        QTRY_VERIFY(atOwnHeights(b));
        const auto before = b.shown();
        QVERIFY(!before.isEmpty());

        b.section->resize(b.section->width(), b.section->height() + by);
        QCOMPARE(b.shown(), before);
        checkCards(b);
    }

    // The cards' stagger (40 ms times a card's place) covers the first
    // screen only: a card far down is on its way in the moment it is
    // scrolled to, while the first screen's later cards still wait their turn.
    void cardsBelowTheFirstScreenAppearAtOnce_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("list") << false;
        QTest::newRow("grid") << true;
    }

    void cardsBelowTheFirstScreenAppearAtOnce()
    {
        QFETCH(bool, grid);
        Board b;
        b.grid = grid;
        QVERIFY(QTest::qWaitForWindowExposed(&b.scroll));
        b.list(mixed(2000, QStringLiteral("s")));
        QScrollBar *bar = b.settledBar();
        // The first screen's last card waits for its turn.
        TaskCard *lastOnScreen = nullptr;
        for (TaskCard *card : b.section->cards())
            if (b.section->cardRect(card->index()).top() < b.scroll.viewport()->height() && card->index() > 2)
                lastOnScreen = card;
        QVERIFY(lastOnScreen);
        QVERIFY(!lastOnScreen->entranceStarted());
        bar->setValue(bar->maximum() / 2);
        const auto far = b.section->cards();
        QVERIFY(!far.isEmpty());
        QVERIFY(far.first()->index() > 500);
        for (TaskCard *card : far)
            QVERIFY2(card->entranceStarted(), qPrintable(QString::number(card->index())));
        QTRY_VERIFY(std::all_of(far.cbegin(), far.cend(), [](TaskCard *card) { return card->isEntranceDone(); }));
    }

    // A new long list whose cards in view are all new (the start, an
    // analysis) makes them over several turns, none after its turn in the
    // stagger (until which an entering card is fully transparent), and ends
    // as the same list shown at once.
    void aNewLongListMakesItsCardsInTurnsBeforeTheirOwn_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<bool>("listBefore");
        // Other work takes every turn's slice: the cards come only as their
        // turns near.
        QTest::addColumn<bool>("othersSlice");
        QTest::newRow("list, first list") << false << false << false;
        QTest::newRow("list, after another") << false << true << false;
        QTest::newRow("grid, first list") << true << false << false;
        QTest::newRow("list, slices taken") << false << false << true;
        QTest::newRow("list, after another, slices taken") << false << true << true;
        QTest::newRow("grid, first list, slices taken") << true << false << true;
    }

    void aNewLongListMakesItsCardsInTurnsBeforeTheirOwn()
    {
        QFETCH(bool, grid);
        QFETCH(bool, listBefore);
        QFETCH(bool, othersSlice);
        // A card a claimed turn, each made at the latest 200 ms before its
        // turn: the margin holds on a loaded machine.
        const int slice = std::exchange(TaskBoardSection::cardsSliceUs, 1);
        const int lead = std::exchange(TaskBoardSection::cardLeadMs, 200);
        const auto restore = qScopeGuard([=] {
            TaskBoardSection::cardsSliceUs = slice;
            TaskBoardSection::cardLeadMs = lead;
        });
        Board b;
        b.grid = grid;
        QVERIFY(QTest::qWaitForWindowExposed(&b.scroll));
        if (listBefore) {
            b.listPrepared(mixed(2000, QStringLiteral("a")));
            QTRY_VERIFY(b.viewMade() && !b.section->cardsWaiting());
        }
        // What a list shown at once looks like once every card has entered.
        Board once;
        once.grid = grid;
        QVERIFY(QTest::qWaitForWindowExposed(&once.scroll));
        once.list(mixed(2000, QStringLiteral("n")));

        // At each turn: how many of the new list's cards there are, and the
        // cards in view seen for the first time that had already begun to
        // enter (the first has its turn at once; a card out of view enters
        // from the moment it was listed, made or not).
        QList<int> madeAtTurn;
        QStringList late;
        QSet<int> seen;
        QList<int> inView;
        // A card first seen a turn or two after one that came only once
        // nearly the whole lead had passed could not have been made sooner:
        // the machine held the loop, not the board.
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        qint64 gap = 0;
        qint64 gapBefore = 0;
        // Claimed once first, the turns are counted before this claims them.
        IdleSlices::claim();
        const auto look = [&] {
            if (othersSlice)
                IdleSlices::claim();
            gapBefore = std::exchange(gap, sinceTurn.restart());
            int n = 0;
            const QHash<int, TaskCard *> cards = b.made();
            for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
                if (!it.value()->task().id.startsWith(QLatin1Char('n')))
                    continue;
                ++n;
                if (!seen.contains(it.key())) {
                    seen.insert(it.key());
                    if (it.key() > 0 && inView.contains(it.key()) && it.value()->entranceStarted()
                        && std::max(gap, gapBefore) < TaskBoardSection::cardLeadMs - TaskCard::kStaggerMs)
                        late << QString::number(it.key());
                }
            }
            madeAtTurn << n;
        };
        inView = once.inView();
        QVERIFY(inView.size() > 4);
        auto watching = std::make_unique<QObject>();
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, watching.get(), look);
        b.listPrepared(mixed(2000, QStringLiteral("n")));
        look();
        // A notification that lays the rows out again (a task being
        // enriched) leaves the cards to their turns.
        b.section->refreshCards(true);
        QCOMPARE(b.inView(), inView);
        QTRY_VERIFY(b.viewMade() && !b.section->cardsWaiting());
        watching.reset();

        QVERIFY2(late.isEmpty(), qPrintable(late.join(u' ')));
        // Taken in turns: no turn made every card in view.
        QVERIFY2(madeAtTurn.first() < inView.size(), qPrintable(QString::number(madeAtTurn.first())));
        for (qsizetype t = 1; t < madeAtTurn.size(); ++t)
            QVERIFY(madeAtTurn[t] - madeAtTurn[t - 1] < inView.size());
        // The same cards at the same places as the list shown at once.
        QTRY_VERIFY(std::ranges::all_of(b.made(), [](TaskCard *card) { return card->isEntranceDone(); }));
        QTRY_VERIFY(std::ranges::all_of(once.made(), [](TaskCard *card) { return card->isEntranceDone(); }));
        QCOMPARE(b.shown(), once.shown());
        QCOMPARE(b.scroll.viewport()->grab().toImage(), once.scroll.viewport()->grab().toImage());
    }

    // Whatever needs the cards of such a list before their turns come makes
    // them at once: a scroll, a resize, a press on the strip, a lookup, the
    // list changed in a few tasks. A second new list waits its own turns, and
    // a section hidden (the other tab shown) holds none.
    void cardsOfANewListAreMadeAtOnceWhenNeeded_data()
    {
        QTest::addColumn<QString>("what");
        for (const char *what : {"scroll", "resize", "press", "lookup", "a few tasks changed", "another new list",
                                 "hidden and shown"})
            QTest::newRow(what) << QString::fromLatin1(what);
    }

    void cardsOfANewListAreMadeAtOnceWhenNeeded()
    {
        QFETCH(QString, what);
        // No card is made in a turn of its own while the test acts.
        const int slice = std::exchange(TaskBoardSection::cardsSliceUs, 1);
        const auto restore = qScopeGuard([=] { TaskBoardSection::cardsSliceUs = slice; });
        Board b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.scroll));
        b.listPrepared(mixed(2000, QStringLiteral("a")));
        QVERIFY(b.section->cardsWaiting());
        QVERIFY(!b.viewMade());
        QScrollBar *bar = b.settledBar();
        if (what == QLatin1String("scroll")) {
            bar->setValue(90);
        } else if (what == QLatin1String("resize")) {
            b.scroll.resize(440, 600);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            b.section->syncCards();
        } else if (what == QLatin1String("press")) {
            // On the cards' strip, where a card is not made yet.
            const QHash<int, TaskCard *> made = b.made();
            int place = -1;
            for (int i : b.inView())
                if (!made.contains(i))
                    place = i;
            QVERIFY(place > 0);
            QWidget *stripWidget = made.cbegin().value()->parentWidget();
            const QPoint at = b.section->cardRect(place).center() - stripWidget->pos();
            QVERIFY(!stripWidget->childAt(at));
            QTest::mousePress(stripWidget, Qt::LeftButton, {}, at);
            QTest::mouseRelease(stripWidget, Qt::LeftButton, {}, at);
        } else if (what == QLatin1String("lookup")) {
            const qsizetype cards = b.section->cards().size();
            QCOMPARE(cards, b.made().size());
        } else if (what == QLatin1String("a few tasks changed")) {
            QList<TaskItem> next = b.tasks;
            next[1].displayText = next[1].rawText = QStringLiteral("edited");
            next[1].id = QStringLiteral("edited");
            b.list(next);
        } else if (what == QLatin1String("another new list")) {
            b.listPrepared(mixed(2000, QStringLiteral("b")));
            for (TaskCard *card : b.made())
                QVERIFY(card->task().id.startsWith(QLatin1Char('b')));
            QVERIFY(b.section->cardsWaiting());
            QTRY_VERIFY(b.viewMade() && !b.section->cardsWaiting());
            return;
        } else if (what == QLatin1String("hidden and shown")) {
            b.section->hide();
            QVERIFY(!b.section->cardsWaiting());
            QVERIFY(b.made().isEmpty());
            b.section->show();
        }
        QVERIFY(!b.section->cardsWaiting());
        QVERIFY(b.viewMade());
        // A card given another task answers for its height once its layout
        // request has run.
        QTRY_VERIFY(atOwnHeights(b));
        checkCards(b);
    }

    void markingTasksMeasuresOnlyTheirRows_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<int>("width");
        QTest::newRow("list") << false << 520;
        QTest::newRow("grid") << true << 520;
        // Narrow: the mark's chip takes a line of its own.
        QTest::newRow("narrow list") << false << 230;
    }

    // Tasks the enrichment marks (or no longer marks) on the same list: their
    // rows take their new heights and the rows under them move, in view and
    // far under it, without laying every row out again; a later layout of
    // the same rows agrees.
    void markingTasksMeasuresOnlyTheirRows()
    {
        QFETCH(bool, grid);
        QFETCH(int, width);
        Board b;
        b.grid = grid;
        b.scroll.resize(width, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&b.scroll));
        QList<TaskItem> tasks = mixed(300, QStringLiteral("m"));
        // Tasks with a chip of their own, which the mark's chip joins.
        for (int i : {1, 2, 250, 251})
            tasks[i].dDay = 3;
        b.listPrepared(tasks);
        QTRY_VERIFY(b.section->rowsSettled());
        checkRows(b, b.rows() - 1);
        const int bottomBefore = b.rowRect(b.rows() - 1).bottom();
        // One task in view, two far under it; one already marked stays.
        const QSet<QString> ids{b.tasks[2].id, b.tasks[250].id, b.tasks[251].id};
        b.f.p().enrichment().setEnriching({b.tasks[5].id}, true);
        b.section->refreshMarks({b.tasks[5].id});
        for (const bool on : {true, false}) {
            const int layouts = b.section->layoutCount();
            b.f.p().enrichment().setEnriching(ids, on);
            b.section->refreshMarks(ids);
            QCOMPARE(b.section->layoutCount(), layouts);
            checkRows(b, b.rows() - 1);
            QTRY_VERIFY(atOwnHeights(b));
            checkCards(b);
            for (TaskCard *card : b.section->cards())
                QCOMPARE(card->task().isEnriching, b.f.p().enrichment().isEnriching(card->task().id));
            if (!grid && width < 300)
                QCOMPARE(b.rowRect(b.rows() - 1).bottom() > bottomBefore, on);
            // Laid out anew, the rows stand where they were.
            const QRect last = b.rowRect(b.rows() - 1);
            b.section->refreshCards(true);
            QCOMPARE(b.section->layoutCount(), layouts + 1);
            QCOMPARE(b.rowRect(b.rows() - 1), last);
            checkRows(b, b.rows() - 1);
        }
    }

    // A new list while rows wait: the turns go on with the new list's rows,
    // whatever the old one's length, and a cleared one leaves none.
    void aListReplacedWhileRowsWait()
    {
        Board b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.scroll));
        b.list(mixed(2000, QStringLiteral("a")));
        QVERIFY(!b.section->rowsSettled());
        b.section->measureLaterRows();

        b.list(mixed(300, QStringLiteral("b")));
        QVERIFY(!b.section->rowsSettled());
        checkCards(b);
        QTRY_VERIFY(b.section->rowsSettled());
        checkRows(b, b.rows() - 1);
        checkCards(b);

        b.list(mixed(2000, QStringLiteral("c")));
        QVERIFY(!b.section->rowsSettled());
        b.list({});
        QVERIFY(b.section->rowsSettled());
        QVERIFY(!b.section->measureLaterRows());
        QTRY_VERIFY(b.section->cards().isEmpty());
    }
};

QTEST_MAIN(TestTaskBoardSection)
#include "test_task_board_section.moc"

#include "workspace_fixture.h"

#include "providers/board/task_rows.h"
#include "widgets/board/task_board_section.h"
#include "widgets/board/task_card.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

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

        // The page takes the section's new height, with no timer run.
        QScrollBar *settledBar()
        {
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return scroll.verticalScrollBar();
        }

        int rows() const { return int(grid ? (tasks.size() + 1) / 2 : tasks.size()); }
        QRect rowRect(int row) const { return section->cardRect(grid ? 2 * row : row); }

        // The row's height as a card measures it, every task of the row at once.
        int measuredRow(int row) const
        {
            TaskCard probe(*f.provider, TaskItem{}, {}, {}, 0, grid, section);
            probe.hide();
            const int width = rowRect(row).width();
            int h = probe.heightFor(tasks[grid ? 2 * row : row], width);
            if (grid && 2 * row + 1 < tasks.size())
                h = qMax(h, probe.heightFor(tasks[2 * row + 1], width));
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

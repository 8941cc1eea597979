/*
 * Checks the cycle panel and what opens from it: the text formatting, the cards, the menu, the
 * result dialog and the overlay shown when a cycle is added. Panel tests write their cycles into
 * the preference store first, load them into the provider and let the panel build a card for each.
 * A click then travels from the card to the provider and back to the card through the event loop,
 * which is why many checks poll. Other tests feed a single CycleCard through setCycle(), with no
 * panel around it. init() and cleanup() bracket each test with a fixed clock and a fresh window.
 */
#include "workspace_fixture.h"

#include "providers/chat/chat_controller.h"
#include "providers/cycles/cycle_controller.h"
#include "providers/home/home_controller.h"
#include "utils/clock.h"
#include "widgets/board/ai_panel.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/transient_notice.h"
#include "widgets/cycles/cycle_add_effect_overlay.h"
#include "widgets/cycles/cycle_dialogs.h"
#include "widgets/cycles/cycle_format.h"
#include "widgets/cycles/cycle_menu_dialog.h"
#include "widgets/cycles/cycle_panel.h"
#include "widgets/cycles/cycle_result_dialog.h"
#include "widgets/cycles/markdown_text.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

namespace {

// Name and prompt are derived from the id, "Cycle 1" and "prompt of 1" for "1", so tests can tell
// from a text which cycle it belongs to.
CycleTask cycle(const QString &id, bool active = true)
{
    CycleTask c = CycleTask::make(id, QStringLiteral("Cycle ") + id, QStringLiteral("prompt of ") + id,
                                  CycleFrequency::daily, 1, QStringLiteral("09:00"));
    c.isActive = active;
    return c;
}

} // namespace

class TestCyclePanel : public QObject
{
    Q_OBJECT

private:
    // Owns the panels and dialogs that tests create with `new`; resetting it in cleanup() deletes
    // them.
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<WorkspaceFixture> _fixture;
    // At 10:00 the 09:00 run that cycle() sets is already past for the day.
    QDateTime _now{QDate(2026, 3, 4), QTime(10, 0)};

    // A signed-in state object whose stored cycles are these.
    WorkspaceFixture &fixture(const QList<CycleTask> &cycles, const QStringList &pages = {QStringLiteral("메모")})
    {
        // The callback fills the store with the encoded list. It uses the key of the account
        // kEmail, since cycles are kept per account and a list under another key would not be
        // found.
        _fixture = std::make_unique<WorkspaceFixture>(pages, [&](PreferenceStore &store) {
            store.setString(AccountKey::forAccount(QStringLiteral("zarvo_cycle_tasks"), WorkspaceFixture::kEmail),
                            CycleTask::encodeList(cycles));
        });
        // Loads explicitly, so the cycles are in memory before the caller builds a widget on them.
        _fixture->p().cycles()._loadCycleTasks();
        return *_fixture;
    }

    // The window owns the panel, so callers never delete it. There is no layout in the window,
    // hence the geometry set by hand.
    CyclePanel *panel(WorkspaceFixture &f)
    {
        auto *p = new CyclePanel(f.p(), _window.get());
        p->setGeometry(0, 0, 420, 700);
        p->show();
        return p;
    }

private Q_SLOTS:
    void init()
    {
        Clock::setSource([this] { return _now; });
        _window = std::make_unique<QWidget>();
        _window->resize(900, 760);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup()
    {
        // The widgets go before the provider they read from, and the clock's lambda, which points
        // at this object, goes last.
        _window.reset();
        _fixture.reset();
        Clock::setSource({});
    }

    // The rows sit on both sides of each change of unit. Parts are cut, never rounded: 59'999 ms
    // is 59 s, not a minute. From one hour on the seconds are dropped and hours do not turn into
    // days: 94'000'000 ms is 94'000 s, which is 26 h (93'600 s) and 400 s, so 6 m.
    void durations_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0ms";
        QTest::newRow("999") << qint64(999) << "999ms";
        QTest::newRow("1s") << qint64(1000) << "1s";
        QTest::newRow("59s") << qint64(59'999) << "59s";
        QTest::newRow("1m") << qint64(60'000) << "1m 0s";
        QTest::newRow("3m 5s") << qint64(185'000) << "3m 5s";
        QTest::newRow("59m 59s") << qint64(3'599'999) << "59m 59s";
        QTest::newRow("1h") << qint64(3'600'000) << "1h 0m";
        QTest::newRow("26h 6m") << qint64(94'000'000) << "26h 6m";
    }

    void durations()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(CycleFormat::formatDuration(ms), text);
    }

    void previewsAndTimes()
    {
        // The limit is 150 characters inclusive: a text of exactly that length gets no dots, and
        // one more brings the cut and the "...".
        const QString exact(150, QLatin1Char('a'));
        QCOMPARE(CycleFormat::resultPreview(exact), exact);
        const QString longer = exact + QLatin1Char('b');
        QCOMPARE(CycleFormat::resultPreview(longer), exact + QStringLiteral("..."));
        // A pair at the cut is left out whole.
        const QString pair = QString(149, QLatin1Char('a')) + QStringLiteral("😀") + QStringLiteral("tail");
        // The emoji takes two UTF-16 units, at 149 and 150. A cut at 150 would keep half of it, so
        // the preview ends after 149 letters.
        QCOMPARE(CycleFormat::resultPreview(pair), QString(149, QLatin1Char('a')) + QStringLiteral("..."));
        const QDateTime t(QDate(2025, 3, 7), QTime(9, 5, 30));
        // The card shows minutes only, so the 30 seconds are dropped; the result dialog's formats
        // keep them.
        QCOMPARE(CycleFormat::cardTime(t), QStringLiteral("2025-03-07 09:05"));
        QCOMPARE(CycleFormat::resultTime(t), QStringLiteral("2025-03-07 09:05:30"));
        QCOMPARE(CycleFormat::resultDate(t), QStringLiteral("2025-03-07"));
        QCOMPARE(CycleFormat::resultClock(t), QStringLiteral("09:05:30"));
    }

    void engineBadges_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("text");
        QTest::newRow("http") << "http" << QStringLiteral("HTTP ⚡");
        QTest::newRow("browser") << "browser" << "Browser";
        QTest::newRow("other") << "playwright" << "Browser Agent";
        // A null string stands for a cycle without an engine and becomes nullopt in the test. It
        // expects no badge at all, not an empty one.
        QTest::newRow("none") << QString() << QString();
    }

    void engineBadges()
    {
        QFETCH(QString, engine);
        QFETCH(QString, text);
        const auto badge = CycleFormat::engineBadge(engine.isNull() ? std::nullopt : std::optional<QString>(engine));
        QCOMPARE(badge.has_value(), !text.isEmpty());
        if (badge)
            QCOMPARE(badge->text, text);
        // On the card, after the schedule and the action.
        WorkspaceFixture &f = fixture({});
        CycleCard card(f.p());
        CycleTask c = cycle(QStringLiteral("1"));
        c.actionType = CycleActionType::webSearch;
        if (!engine.isNull())
            c.lastEngine = engine;
        // The card needs no panel: setCycle() hands it everything it shows. The first flag marks
        // the cycle as running.
        card.setCycle(c, false, false, false);
        QStringList expected{QStringLiteral("Daily 09:00"), QStringLiteral("Web Search")};
        if (!text.isEmpty())
            expected << text;
        QCOMPARE(card.badgeTexts(), expected);
    }

    void emptyState()
    {
        WorkspaceFixture &f = fixture({});
        CyclePanel *p = panel(f);
        QVERIFY(p->isEmptyStateShown());
        // The empty state brings its own add button, so the usual one is hidden. isVisibleTo()
        // asks about the button within the panel, whatever the state of the window.
        QVERIFY(!p->addButton()->isVisibleTo(p));
        QCOMPARE(p->emptyAddButton()->text(), QStringLiteral("Add New Cycle"));
        p->emptyAddButton()->click();
        QTRY_VERIFY(_window->findChild<AddCycleDialog *>());
    }

    void activeCount()
    {
        WorkspaceFixture &f = fixture({cycle("1"), cycle("2", false), cycle("3")});
        CyclePanel *p = panel(f);
        QVERIFY(!p->isEmptyStateShown());
        // The label counts only active cycles, two of three here, while inactive ones still get a
        // card.
        QCOMPARE(p->activeLabel(), QStringLiteral("2 active"));
        QCOMPARE(p->cards().size(), 3);
        f.p().setLocale(AppLocale::ko);
        // The open panel takes up a language change by itself, though not necessarily before
        // setLocale() returns.
        QTRY_COMPARE(p->activeLabel(), QStringLiteral("2개 활성"));
        QCOMPARE(p->addButton()->text(), QStringLiteral("새 사이클 추가"));
        p->addButton()->click();
        QTRY_VERIFY(_window->findChild<AddCycleDialog *>());
    }

    void switchAndRunGoThroughTheStore()
    {
        WorkspaceFixture &f = fixture({cycle("1")});
        CyclePanel *p = panel(f);
        CycleCard *card = p->cards().first();
        QVERIFY(!card->nextRunText().isEmpty());
        QTest::mouseClick(card->activeSwitch(), Qt::LeftButton);
        // The switch is judged by the provider's list first. The card's own change is a second
        // step that follows from it.
        QTRY_VERIFY(!f.p().cycles().cycleTasks().first().isActive);
        // The same card shows the change: no next run while inactive.
        QTRY_VERIFY(p->cards().first()->nextRunText().isEmpty());
        // The same pointer means the card was updated in place. The rest of the test relies on
        // this, as it goes on using `card`.
        QCOMPARE(p->cards().first(), card);
        QCOMPARE(p->activeLabel(), QStringLiteral("0 active"));

        // Without a back-end token the manual run fails and says so.
        QTest::mouseClick(card->runButton(), Qt::LeftButton);
        // The cycle was switched off above, so a manual run does not need an active one. The
        // failure text is stored as the last result like any other.
        QTRY_COMPARE(f.p().cycles().cycleTasks().first().lastResult, QStringLiteral("The server run failed"));
        // There is no toggle until a result exists, so its appearance shows that the failed run
        // reached the card.
        QTRY_VERIFY(card->resultToggle());
        // A running card has no run button; its return shows that the card has left the running
        // state.
        QVERIFY(card->runButton());
    }

    void runningCard()
    {
        WorkspaceFixture &f = fixture({});
        CycleCard card(f.p());
        card.setCycle(cycle("1"), true, false, false);
        QVERIFY(!card.runButton());
        QVERIFY(card.findChild<QWidget *>(QStringLiteral("cycleRunning")));
        card.setCycle(cycle("1"), false, false, false);
        QVERIFY(card.runButton());
        // The indicator may still exist as an object after the run ends, so the test asks for it
        // to be hidden, not gone.
        for (QWidget *ring : card.findChildren<QWidget *>(QStringLiteral("cycleRunning")))
            QVERIFY(!ring->isVisibleTo(&card));
    }

    // The two controls follow different rules. Any non-empty result gets a toggle, even three
    // blanks, but the chip for the full view needs a result with visible text.
    void resultSection_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("viewAll");
        QTest::newRow("empty") << QString("") << false << false;
        QTest::newRow("blanks") << QString("   ") << true << false;
        QTest::newRow("text") << QString("done") << true << true;
    }

    void resultSection()
    {
        QFETCH(QString, result);
        QFETCH(bool, toggle);
        QFETCH(bool, viewAll);
        WorkspaceFixture &f = fixture({});
        CycleCard card(f.p());
        CycleTask c = cycle("1");
        c.lastResult = result;
        c.lastSuccess = true;
        c.lastRunAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 30));
        c.lastExecutionMs = 999;
        card.setCycle(c, false, false, false);
        QCOMPARE(card.resultToggle() != nullptr, toggle);
        // The time of the last run is shown even when the result is empty and there is nothing to
        // expand.
        QCOMPARE(card.lastRunText(), QStringLiteral("2025-03-07 09:05"));
        if (!toggle)
            return;
        QVERIFY(!card.isExpanded());
        QTest::mouseClick(card.resultToggle(), Qt::LeftButton);
        QVERIFY(card.isExpanded());
        QVERIFY(card.resultSection()->isVisibleTo(&card));
        QCOMPARE(card.durationText(), QStringLiteral("999ms"));
        QCOMPARE(card.viewAllChip() != nullptr, viewAll);
        card.show();
        QTest::mouseClick(card.resultBody(), Qt::LeftButton);
        if (viewAll) {
            // The card has no parent in this test, so the dialog is looked for under the card and
            // not under `_window`.
            QTRY_VERIFY(card.findChild<CycleResultDialog *>());
        } else {
            // Gives a dialog that would open late the chance to appear before its absence is
            // checked.
            QCoreApplication::processEvents();
            QVERIFY(!card.findChild<CycleResultDialog *>());
        }
    }

    // The card's preview: the result's first lines drawn as Markdown (no
    // marker shows as a character), cut as before, and markup inside the
    // result shown as the characters it is.
    void resultPreviewInTheCard_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("shown");
        QTest::newRow("long, cut") << QString(151, QLatin1Char('x')) << QString(150, QLatin1Char('x')) + QStringLiteral("...");
        // The text is far below 150 characters, so here the number of lines causes the cut: the
        // heading and the first item stay, and the second item is replaced by the dots.
        QTest::newRow("heading and list") << QStringLiteral("## 뉴스 요약\n\n- 첫 번째 소식\n- 두 번째 소식")
                                          << QStringLiteral("뉴스 요약\n• 첫 번째 소식...");
        QTest::newRow("emphasis") << QStringLiteral("**Done** in `2s`") << QStringLiteral("Done in 2s");
        // Tags and the ampersand must come out exactly as they went in, which means they were
        // escaped before the label's rich text was put together.
        QTest::newRow("markup stays text") << QStringLiteral("<b>x</b> & <img src=\"file:///etc/passwd\">")
                                           << QStringLiteral("<b>x</b> & <img src=\"file:///etc/passwd\">");
    }

    void resultPreviewInTheCard()
    {
        QFETCH(QString, result);
        QFETCH(QString, shown);
        WorkspaceFixture &f = fixture({});
        CycleCard card(f.p());
        CycleTask c = cycle("1");
        c.lastResult = result;
        card.setCycle(c, false, false, false);
        // The preview belongs to the expanded part of the card, so it is opened before the body is
        // read.
        card.setExpanded(true);
        QCOMPARE(card.resultBody()->textFormat(), Qt::RichText);
        QTextDocument drawn;
        // The label holds HTML. Parsing it in a document and taking the plain text gives what a
        // reader sees, free of the markup used to draw it.
        drawn.setHtml(card.resultBody()->text());
        QCOMPARE(drawn.toPlainText(), shown);
        // Nothing of the result became an element of the label's own.
        QVERIFY(!drawn.toHtml().contains(QStringLiteral("<img")));
        // toHtml() writes escaped angle brackets as entities, so a literal tag found here could
        // only be a real element.
        QVERIFY(!drawn.toHtml().contains(QStringLiteral("<b>")));
    }

    void menuDeletes()
    {
        WorkspaceFixture &f = fixture({cycle("1"), cycle("2")});
        CyclePanel *p = panel(f);
        CycleCard *card = p->cards().first();
        QTest::mouseClick(card->menuButton(), Qt::LeftButton);
        // The menu is already there when the click returns, so no polling is needed. The loading
        // and removal that follow do need it.
        auto *menu = _window->findChild<CycleMenuDialog *>();
        QVERIFY(menu);
        QCOMPARE(menu->findChild<QLabel *>(QStringLiteral("cycleMenuTitle"))->text(), QStringLiteral("Cycle 1"));
        QCOMPARE(menu->findChild<QLabel *>(QStringLiteral("cycleMenuText"))->text(), QStringLiteral("prompt of 1"));
        menu->deleteButton()->click();
        QTRY_COMPARE(f.p().cycles().cycleTasks().size(), 1);
        // The cycle is removed by its own identity: the card of "1" was used, so "2" must be the
        // one left.
        QCOMPARE(f.p().cycles().cycleTasks().first().id, QStringLiteral("2"));
        QTRY_COMPARE(p->cards().size(), 1);
    }

    // The menu on its own: the name and prompt are the user's or a model's
    // words and show as typed; only Delete removes the cycle.
    void menuOnItsOwn_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("delete") << true;
        QTest::newRow("cancel") << false;
    }

    void menuOnItsOwn()
    {
        QFETCH(bool, remove);
        CycleTask c = cycle("1");
        // Drawn as rich text, this name would turn bold and its entity would become a plain "&",
        // so any interpretation would change what is shown.
        c.name = QStringLiteral("<b>Cycle</b> &amp;");
        c.prompt = QStringLiteral("<img src=\"file:///etc/passwd\">");
        WorkspaceFixture &f = fixture({c, cycle("2")});
        auto *menu = new CycleMenuDialog(f.p(), c, _window.get());
        // The test creates the menu itself, so it also asks for deletion on close; `guard` then
        // turns null for both buttons.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<CycleMenuDialog> guard(menu);
        menu->open();
        for (const char *name : {"cycleMenuTitle", "cycleMenuText"}) {
            auto *text = menu->findChild<QLabel *>(QString::fromLatin1(name));
            QCOMPARE(text->textFormat(), Qt::PlainText);
            // `name` is a plain char pointer, and comparing it with a literal directly would
            // compare addresses. QByteArrayView compares the characters.
            QCOMPARE(text->text(), name == QByteArrayView("cycleMenuTitle") ? c.name : c.prompt);
        }
        if (remove) {
            menu->deleteButton()->click();
        } else {
            QPushButton *cancel = nullptr;
            // Cancel is reached by elimination: it is the button that is not the delete button.
            for (QPushButton *b : menu->findChildren<QPushButton *>())
                if (b != menu->deleteButton())
                    cancel = b;
            QVERIFY(cancel);
            cancel->click();
        }
        QTRY_VERIFY(!guard);
        QCOMPARE(f.p().cycles().cycleTasks().size(), remove ? 1 : 2);
        // Holds in both cases: after deletion "2" is the only cycle, after cancel it is the second
        // of two.
        QCOMPARE(f.p().cycles().cycleTasks().last().id, QStringLiteral("2"));
    }

    void fullResultActions()
    {
        // Three of these lines become suggestions: both "-" and "1)" mark a list item. The
        // heading, the two-character item and the unmarked last line are left out.
        const QString result = QStringLiteral("# 이번 주\n- 신청서 작성\n- 보고서 제출하기\n- 확인\n1) 등록 마감 확인하기\nplain");
        CycleTask c = cycle("1");
        c.lastResult = result;
        c.lastSuccess = true;
        WorkspaceFixture &f = fixture({c}, {QStringLiteral("기존 메모")});
        CyclePanel *p = panel(f);
        CycleCard *card = p->cards().first();

        card->openFullResult();
        auto *dialog = _window->findChild<CycleResultDialog *>();
        QVERIFY(dialog);
        // The full view keeps the result as it is, Markdown marks included, unlike the card's
        // preview.
        QCOMPARE(dialog->body()->text(), result);
        QCOMPARE(dialog->suggestions().size(), 3);
        QCOMPARE(dialog->extractButton()->text(), QStringLiteral("Extract (3)"));
        QPointer<CycleResultDialog> guard(dialog);
        dialog->extractButton()->click();
        QTRY_VERIFY(!guard);
        // The suggestions are added below the existing memo text, one per line and without their
        // list marks.
        QCOMPARE(f.memo().memoText(), QStringLiteral("기존 메모\n신청서 작성\n보고서 제출하기\n등록 마감 확인하기"));
        QTRY_VERIFY(!_window->findChildren<TransientNotice *>().isEmpty());
        QCOMPARE(_window->findChildren<TransientNotice *>().first()->text(), QStringLiteral("Added 3 tasks to memo"));

        card->openFullResult();
        // The wait for the earlier dialog's deletion matters here: otherwise findChild() could
        // return the old one.
        guard = _window->findChild<CycleResultDialog *>();
        guard->chatButton()->click();
        QTRY_VERIFY(!guard);
        // The chat receives an opening sentence followed by the whole result, not the shortened
        // preview.
        QCOMPARE(f.p().chat().chatPrefill(),
                 QStringLiteral("Based on this cycle result, help me with the next step:\n\n") + result);

        card->openFullResult();
        guard = _window->findChild<CycleResultDialog *>();
        guard->copyButton()->click();
        QTRY_VERIFY(!guard);
        // Copying takes the raw result, so the clipboard holds the list marks that extraction
        // strips.
        QCOMPARE(QGuiApplication::clipboard()->text(), result);
    }

    void noSuggestions()
    {
        CycleTask c = cycle("1");
        // One line without a list mark gives no suggestion, and the button then says so in place
        // of a count.
        c.lastResult = QStringLiteral("nothing to do");
        c.lastSuccess = false;
        WorkspaceFixture &f = fixture({c});
        f.p().setLocale(AppLocale::ko);
        CyclePanel *p = panel(f);
        p->cards().first()->openFullResult();
        auto *dialog = _window->findChild<CycleResultDialog *>();
        QCOMPARE(dialog->extractButton()->text(), QStringLiteral("할일 없음"));
        const QString before = f.memo().memoText();
        dialog->extractButton()->click();
        // With nothing to extract the click has no effect: the dialog stays open and the memo
        // keeps its text, while a successful extraction closes it.
        QVERIFY(dialog->isVisible());
        QCOMPARE(f.memo().memoText(), before);
    }

    void addEffect_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QString>("time");
        QTest::newRow("hourly") << int(CycleFrequency::everyHour) << 0 << QString();
        QTest::newRow("daily") << int(CycleFrequency::daily) << 1 << QStringLiteral("09:00");
        QTest::newRow("weekly") << int(CycleFrequency::weekly) << 2 << QStringLiteral("09:00");
        // A custom cycle has no chip of its own, so -1 means none is lit. The hourly row expects
        // no time although its cycle carries 09:00, since the time plays no part in that
        // frequency.
        QTest::newRow("custom") << int(CycleFrequency::custom) << -1 << QStringLiteral("09:00");
    }

    void addEffect()
    {
        QFETCH(int, frequency);
        QFETCH(int, lit);
        QFETCH(QString, time);
        WorkspaceFixture &f = fixture({});
        CycleAddEffectOverlay overlay(f.p(), _window.get());
        overlay.setGeometry(_window->rect());
        overlay.show();
        QVERIFY(!overlay.card());
        // While no effect runs, the overlay lies over the window but lets mouse events pass to the
        // widgets below. It takes them only as long as it has a card.
        QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));

        CycleTask c = cycle(QStringLiteral("fx"));
        c.frequency = CycleFrequency(frequency);
        f.p().cycles()._triggerCycleAddEffect(c);
        QVERIFY(overlay.card());
        QVERIFY(!overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(overlay.card()->timeText(), time);
        // No chip is lit when the card appears; the one for the frequency lights up during the
        // animation, so it is checked again at full progress.
        QCOMPARE(overlay.card()->litChip(), -1);
        QTRY_COMPARE(overlay.card()->progress(), 1.0);
        QCOMPARE(overlay.card()->litChip(), lit);
        // Centred across, below the middle.
        const QRect place = overlay.card()->geometry();
        // One pixel of slack allows for integer rounding of the two centres.
        QVERIFY(qAbs(place.center().x() - overlay.width() / 2) <= 1);
        QVERIFY(place.center().y() > overlay.height() / 2);

        QPointer<CycleAddEffectCard> card = overlay.card();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        // The click opens the cycle view, ends the effect in the provider and detaches the card at
        // once. The card object itself is deleted later, hence the polling on the QPointer.
        QVERIFY(f.p().home().showCycleView());
        QVERIFY(!f.p().cycles().cycleAddEffect());
        QVERIFY(!overlay.card());
        QTRY_VERIFY(!card);
        QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void addEffectEndsByItself()
    {
        WorkspaceFixture &f = fixture({});
        // Shortened before the effect is triggered, so the test sees it run out after 20 ms.
        f.p().cycles().timings().addEffectMs = 20;
        CycleAddEffectOverlay overlay(f.p(), _window.get());
        overlay.setGeometry(_window->rect());
        overlay.show();
        f.p().cycles()._triggerCycleAddEffect(cycle(QStringLiteral("a")));
        QPointer<CycleAddEffectCard> first = overlay.card();
        f.p().cycles()._triggerCycleAddEffect(cycle(QStringLiteral("b")));
        // A second effect does not wait for the first: it replaces the card at once, and the old
        // one is deleted.
        QVERIFY(overlay.card() != first);
        QCOMPARE(overlay.card()->cycle().id, QStringLiteral("b"));
        QTRY_VERIFY(!overlay.card());
        QTRY_VERIFY(!first);
        // Running out differs from a click: the effect disappears without switching to the cycle
        // view.
        QVERIFY(!f.p().home().showCycleView());
    }

    void boardShowsThePanelInItsCycleView()
    {
        WorkspaceFixture &f = fixture({cycle("1"), cycle("2")});
        AiPanel board(f.p());
        board.resize(420, 700);
        board.show();
        QVERIFY(!board.isCycleViewShown());
        QTest::mouseClick(board.cycleSegment(), Qt::LeftButton);
        QTRY_VERIFY(board.isCycleViewShown());
        // The board's panel reads the same provider, so the cycles loaded by fixture() appear
        // without further steps.
        QCOMPARE(board.cyclePanel()->cards().size(), 2);
        QCOMPARE(board.cyclePanel()->activeLabel(), QStringLiteral("2 active"));
    }
};

QTEST_MAIN(TestCyclePanel)
#include "test_cycle_panel.moc"

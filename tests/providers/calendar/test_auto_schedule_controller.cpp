/*
 * Checks the passes that turn recent mail and Notion pages into tasks. A pass lists both sources,
 * skips items whose keys were seen, sends the remaining lines to the AI and puts its answer into
 * the memo, a proactive notice and a chat report. Scheduler replaces the sources with lambdas over
 * its own fields, so a test sets those fields, runs a pass and reads the results back. The seen
 * keys carry over from pass to pass and decide what is looked at again.
 */
#include "providers/calendar/auto_schedule_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/proactive/proactive_controller.h"
#include "workspace_fixture.h"

#include <QTest>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace {

MailMap mail(const QString &id, const QString &subject, const QString &snippet = QString())
{
    return MailMap{{QStringLiteral("id"), id}, {QStringLiteral("subject"), subject}, {QStringLiteral("snippet"), snippet}};
}

// Without an edit time the page's seen key ends in 0, as in "notion:p2:0"; with one it ends in the
// milliseconds since the epoch.
NotionItem page(const QString &id, const QString &title, std::optional<QDateTime> edited = std::nullopt)
{
    NotionItem item;
    item.id = id;
    item.title = title;
    item.lastEditedTime = edited;
    return item;
}

QStringList items(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("할일 %1").arg(i);
    return out;
}

// A signed-in account whose mail, Notion and AI are stand-ins the test sets.
struct Scheduler
{
    WorkspaceFixture f{{QStringLiteral("기존 줄")}};
    bool gmailReady = true;
    bool notionReady = true;
    QList<MailMap> mails;
    QList<NotionItem> pages;
    bool mailThrows = false;
    // Three cases matter: nullopt is an answer that could not be read, an empty list means nothing
    // to do, and a filled list holds the tasks to add.
    std::optional<QStringList> answer = QStringList{};
    bool extractThrows = false;
    QTimer *gate = nullptr; // when set, the AI answers once it fires
    // Filled before the gate and before any throw, so a call that waits or fails is counted too.
    QList<QStringList> extractCalls;

    Scheduler()
    {
        f.p().setLocale(AppLocale::ko);
        AutoScheduleSources &s = as().sources();
        // The lambdas capture this and read the fields when called. Tests can therefore change a
        // field between passes, but the Scheduler must stay at its address while the controller
        // holds them.
        s.mailReady = [this] { return gmailReady; };
        s.recentMail = [this](int count) -> QCoro::Task<QList<MailMap>> {
            // A wrong count is thrown rather than compared, because a QCOMPARE here could not
            // return from the test slot. It then surfaces as a failed mail scan.
            if (count != 15)
                throw std::logic_error("asked for the wrong count");
            if (mailThrows)
                throw std::runtime_error("gmail down");
            co_return QList<MailMap>(mails);
        };
        s.notionReady = [this] { return notionReady; };
        s.recentNotion = [this](int) -> QCoro::Task<QList<NotionItem>> { co_return QList<NotionItem>(pages); };
        // The lines are taken by value because the coroutine may be suspended on the gate after
        // the caller's list has gone.
        s.extract = [this](QStringList lines) -> QCoro::Task<std::optional<QStringList>> {
            extractCalls.append(lines);
            if (gate)
                co_await qCoro(gate, &QTimer::timeout);
            if (extractThrows)
                throw std::runtime_error("AI down");
            co_return std::optional<QStringList>(answer);
        };
    }

    AutoScheduleController &as() { return f.p().autoSchedule(); }
    SeenKeys &seen() { return f.p().autoScheduledKeys(); }
    // Waits in a nested event loop, so timers and other queued work can run meanwhile. The result
    // is the number of tasks added.
    int runNow() { return QCoro::waitFor(as().runAutoScheduleNow()); }
    QStringList chatTexts()
    {
        QStringList out;
        for (const ChatMessagePtr &m : f.p().chat().currentChatTab()->messages)
            out << m->text;
        return out;
    }
    QString memoText() { return std::as_const(f.memo()).currentPage()->text; }
    // Ten minutes for both timers keeps them from firing during a test, so only the passes a test
    // starts itself take place. The timings are set first because switching on starts the timers.
    void enable()
    {
        as().timings().firstPassMs = 600'000;
        as().timings().periodMs = 600'000;
        as().setAutoScheduleEnabled(true);
    }
};

const QString kNothingFound = QStringLiteral("\U0001F5D3\uFE0F 자동 스케줄링: 새로 추가할 할일을 찾지 못했어요.");

} // namespace

class TestAutoScheduleController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }
    void cleanupTestCase() { stopLogCapture(); }

    void switchOffDoesNothing()
    {
        // enable() is left out on purpose: the mail waiting here would otherwise give a key, an AI
        // call and a chat line.
        Scheduler s;
        s.mails = {mail(QStringLiteral("m1"), QStringLiteral("회의"))};
        QVERIFY(!s.as().autoScheduleEnabled());
        QCOMPARE(s.runNow(), 0);
        QVERIFY(s.chatTexts().isEmpty());
        QCOMPARE(s.seen().size(), 0);
        QVERIFY(s.extractCalls.isEmpty());
    }

    // Which items reach the AI and which keys are marked seen.
    void collectedLinesAndKeys_data()
    {
        QTest::addColumn<QList<MailMap>>("mails");
        QTest::addColumn<QList<NotionItem>>("pages");
        QTest::addColumn<bool>("gmailReady");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("keys");
        // A fixed instant, so that its milliseconds can be written out in the expected key
        // notion:p1:1700000000000.
        const QDateTime edited = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
        QTest::newRow("mail line trims subject and snippet")
            << QList<MailMap>{mail(QStringLiteral("m1"), QStringLiteral("  회의 안내 "), QStringLiteral(" 3시 회의실 "))}
            << QList<NotionItem>{} << true << QStringList{QStringLiteral("Gmail | 회의 안내 — 3시 회의실")}
            << QStringList{QStringLiteral("gmail:m1")};
        QTest::newRow("blank mail: key only")
            << QList<MailMap>{mail(QStringLiteral("m1"), QStringLiteral("  "), QString())} << QList<NotionItem>{} << true
            << QStringList{} << QStringList{QStringLiteral("gmail:m1")};
        QTest::newRow("mail without id is skipped")
            << QList<MailMap>{mail(QString(), QStringLiteral("제목"))} << QList<NotionItem>{} << true << QStringList{}
            << QStringList{};
        QTest::newRow("untitled page: key only; title kept untrimmed")
            << QList<MailMap>{}
            << QList<NotionItem>{page(QStringLiteral("p1"), QStringLiteral("(Untitled)"), edited),
                                 page(QStringLiteral("p2"), QStringLiteral(" 기획서 "))}
            << true << QStringList{QStringLiteral("Notion |  기획서 ")}
            << QStringList{QStringLiteral("notion:p1:1700000000000"), QStringLiteral("notion:p2:0")};
        // The mail is still there to be listed, so its missing line and key show that the account
        // check stops the scan.
        QTest::newRow("no Google account: Notion only")
            << QList<MailMap>{mail(QStringLiteral("m1"), QStringLiteral("회의"))}
            << QList<NotionItem>{page(QStringLiteral("p1"), QStringLiteral("기획서"))} << false
            << QStringList{QStringLiteral("Notion | 기획서")} << QStringList{QStringLiteral("notion:p1:0")};
    }

    void collectedLinesAndKeys()
    {
        QFETCH(QList<MailMap>, mails);
        QFETCH(QList<NotionItem>, pages);
        QFETCH(bool, gmailReady);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, keys);
        Scheduler s;
        s.enable();
        s.mails = mails;
        s.pages = pages;
        s.gmailReady = gmailReady;
        QCOMPARE(s.runNow(), 0);
        // Without lines the AI must not be called at all, which is different from one call with an
        // empty list.
        QCOMPARE(s.extractCalls, lines.isEmpty() ? QList<QStringList>{} : QList<QStringList>{lines});
        QCOMPARE(s.seen().keys(), keys);
        QCOMPARE(s.chatTexts(), QStringList{kNothingFound});
        QCOMPARE(s.memoText(), QStringLiteral("기존 줄"));
        // Looked at once per run: the same listing again reaches no AI.
        s.extractCalls.clear();
        QCOMPARE(s.runNow(), 0);
        QVERIFY(s.extractCalls.isEmpty());
    }

    void anEditedPageIsLookedAtAgain()
    {
        Scheduler s;
        s.enable();
        // The untitled page leaves the key notion:p1:1000 but no line. The edit at 2000 makes a
        // new key, so the page, now titled, is sent although its id was seen.
        s.pages = {page(QStringLiteral("p1"), QStringLiteral("(Untitled)"), QDateTime::fromMSecsSinceEpoch(1000))};
        s.runNow();
        s.pages = {page(QStringLiteral("p1"), QStringLiteral("기획서"), QDateTime::fromMSecsSinceEpoch(2000))};
        s.runNow();
        QCOMPARE(s.extractCalls, QList<QStringList>{{QStringLiteral("Notion | 기획서")}});
        QCOMPARE(s.seen().keys(), (QStringList{QStringLiteral("notion:p1:1000"), QStringLiteral("notion:p1:2000")}));
    }

    void sevenItemsReachMemoNoticeAndReport()
    {
        Scheduler s;
        s.enable();
        s.mails = {mail(QStringLiteral("m1"), QStringLiteral("회의"), QStringLiteral("준비물"))};
        s.answer = items(7);
        QCOMPARE(s.runNow(), 7);
        // All seven tasks go into the memo after the existing line, while the notice names only
        // the first and the report lists five under a total of seven.
        QCOMPARE(s.memoText(), QStringLiteral("기존 줄\n") + items(7).join(QLatin1Char('\n')));
        const auto &notices = s.f.p().proactive().proactiveMessages();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0].text, QStringLiteral("메일·Notion에서 할일 7개를 자동 추가했어요 — 할일 1"));
        QCOMPARE(notices[0].context, QStringLiteral("Gmail | 회의 — 준비물"));
        QCOMPARE(s.chatTexts(),
                 QStringList{QStringLiteral("\U0001F5D3\uFE0F 자동 스케줄링: 메일/노션에서 할일 7개를 인식해 추가했어요.\n"
                                            "• 할일 1\n• 할일 2\n• 할일 3\n• 할일 4\n• 할일 5")});
        QVERIFY(!s.as().autoScheduleInFlight());
    }

    void englishReportAndNotice()
    {
        Scheduler s;
        // Replaces the Korean locale set by the Scheduler constructor, and has to come before the
        // pass that writes the texts.
        s.f.p().setLocale(AppLocale::en);
        s.enable();
        s.mails = {mail(QStringLiteral("m1"), QStringLiteral("Invoice"))};
        s.answer = QStringList{QStringLiteral("Pay invoice")};
        QCOMPARE(s.runNow(), 1);
        QCOMPARE(s.f.p().proactive().proactiveMessages().last().text, QStringLiteral("Auto-added 1 task(s) from Mail/Notion — Pay invoice"));
        QCOMPARE(s.chatTexts().last(), QStringLiteral("\U0001F5D3\uFE0F Auto-scheduler: added 1 task(s) detected from your mail/Notion.\n• Pay invoice"));
    }

    // A failed extraction gives the pass's items back to the next pass; a
    // readable answer with no items keeps them seen.
    void failedExtractionIsRetried_data()
    {
        QTest::addColumn<std::optional<QStringList>>("answer");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("retried");
        QTest::newRow("no readable answer") << std::optional<QStringList>() << false << true;
        QTest::newRow("AI call throws") << std::optional<QStringList>(QStringList{}) << true << true;
        QTest::newRow("nothing to do") << std::optional<QStringList>(QStringList{}) << false << false;
    }

    void failedExtractionIsRetried()
    {
        QFETCH(std::optional<QStringList>, answer);
        QFETCH(bool, throws);
        QFETCH(bool, retried);
        Scheduler s;
        s.enable();
        // A key this pass did not add. Giving back the pass's own items must leave it in place.
        s.seen().add(QStringLiteral("push:abc"));
        s.mails = {mail(QStringLiteral("m1"), QStringLiteral("회의"))};
        s.answer = answer;
        s.extractThrows = throws;
        capturedLog().clear();
        QCOMPARE(QCoro::waitFor(s.as()._runAutoSchedule()), 0);
        QVERIFY(!s.as().autoScheduleInFlight());
        QCOMPARE(s.seen().contains(QStringLiteral("gmail:m1")), !retried);
        QVERIFY(s.seen().contains(QStringLiteral("push:abc")));
        QCOMPARE(!capturedLog().filter(QStringLiteral("[AutoSched] error: ")).isEmpty(), retried);

        s.answer = QStringList{QStringLiteral("회의 준비")};
        s.extractThrows = false;
        // If the mail was given back, the second pass sends it again and adds one task, for two AI
        // calls in total. If it stayed seen, the pass adds nothing and the count stays at one.
        QCOMPARE(QCoro::waitFor(s.as()._runAutoSchedule()), retried ? 1 : 0);
        QCOMPARE(s.extractCalls.size(), retried ? 2 : 1);
    }

    void scanErrorLeavesTheOtherSource()
    {
        Scheduler s;
        s.enable();
        // The mail scan throws while Notion works: the error is logged and the pass goes on with
        // the page alone.
        s.mailThrows = true;
        s.pages = {page(QStringLiteral("p1"), QStringLiteral("기획서"))};
        s.answer = QStringList{QStringLiteral("기획서 검토")};
        capturedLog().clear();
        QCOMPARE(s.runNow(), 1);
        QVERIFY(!capturedLog().filter(QStringLiteral("[AutoSched] gmail scan error: gmail down")).isEmpty());
        QCOMPARE(s.extractCalls, QList<QStringList>{{QStringLiteral("Notion | 기획서")}});
    }

    void keysAreCappedOldestFirst()
    {
        Scheduler s;
        s.enable();
        // Fills the set to its cap of 500. The two new mails would make 502, so the two oldest
        // keys, old0 and old1, have to go.
        for (int i = 0; i < 500; ++i)
            s.seen().add(QStringLiteral("gmail:old%1").arg(i));
        s.mails = {mail(QStringLiteral("new1"), QStringLiteral("a")), mail(QStringLiteral("new2"), QStringLiteral("b"))};
        s.runNow();
        QCOMPARE(s.seen().size(), 500);
        QVERIFY(!s.seen().contains(QStringLiteral("gmail:old0")));
        QVERIFY(!s.seen().contains(QStringLiteral("gmail:old1")));
        QVERIFY(s.seen().contains(QStringLiteral("gmail:old2")));
        QCOMPARE(s.seen().keys().last(), QStringLiteral("gmail:new2"));
        // A mail whose key was dropped is looked at again.
        s.mails = {mail(QStringLiteral("old0"), QStringLiteral("다시"))};
        s.extractCalls.clear();
        s.runNow();
        // The mail has no snippet, yet the separator stays, so the expected line ends in a dash
        // and a space.
        QCOMPARE(s.extractCalls, QList<QStringList>{{QStringLiteral("Gmail | 다시 — ")}});
    }

    // Passes never overlap: a tick or a manual run that meets a pass still
    // waiting for the AI gives 0 at once.
    void noOverlapWhileTheAiThinks()
    {
        Scheduler s;
        s.enable();
        QTimer gate;
        gate.setSingleShot(true);
        s.gate = &gate;
        s.mails = {mail(QStringLiteral("m1"), QStringLiteral("회의"))};
        s.answer = QStringList{QStringLiteral("회의 준비")};
        // A QCoro task starts running at once, so this call returns only when the pass is
        // suspended on the gate. That is why the AI call can be counted on the next line without
        // an event loop.
        QCoro::Task<int> first = s.as()._runAutoSchedule();
        QCOMPARE(s.extractCalls.size(), 1);
        QVERIFY(s.as().autoScheduleInFlight());
        QCOMPARE(QCoro::waitFor(s.as()._runAutoSchedule()), 0);
        QCOMPARE(s.runNow(), 0);
        QCOMPARE(s.extractCalls.size(), 1);
        // A zero timeout fires only once an event loop runs, which the waitFor below provides. The
        // waiting pass then resumes and adds its one task.
        gate.start(0);
        QCOMPARE(QCoro::waitFor(std::move(first)), 1);
        QVERIFY(!s.as().autoScheduleInFlight());
    }

    // The switch is stored globally, starts the early pass and the periodic
    // timer, and stopping cancels the timer.
    void switchAndTimers()
    {
        Scheduler s;
        // With no delay the early pass runs as soon as the event loop turns, while the long period
        // keeps the repeating timer from adding a second one.
        s.as().timings().firstPassMs = 0;
        s.as().timings().periodMs = 600'000;
        s.mails = {mail(QStringLiteral("m1"), QStringLiteral("회의"))};
        s.answer = QStringList{QStringLiteral("회의 준비")};
        s.as().setAutoScheduleEnabled(true);
        QCOMPARE(s.f.prefs().getBool(QStringLiteral("zarvo_autoschedule_enabled")), std::optional<bool>(true));
        QVERIFY(s.as().autoScheduleTimer());
        QVERIFY(s.as().autoScheduleTimer()->isActive());
        QCOMPARE(s.as().autoScheduleTimer()->interval(), 600'000);
        QTRY_COMPARE(s.extractCalls.size(), 1);
        // The AI call is recorded before its answer is used, so the chat may be read only after
        // the pass has ended.
        QTRY_VERIFY(!s.as().autoScheduleInFlight());
        // A pass from the timer reports what it added.
        QCOMPARE(s.chatTexts().size(), 1);

        s.as().setAutoScheduleEnabled(false);
        QVERIFY(!s.as().autoScheduleTimer());
        QCOMPARE(s.f.prefs().getBool(QStringLiteral("zarvo_autoschedule_enabled")), std::optional<bool>(false));

        // The next start reads the switch back.
        s.f.prefs().setBool(QStringLiteral("zarvo_autoschedule_enabled"), true);
        // Set back to ten minutes so that the start below does not bring another early pass.
        s.as().timings().firstPassMs = 600'000;
        // Stands for a new start: the switch was written straight to the preferences, so only
        // reading it from there can turn scheduling on.
        s.as()._initAutoScheduler();
        QVERIFY(s.as().autoScheduleEnabled());
        QVERIFY(s.as().autoScheduleTimer());
    }
};

QTEST_GUILESS_MAIN(TestAutoScheduleController)
#include "test_auto_schedule_controller.moc"

/*
 * Drives the browser-agent widgets of the chat and the task board against a local back-end whose
 * replies are scripted. Each test builds a Views fixture, puts the widgets on its provider, starts
 * a run through the controller, and then checks what they show while polls bring in the run's
 * state. Scripts are queued before the run starts; a run without one falls back to the back-end's
 * demo. Starts are awaited with QCoro::waitFor, while later effects of polling are awaited with
 * the QTRY macros. The clock source, theme flag, palette and style sheet are process-wide, so they
 * are put back after use.
 */
#include "backend_fixture.h"

#include "browser_routes.h"
#include "providers/browser/browser_agent_controller.h"
#include "screens/home_screen.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/board/ai_panel.h"
#include "widgets/board/browser_agent_row.h"
#include "widgets/board/task_card.h"
#include "services/ai/zarvo_api_client.h"
#include "services/chat/artifact_download.h"
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/chat/artifact_card.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/browser_agent_strip.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/zarvo_style.h"
#include "widgets/home/browser_agent_drop_zone.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Builds one entry of a poll's steps array. The number also ends the page address, so step 2 is on
// a page whose path ends in /p/2 and no two steps of a run share an address.
QJsonObject step(int n, const QString &goal, const QString &memory = {})
{
    return QJsonObject{{QStringLiteral("number"), n},
                       {QStringLiteral("nextGoal"), goal},
                       {QStringLiteral("memory"), memory},
                       {QStringLiteral("url"), QStringLiteral("https://shop.example.com/p/%1").arg(n)}};
}

// A run that keeps working with two steps, or one that asks the user.
QJsonObject working()
{
    // The later step comes last; dropZoneCountsRuns expects the goal of step 2, not step 1, as the
    // current line.
    const QJsonArray steps{step(1, QStringLiteral("Open the shop")), step(2, QStringLiteral("Search for the order"))};
    return QJsonObject{{QStringLiteral("polls"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("running")},
                                                                      {QStringLiteral("steps"), steps}}}}};
}
QJsonObject asking()
{
    // The status and the question travel in the same poll, so a widget that sees awaiting_user has
    // the text to show with its answer form.
    return QJsonObject{{QStringLiteral("polls"),
                        QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("awaiting_user")},
                                               {QStringLiteral("steps"), QJsonArray{step(1, QStringLiteral("Log in"))}},
                                               {QStringLiteral("awaitingQuestion"),
                                                QStringLiteral("Which account should I use to sign in?")}}}}};
}

// Fixture that points the browser agent at the local server under the workspace account and
// shortens its polling. Tests declare it before their widgets, so the widgets, which are built on
// p(), are destroyed first.
struct Views : BackendFixture
{
    explicit Views(const QStringList &pages)
        : BackendFixture(pages)
    {
        BrowserAgentController &b = agent();
        // The token is issued for the same e-mail that queue() files scripts under and that
        // browserRequests is asked about, which ties a run to its script and its recorded
        // requests.
        b.browserUse().setAuthToken(issueToken(server.server(), WorkspaceFixture::kEmail));
        b.browserUse().computerUse().setBaseUrl(server.baseUrl());
        b.timings().pollWaitMs = 100;
        // 600'000 ms is ten minutes, far longer than the 30-second waits below, whereas polls come
        // 100 ms apart.
        b.timings().tickMs = 600'000;
        b.bringToFront() = {};
        // Every reading gets a larger offset than the one before, so two readings within the same
        // millisecond t come out as t+1 and t+2 and keep their order. The counter is static and
        // runs on across fixtures.
        Clock::setSource([] {
            static qint64 tick = 0;
            return QDateTime::currentDateTime().addMSecs(++tick);
        });
        // Awaited here because tests read memo().tasks() straight after construction and take its
        // first entries.
        QCoro::waitFor(p().memo()._analyzeWithGemini());
    }
    // Runs before the base class is torn down, so the server can still answer while the run is
    // being stopped. The clock source and the dark flag are global and would otherwise reach the
    // next test.
    ~Views()
    {
        QCoro::waitFor(agent().stopBrowserAgent());
        Clock::setSource({});
        AppTheme::isDark = false;
    }
    BrowserAgentController &agent() { return p().browser(); }
    // A failed QVERIFY returns from this helper only; the test is marked as failed but its body
    // carries on.
    void queue(const QJsonObject &s) { QVERIFY(queueBrowserScript(server.server(), WorkspaceFixture::kEmail, s)); }
};

// Returns the first visible descendant of type T, or null. A widget counts as visible only if its
// ancestors are too, so rows inside hidden parts are passed over. Callers retry it, as the widget
// may appear only after a poll.
template<typename T>
T *findShown(QWidget *root)
{
    for (T *w : root->findChildren<T *>())
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows its namesake reads
// with QFETCH.
class TestBrowserAgentViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chatStripFollowsTheRuns()
    {
        Views f({QStringLiteral("주문 내역 확인")});
        AiChatBar bar(f.p(), false);
        bar.resize(800, 500);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!bar.browserAgentStrip()->isVisible());
        f.queue(working());
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("find my order")));
        QTRY_VERIFY(bar.browserAgentStrip()->isVisible());
        auto *strip = static_cast<BrowserAgentStrip *>(bar.browserAgentStrip());
        QCOMPARE(strip->title()->text(), QStringLiteral("Browser agent running"));
        QCOMPARE(strip->target()->text(), QStringLiteral("find my order"));
        QVERIFY(!strip->notice()->isVisible());
        // The panel opens by itself and the run's step lines show up.
        QTRY_VERIFY(bar.expanded());
        QTRY_VERIFY(bar.busy());
        // The script holds only a running status, so it is this click that ends the run and lets
        // the strip disappear.
        QTest::mouseClick(strip->stopButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.agent().browserAgentActive());
        QTRY_VERIFY(!bar.browserAgentStrip()->isVisible());
    }

    // The live view is made when a run first has a page to show, between
    // the strip and the conversation, and goes with the run.
    void liveViewComesWithTheFirstScreenshot()
    {
        Views f({QStringLiteral("주문 내역 확인")});
        AiChatBar bar(f.p(), false);
        bar.resize(800, 500);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Before any screenshot the view is not merely hidden: the accessor gives null.
        QVERIFY(!bar.browserLiveView());
        QJsonObject shot = step(1, QStringLiteral("Open the shop"));
        shot.insert(QStringLiteral("screenshotUrl"), QStringLiteral("https://shots.example.com/1.png"));
        f.queue(QJsonObject{{QStringLiteral("polls"),
                             QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("running")},
                                                    {QStringLiteral("steps"), QJsonArray{shot}}}}}});
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("find my order")));
        QTRY_VERIFY(bar.browserLiveView() && bar.browserLiveView()->isVisible());
        QWidget *live = bar.browserLiveView();
        QWidget *strip = bar.browserAgentStrip();
        // QRect::bottom() is top + height - 1: a strip at 0 with height 40 has bottom 39, and a
        // view directly below starts at 40. Retried because the layout may settle after the view
        // becomes visible.
        QTRY_VERIFY(live->geometry().top() >= strip->geometry().bottom());
        auto *column = bar.layout();
        // indexOf gives -1 for a widget outside the layout. The right side is then at least 0, so
        // a live view missing from the column cannot match by accident.
        QCOMPARE(column->indexOf(live), column->indexOf(strip) + 1);
        QTest::mouseClick(static_cast<BrowserAgentStrip *>(strip)->stopButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.agent().browserAgentActive());
        // The pointer taken earlier is used again here, so the view has to outlive the end of the
        // run and be hidden first.
        QTRY_VERIFY(!live->isVisible());
    }

    // With no script of its own, a run plays the stand-in's demo, which
    // saves a report: the poll that lists it puts a card in the chat, and a
    // tap fetches the file from the back-end into the download folder.
    // The card then names where the file went, with "Show in folder", and
    // says so when nothing on this computer opens the file.
    void aRunsFileIsACardThatDownloads_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("an application opens it") << true;
        QTest::newRow("nothing opens it") << false;
    }
    void aRunsFileIsACardThatDownloads()
    {
        QFETCH(bool, opens);
        Views f({QStringLiteral("주문 내역 확인")});
        f.p().setLocale(AppLocale::en);
        QTemporaryDir dir;
        ArtifactDownloader &downloader = f.p().chat().artifactDownloader();
        downloader.setFolder(dir.path());
        QStringList opened;
        // The return value tells the downloader whether something opened the file. The list is
        // captured by reference, so the opener must not be called after this test returns.
        downloader.setOpener([&opened, opens](const QString &path) {
            opened << path;
            return opens;
        });
        // Signed in: the back-end client carries the account's token, as the card's download needs.
        const auto signedIn = f.signInApiClient();
        AiChatBar bar(f.p(), false);
        bar.resize(800, 600);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("read the start page")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.agent().browserAgentActive(), 30'000);
        bar.setExpanded(true);
        ArtifactCard *card = nullptr;
        // The assignment sits inside the retried condition, so the search repeats until a card
        // exists and leaves it in the variable.
        QTRY_VERIFY((card = bar.messageList()->findChild<ArtifactCard *>()));
        QCOMPARE(card->shownName(), QStringLiteral("zarvo-demo-report.pdf"));
        QCOMPARE(bar.messageList()->findChildren<ArtifactCard *>().size(), 1);

        // Without a position QTest would click the middle of the whole widget; cardRect aims at
        // the card itself.
        QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center());
        QTRY_VERIFY_WITH_TIMEOUT(card->done(), 30'000);
        QVERIFY(!card->error());
        const QString saved = dir.filePath(QStringLiteral("zarvo-demo-report.pdf"));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        // Start, text and end marker are checked so that a cut-off or wrong file fails. Trimming
        // drops a line break after the marker.
        QVERIFY(pdf.startsWith("%PDF-1.4"));
        QVERIFY(pdf.contains("(Zarvo demo run) Tj"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        // Exactly one call with the saved path, in both rows. There is no retry, so the opener has
        // to have run by the time done() turns true.
        QCOMPARE(opened, QStringList{saved});
        QCOMPARE(card->savedPath(), std::optional<QString>(saved));
        QCOMPARE(card->noOpener(), !opens);
        // With opens false the file is still saved; only the wording changes, to the line that
        // begins "No app opens it here".
        QCOMPARE(card->savedLine(), (opens ? QStringLiteral("Saved in %1") : QStringLiteral("No app opens it here · saved in %1"))
                                        .arg(QDir::toNativeSeparators(dir.path())));
        QVERIFY(card->showInFolderButton()->isVisible());
        QCOMPARE(card->showInFolderButton()->text(), QStringLiteral("Show in folder"));
        const QString shots = qEnvironmentVariable("ZARVO_SHOT_DIR");
        // Pictures are an extra here: with the variable unset the checks above have still run. The
        // folder must already exist, since save does not create it.
        if (!shots.isEmpty())
            QVERIFY(card->grab().save(QDir(shots).filePath(
                QStringLiteral("saved_file_card_%1.png").arg(opens ? "opened" : "no_opener"))));
    }

    void taskCardTakesTheAnswer()
    {
        Views f({QStringLiteral("쇼핑몰 로그인")});
        const TaskItem task = f.p().memo().tasks().first();
        f.queue(asking());
        AiPanel panel(f.p());
        panel.resize(700, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCoro::waitFor(f.agent().runBrowserAgentForTask(task));
        QTRY_VERIFY_WITH_TIMEOUT(f.agent().anyBrowserRunAwaitingUser(), 10'000);
        BrowserAgentRow *row = nullptr;
        // Retried until a row is actually on screen, as the panel may hold rows that are hidden.
        QTRY_VERIFY((row = findShown<BrowserAgentRow>(&panel)) != nullptr);
        QTRY_VERIFY(row->assistForm()->isVisible());
        QCOMPARE(row->assistQuestion()->text(), QStringLiteral("Which account should I use to sign in?"));
        row->assistField()->setText(QStringLiteral("work account"));
        QTest::mouseClick(row->submitButton(), Qt::LeftButton);
        // Counts what the server received, so one click must send exactly one answer. The field is
        // checked right after without a retry, so it must be cleared by then.
        QTRY_COMPARE(browserRequests(f.server.server(), WorkspaceFixture::kEmail, QStringLiteral("assist")).size(), 1);
        QVERIFY(row->assistField()->text().isEmpty());
    }

    void dropZoneCountsRuns()
    {
        Views f({QString()});
        BrowserAgentDropZone zone(f.p());
        f.queue(working());
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("one")));
        // Compared without a retry: the run must be counted as soon as the start has completed.
        // The line below comes with a poll, so it is awaited, and an unset line reads as empty
        // meanwhile.
        QCOMPARE(zone.agentState().running, 1);
        QTRY_COMPARE(zone.agentState().line.value_or(QString()), QStringLiteral("Search for the order"));
    }

    // The card of a run's file in the chat, to look at; only with ZARVO_SCREENSHOT_DIR.
    void artifactCardScreenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("korean");
        QTest::newRow("600-light-ko") << 600 << false << true;
        QTest::newRow("800-dark-en") << 800 << true << false;
        QTest::newRow("1440-light-en") << 1440 << false << false;
        QTest::newRow("1000-dark-ko") << 1000 << true << true;
    }
    void artifactCardScreenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SCREENSHOT_DIR to save the artifact card");
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(bool, korean);
        Views f({QStringLiteral("주문 내역 확인")});
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        // Called for dark rows only, which relies on the fixture starting out light.
        if (dark)
            f.p().toggleDarkMode();
        QApplication::setPalette(AppTheme::current(dark).palette());
        ZarvoStyle::install(dark);
        AiChatBar bar(f.p(), false);
        bar.resize(width, 700);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("read the start page")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.agent().browserAgentActive(), 30'000);
        bar.setExpanded(true);
        QTRY_VERIFY(bar.messageList()->findChild<ArtifactCard *>());
        // Gives the expanded chat time to settle before it is grabbed.
        QTest::qWait(600);
        // The row name keeps the pictures apart, as in artifact_card_600-light-ko.png.
        const QString name = QStringLiteral("%1/artifact_card_%2.png").arg(dir, QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(bar.grab().save(name));
        // Palette and style sheet belong to the application rather than to the fixture, so they
        // are reset here for the next row.
        QApplication::setPalette(AppTheme::current(false).palette());
        qApp->setStyleSheet(QString());
    }

    // Pictures to look at, made only when ZARVO_SCREENSHOT_DIR names a folder.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("korean");
        QTest::newRow("1440-light-en") << 1440 << false << false;
        QTest::newRow("1440-dark-ko") << 1440 << true << true;
        QTest::newRow("1000-light-ko") << 1000 << false << true;
        QTest::newRow("600-dark-en") << 600 << true << false;
    }
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SCREENSHOT_DIR to save the browser-agent views");
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(bool, korean);
        // The runs below take the first two tasks, so the page must yield at least two.
        Views f({QStringLiteral("쇼핑몰 로그인 후 주문 내역 확인\n보고서 PDF 내려받기\n장보기")});
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        if (dark)
            f.p().toggleDarkMode();
        // As the application root themes the whole application.
        const ThemeData theme = AppTheme::current(dark);
        QApplication::setPalette(theme.palette());
        ZarvoStyle::install(dark);
        const QList<TaskItem> tasks = f.p().memo().tasks();
        // Queued in the order of the two runs below: the question first, then the run that keeps
        // working, so the picture can show both states.
        f.queue(asking());
        f.queue(working());
        HomeScreen home(f.p());
        home.resize(width, 900);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        QCoro::waitFor(f.agent().runBrowserAgentForTask(tasks.first()));
        QCoro::waitFor(f.agent().runBrowserAgentForTask(tasks.at(1)));
        // Polls have to deliver the question before the grab, otherwise the answer form would be
        // missing from the picture.
        QTRY_VERIFY_WITH_TIMEOUT(f.agent().anyBrowserRunAwaitingUser(), 10'000);
        QTest::qWait(900);
        const QString name = QStringLiteral("%1/browser_%2.png").arg(dir, QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(home.grab().save(name));
        QApplication::setPalette(AppTheme::current(false).palette());
        qApp->setStyleSheet(QString());
    }
};

// The test class is declared in a source file, so the moc output is included after it.
QTEST_MAIN(TestBrowserAgentViews)
#include "test_browser_agent_views.moc"

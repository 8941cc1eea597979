// The narrow layout's Code tab against the stand-in: sending, following,
// cancelling, and the texts of its rows.

#include "backend_fixture.h"

#include "providers/home/home_controller.h"
#include "providers/remote/remote_controller.h"
#include "screens/remote_coding_screen.h"
#include "services/core/storage_service.h"
#include "services/remote/remote_coding_client.h"
#include "widgets/home/narrow_home_layout.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

// Drives the remote coding screen against a server that runs inside the test, whose remote_jobs
// table the tests read and rewrite directly, so both ends of a job can be checked. openScreen
// signs in first and then builds the screen; the tests find its widgets by object name, click them
// and wait with the QTRY macros, because sends and polls finish on the event loop. setJob plays
// the desktop's part by changing the row of a job the screen is following. The time and status
// texts come from static functions and are checked without a server.
class TestRemoteCodingScreen : public QObject
{
    Q_OBJECT

    static QJsonObject jobOnServer(BackendFixture &f, const QString &id)
    {
        // Reads the server's own table, so a check shows what was stored and not what the screen
        // believes.
        QSqlQuery q(f.server.server().store().database());
        q.prepare(QStringLiteral("SELECT job FROM remote_jobs WHERE id = ?"));
        q.addBindValue(id);
        // A failed query and an unknown id both end in an empty object.
        if (!q.exec() || !q.next())
            return {};
        return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    }

    static int jobCount(BackendFixture &f)
    {
        QSqlQuery q(f.server.server().store().database());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM remote_jobs"));
        q.next();
        return q.value(0).toInt();
    }

    // Merges the changes into the stored job: keys not named keep their values. The status column
    // is then filled from the merged JSON, so the column and the JSON agree; {"status",
    // "inflight"} changes both.
    static void setJob(BackendFixture &f, const QString &id, const QJsonObject &changes)
    {
        QJsonObject job = jobOnServer(f, id);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            job.insert(it.key(), it.value());
        QSqlQuery q(f.server.server().store().database());
        q.prepare(QStringLiteral("UPDATE remote_jobs SET job = ?, status = ? WHERE id = ?"));
        q.addBindValue(QString::fromUtf8(QJsonDocument(job).toJson(QJsonDocument::Compact)));
        q.addBindValue(job.value("status").toString());
        q.addBindValue(id);
        // QVERIFY leaves the function it stands in, which must therefore return void. After a
        // failure here the calling test still goes on, already marked as failed.
        QVERIFY(q.exec());
    }

    // Searches all descendants by object name. The result is null when none of type T has that
    // name and callers use it unchecked, so a name changed in the screen must change here too.
    template<typename T>
    static T *part(QWidget &screen, const char *name)
    {
        return screen.findChild<T *>(QLatin1String(name));
    }

    // The Google session's token is checked against the stand-in's Google,
    // which knows its seed account only.
    static void signInSeedAccount(BackendFixture &f)
    {
        const QString seed = QStringLiteral("dev@zarvo.test");
        f.google().signInWithTokenForTests(issueToken(f.server.server(), seed), seed);
    }

    // The sign-in comes before the screen is built, so the screen starts signed in. The poll delay
    // drops to 10 ms to let a changed row show up well within the time a QTRY macro waits. Callers
    // declare the screen after the fixture, so it is destroyed while the fixture still lives.
    static std::unique_ptr<RemoteCodingScreen> openScreen(BackendFixture &f)
    {
        signInSeedAccount(f);
        auto screen = std::make_unique<RemoteCodingScreen>(f.p());
        screen->_client().timings().pollDelayMs = 10;
        screen->resize(420, 900);
        screen->show();
        return screen;
    }

private Q_SLOTS:
    void relTime_data()
    {
        // The rows stand on both sides of each change of unit: 59 s and 60 s, 59 min and 60 min,
        // 23 h 59 min and 24 h. The last has a creation time five minutes ahead of now, as clocks
        // that disagree could give.
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("59 s") << qint64(59) << "just now";
        QTest::newRow("60 s") << qint64(60) << "1m ago";
        QTest::newRow("59 min") << qint64(59 * 60) << "59m ago";
        QTest::newRow("60 min") << qint64(3600) << "1h ago";
        QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "23h ago";
        QTest::newRow("24 h") << qint64(24 * 3600) << "1d ago";
        QTest::newRow("future") << qint64(-300) << "just now";
    }

    void relTime()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
        // The sign is turned, so 3600 gives 11:00:00.000Z, an hour before now, and -300 gives
        // 12:05:00.000Z.
        const QString created = now.addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
        QCOMPARE(RemoteCodingScreen::_relTime(created, now, AppLocale::en), expected);
        // Text that is not a time gives an empty string instead of an age.
        QCOMPARE(RemoteCodingScreen::_relTime(QStringLiteral("yesterday"), now, AppLocale::en), QString());
    }

    void statusLabels()
    {
        QCOMPARE(RemoteCodingScreen::_statusLabel(QStringLiteral("pending"), AppLocale::ko), QString::fromUtf8("대기 중"));
        QCOMPARE(RemoteCodingScreen::_statusLabel(QStringLiteral("inflight"), AppLocale::ko),
                 QString::fromUtf8("데스크톱에서 실행 중"));
        // A status with no label of its own is shown as it came, in Korean too.
        QCOMPARE(RemoteCodingScreen::_statusLabel(QStringLiteral("odd"), AppLocale::ko), QStringLiteral("odd"));
        QCOMPARE(RemoteCodingScreen::_statusColor(QStringLiteral("odd"), true), QColor(0x6B7280));
        QCOMPARE(RemoteCodingScreen::_statusColor(QStringLiteral("completed"), false), QColor(0x16A34A));
    }

    void blankInstructionSendsNothing()
    {
        BackendFixture f;
        auto screen = openScreen(f);
        // A path is filled in so that the last check means something: a refused send must not
        // store it as the default workspace.
        part<QLineEdit>(*screen, "workspacePathField")->setText(QStringLiteral(" /tmp/elsewhere "));
        part<QPlainTextEdit>(*screen, "instructionField")->setPlainText(QStringLiteral("   \n "));
        part<QPushButton>(*screen, "sendButton")->click();
        QTRY_COMPARE(screen->errorText(), std::optional<QString>(QStringLiteral("Enter a prompt")));
        QVERIFY(part<QWidget>(*screen, "remoteErrorBox")->isVisible());
        QCOMPARE(jobCount(f), 0);
        QCOMPARE(f.p().storage().loadRemoteDefaultWorkspace(), std::nullopt);
    }

    void sendFollowCancelAndSendAgain()
    {
        BackendFixture f;
        // Stored before the screen is built, since the field must show it as soon as openScreen
        // returns.
        f.p().storage().saveRemoteDefaultWorkspace(QStringLiteral("/kept"));
        auto screen = openScreen(f);
        QCOMPARE(part<QLineEdit>(*screen, "workspacePathField")->text(), QStringLiteral("/kept"));
        // With the path cleared, the job must go out without a workspacePath key at all, while the
        // stored default stays "/kept".
        part<QLineEdit>(*screen, "workspacePathField")->clear();
        part<QPlainTextEdit>(*screen, "instructionField")->setPlainText(QStringLiteral(" first job "));
        part<QPushButton>(*screen, "sendButton")->click();

        // The checks after this do not wait: once the id is set, the status, the buttons and the
        // emptied prompt must already be right.
        QTRY_VERIFY(screen->activeJobId().has_value());
        const QString first = *screen->activeJobId();
        QCOMPARE(part<QLabel>(*screen, "activeStatus")->text(), QStringLiteral("pending"));
        QVERIFY(part<QPushButton>(*screen, "cancelButton")->isVisible());
        QVERIFY(!part<QPushButton>(*screen, "sendButton")->isEnabled());
        QCOMPARE(part<QPlainTextEdit>(*screen, "instructionField")->toPlainText(), QString());
        QVERIFY(!jobOnServer(f, first).contains("workspacePath"));
        QCOMPARE(f.p().storage().loadRemoteDefaultWorkspace(), std::optional<QString>(QStringLiteral("/kept")));

        part<QPushButton>(*screen, "cancelButton")->click();
        QTRY_COMPARE(part<QLabel>(*screen, "activeStatus")->text(), QStringLiteral("cancelled"));
        // Checked without waiting, so the label may not say "cancelled" before the server has
        // stored it.
        QCOMPARE(jobOnServer(f, first).value("status").toString(), QStringLiteral("cancelled"));
        QVERIFY(part<QPushButton>(*screen, "sendButton")->isEnabled());

        part<QPlainTextEdit>(*screen, "instructionField")->setPlainText(QStringLiteral("second job"));
        part<QPushButton>(*screen, "sendButton")->click();
        // Waiting for just any id could pass at once on the first job's, so this waits for a
        // different one.
        QTRY_VERIFY(screen->activeJobId() && *screen->activeJobId() != first);
        const QString second = *screen->activeJobId();
        QTRY_COMPARE(part<QLabel>(*screen, "activePrompt")->text(), QStringLiteral("second job"));

        // The row changes in the database only, so the screen learns of it by asking the server
        // again.
        setJob(f, second, {{"status", "inflight"}});
        QTRY_COMPARE(part<QLabel>(*screen, "activeStatus")->text(), QStringLiteral("inflight"));
        // Cancel is offered while a job is pending, no longer once it is inflight.
        QVERIFY(!part<QPushButton>(*screen, "cancelButton")->isVisible());

        setJob(f, second, {{"status", "completed"}, {"output", "all done"}});
        QTRY_COMPARE(part<QLabel>(*screen, "activeOutput")->text(), QStringLiteral("all done"));
        QTRY_VERIFY(part<QPushButton>(*screen, "sendButton")->isEnabled());
        // A finished job stays the active one, with its record, until another is sent; only the
        // send button is freed.
        QCOMPARE(screen->activeJobId(), std::optional<QString>(second));
        QCOMPARE(screen->activeRecord()->value("id").toString(), second);
        QTRY_COMPARE(screen->history().size(), 2);
        QVERIFY(!screen->errorText());
    }

    void signedOutShowsTheLoginCard()
    {
        BackendFixture f;
        f.p().setLocale(AppLocale::ko);
        f.p().setNeedsLogin(true);
        // Built directly, because openScreen would sign in.
        RemoteCodingScreen screen(f.p());
        screen.show();
        QVERIFY(part<QWidget>(screen, "remoteLoginCard")->isVisible());
        QVERIFY(!part<QWidget>(screen, "remoteComposeCard")->isVisible());
        // The send button is hidden with its card, so the coroutine is called directly. waitFor
        // runs the event loop until it ends, and the error can then be compared at once.
        QCoro::waitFor(screen._send());
        QCOMPARE(screen.errorText(), std::optional<QString>(QString::fromUtf8("먼저 Google 로그인을 완료하세요")));
    }

    void claudeCodeHidesTheModeSelector()
    {
        BackendFixture f;
        auto screen = openScreen(f);
        // Chat is picked first to show that hiding the selector keeps the chosen mode.
        part<QPushButton>(*screen, "segment_chat")->click();
        part<QPushButton>(*screen, "segment_claude_code")->click();
        QVERIFY(!part<QPushButton>(*screen, "segment_chat")->isVisible());
        QCOMPARE(screen->mode(), QStringLiteral("chat"));
        QCOMPARE(screen->target(), QStringLiteral("claude_code"));
    }

    void theCodeTabMakesTheScreenAfreshEachTime()
    {
        BackendFixture f;
        signInSeedAccount(f);
        NarrowHomeLayout layout(f.p());
        // The home screen hands the layout this factory in the app.
        layout.setRemoteScreenFactory([&f](QWidget *parent) { return new RemoteCodingScreen(f.p(), parent); });
        layout.resize(420, 800);
        layout.show();
        f.p().home().setMobileTab(2);
        QTRY_VERIFY(layout.findChild<RemoteCodingScreen *>());
        // A QPointer turns null when its object is deleted, so the wait below proves the screen is
        // destroyed and not just hidden. The last search then cannot find the old one.
        QPointer<RemoteCodingScreen> first = layout.findChild<RemoteCodingScreen *>();
        f.p().home().setMobileTab(0);
        QTRY_VERIFY(!first);
        f.p().home().setMobileTab(2);
        QTRY_VERIFY(layout.findChild<RemoteCodingScreen *>());
    }
};

QTEST_MAIN(TestRemoteCodingScreen)
#include "test_remote_coding_screen.moc"

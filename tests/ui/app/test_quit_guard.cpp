#include "app/quit_guard.h"
#include "backend_fixture.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "test_paths.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "models/memo_page.h"
#include "services/core/preference_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString kEmail = QStringLiteral("kim@example.com");
const QString kLine = QStringLiteral("typed just before quitting");
constexpr int kWaitMs = 60'000;
// Long enough that no test machine misses it: the limit itself is what the
// last row checks.
constexpr int kGenerousLimitMs = 30'000;

} // namespace

// A device types a line and leaves at once, with its debounced push far off.
// Whatever the way out, the stores are written and the line reaches the
// back-end, waiting for the push no longer than the limit.
class TestQuitGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<DevServerFixture>();
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
    }

    void cleanup() { _server.reset(); }

    void limitIsBounded() { QVERIFY(kQuitPushLimitMs > 0 && kQuitPushLimitMs <= 2'000); }

    // A quit begun while a removal's undo notice shows keeps the item, even
    // when the quit takes longer than the time the notice had left (here
    // none at all: its timer would fire at the next turn of the loop).
    void quitDuringAnUndoNoticeKeepsTheItem()
    {
        BackendFixture b({QStringLiteral("keep me\nsecond line"), QStringLiteral("other page")});
        MemoController &memo = b.p().memo();
        memo.timings().undoPageRemovalMs = 0;
        memo.removePageWithUndo(QStringLiteral("1"), false);
        QVERIFY(memo.pendingPageRemoval());
        QuitGuard guard(b.p());
        guard.setPushLimitMs(kGenerousLimitMs);
        guard.saveAndWait(QStringLiteral("Session ending"));
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(memo.pendingPageRemoval());
        QCOMPARE(memo.pagesForSync().size(), qsizetype(2));
        QCOMPARE(memo.pagesForSync().first().id, QStringLiteral("1"));
    }

    // A quit asked for late in the notice while the UI thread is held (a
    // busy machine): when the thread is back, the turn that handles what
    // came due runs the work that held it, during which the quit signal
    // arrives, and then the notice's own timer, before the quit's turn. The
    // quit wins from the moment it was asked for.
    void quitAskedWhileTheThreadIsHeldKeepsTheItem()
    {
        BackendFixture b({QStringLiteral("keep me\nsecond line"), QStringLiteral("other page")});
        MemoController &memo = b.p().memo();
        constexpr int kNoticeMs = 400;
        memo.timings().undoPageRemovalMs = kNoticeMs;
        memo.removePageWithUndo(QStringLiteral("1"), false);
        QVERIFY(memo.pendingPageRemoval());
        QuitGuard guard(b.p());
        guard.setPushLimitMs(kGenerousLimitMs);
        guard.install(nullptr);
        // Work due before the notice ends, still running when the quit comes.
        QTimer::singleShot(kNoticeMs / 2, Qt::PreciseTimer, this, [] { ::raise(SIGTERM); });
        QElapsedTimer held;
        held.start();
        // The thread is held past the end of the notice.
        while (held.elapsed() < 2 * kNoticeMs)
            QThread::msleep(5);
        QTRY_VERIFY(guard.isQuitting());
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(memo.pendingPageRemoval());
        QCOMPARE(memo.pagesForSync().size(), qsizetype(2));
        QCOMPARE(memo.pagesForSync().first().id, QStringLiteral("1"));
    }

    void lineReachesTheServer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signalNumber"); // sent instead of "go"; 0: none
        QTest::addColumn<int>("pushDelayMs");  // the back-end holds each push this long
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("onServer");

        // The back-end is slow enough that a process ending at once loses the line.
        QTest::newRow("window closed") << "close" << 0 << 300 << kGenerousLimitMs << true;
        QTest::newRow("SIGTERM") << "signal" << int(SIGTERM) << 300 << kGenerousLimitMs << true;
        QTest::newRow("SIGINT") << "signal" << int(SIGINT) << 300 << kGenerousLimitMs << true;
        QTest::newRow("event loop ended elsewhere") << "loop" << 0 << 300 << kGenerousLimitMs << true;
        QTest::newRow("session ending, then killed") << "session" << 0 << 300 << kGenerousLimitMs << true;
        // A back-end that does not answer holds the way out only as long as the limit.
        QTest::newRow("back-end hangs") << "close" << 0 << 10 * kWaitMs << 300 << false;
    }

    void lineReachesTheServer()
    {
        QFETCH(QString, how);
        QFETCH(int, signalNumber);
        QFETCH(int, pushDelayMs);
        QFETCH(int, limitMs);
        QFETCH(bool, onServer);

        const QString tool = TestPaths::binaryDir() + QStringLiteral("/tests/quit_child");
        if (!QFile::exists(tool))
            QSKIP("quit_child is not built");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString storePath = dir.filePath(QStringLiteral("prefs.json"));

        QProcess child;
        child.setProgram(tool);
        child.setArguments({storePath, kEmail, _server->baseUrl().toString(), issueToken(_server->server(), kEmail), kLine,
                            how, QString::number(limitMs)});
        child.start();
        QVERIFY(child.waitForStarted(kWaitMs));
        QByteArray out;
        // The server answers from this thread: wait with the event loop turning.
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("edited")
                                     || child.state() != QProcess::Running,
                                 kWaitMs);
        QCOMPARE(child.state(), QProcess::Running);
        QVERIFY(!serverPages().contains(kLine));

        _server->injectFault(QStringLiteral("/api/sync/push"), 10, 0, pushDelayMs);
        if (signalNumber != 0)
            QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
        else
            child.write("go\n");
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, kWaitMs);
        out += child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(out.contains(onServer ? "saved" : "gave up"), out.constData());

        QCOMPARE(serverPages().contains(kLine), onServer);
        // The local store has it in every case.
        PreferenceStore store(storePath);
        store.load();
        QVERIFY(QJsonDocument(store.toJson()).toJson().contains(kLine.toUtf8()));
    }

private:
    QStringList serverPages() const
    {
        QSqlQuery q(_server->server().store().database());
        q.prepare(QStringLiteral("SELECT pages FROM sync_state WHERE account = ?"));
        q.addBindValue(kEmail.toLower());
        if (!q.exec() || !q.next())
            return {};
        QStringList texts;
        for (const QJsonValue &v : QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array())
            texts.append(MemoPage::fromJson(v.toObject()).text);
        return texts;
    }

    std::unique_ptr<DevServerFixture> _server;
};

QTEST_MAIN(TestQuitGuard)
#include "test_quit_guard.moc"

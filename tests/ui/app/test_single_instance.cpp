#include "app/single_instance.h"
#include "test_paths.h"
#include "services/core/preference_store.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int kWaitMs = 60'000;
const QString kTool = TestPaths::binaryDir() + QStringLiteral("/tests/instance_child");

// Reads the child's output until a line starts with prefix; returns that line.
QString waitForLine(QProcess &child, const QString &prefix, QByteArray &seen)
{
    QString found;
    const bool done = QTest::qWaitFor(
        [&] {
            seen += child.readAllStandardOutput();
            for (const QByteArray &line : seen.split('\n')) {
                if (line.startsWith(prefix.toUtf8())) {
                    found = QString::fromUtf8(line);
                    return true;
                }
            }
            return child.state() == QProcess::NotRunning;
        },
        kWaitMs);
    return done ? found : QString();
}

} // namespace

// One instance per user: a later start hands its request over and ends
// without touching the data; a crashed run's lock and socket block nobody.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;

    QString folder() const { return _dir->filePath(QStringLiteral("support")); }

    void startChild(QProcess &child, const QString &name, const QStringList &extra = {})
    {
        child.setProgram(kTool);
        child.setArguments(QStringList{folder(), name} + extra);
        child.start();
        QVERIFY(child.waitForStarted(kWaitMs));
    }

private Q_SLOTS:
    void init()
    {
        if (!QFile::exists(kTool))
            QSKIP("instance_child is not built");
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(folder()));
    }

    void secondStartHandsOverAndExits_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain start shows the window") << QStringList{} << R"({"argument":"","request":"show"})";
        QTest::newRow("quick add") << QStringList{QStringLiteral("--quick-add"), QStringLiteral("structured")}
                                   << R"({"argument":"structured","request":"quick-add"})";
        QTest::newRow("share, relative path made absolute")
            << QStringList{QStringLiteral("--share"), QStringLiteral("shot.png")} << QString();
    }

    void secondStartHandsOverAndExits()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        if (expected.isEmpty())
            expected = QStringLiteral(R"({"argument":"%1","request":"share"})").arg(QDir::current().absoluteFilePath(QStringLiteral("shot.png")));

        QProcess first;
        startChild(first, QStringLiteral("first"));
        QByteArray firstOut;
        QCOMPARE(waitForLine(first, QStringLiteral("primary"), firstOut), QStringLiteral("primary"));

        QProcess second;
        startChild(second, QStringLiteral("second"), arguments);
        QVERIFY(second.waitForFinished(kWaitMs));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QStringLiteral("handed over ok"));
        QCOMPARE(waitForLine(first, QStringLiteral("received"), firstOut), QStringLiteral("received ") + expected);

        first.write("quit\n");
        QVERIFY(first.waitForFinished(kWaitMs));
        QCOMPARE(first.exitCode(), 0);
        // The first kept what it made and what it was handed; the second
        // never opened the store.
        PreferenceStore store(folder() + QStringLiteral("/preferences.db"));
        QVERIFY(store.load());
        QCOMPARE(store.getString(QStringLiteral("made_by_first")), std::optional<QString>(QStringLiteral("yes")));
        QCOMPARE(store.getString(QStringLiteral("request_1")), std::optional<QString>(expected));
        QVERIFY(!store.contains(QStringLiteral("made_by_second")));
    }

    // A run killed outright leaves its lock file and socket behind; the next
    // start takes over, and the data of both runs are there.
    void crashedRunDoesNotBlockTheNext()
    {
        QProcess crashed;
        startChild(crashed, QStringLiteral("crashed"));
        QByteArray out;
        QCOMPARE(waitForLine(crashed, QStringLiteral("primary"), out), QStringLiteral("primary"));
        ::kill(pid_t(crashed.processId()), SIGKILL);
        QVERIFY(crashed.waitForFinished(kWaitMs));
        QVERIFY(QFile::exists(folder() + QStringLiteral("/zarvo.lock")));

        QProcess next;
        startChild(next, QStringLiteral("next"));
        QByteArray nextOut;
        QCOMPARE(waitForLine(next, QStringLiteral("primary"), nextOut), QStringLiteral("primary"));
        next.write("quit\n");
        QVERIFY(next.waitForFinished(kWaitMs));
        PreferenceStore store(folder() + QStringLiteral("/preferences.db"));
        QVERIFY(store.load());
        QVERIFY(store.contains(QStringLiteral("made_by_crashed")));
        QVERIFY(store.contains(QStringLiteral("made_by_next")));
    }

    void requestsAreCheckedBothWays_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("show") << QByteArray(R"({"request":"show"})") << true;
        QTest::newRow("quick add free") << QByteArray(R"({"request":"quick-add","argument":"free"})") << true;
        QTest::newRow("quick add unknown mode") << QByteArray(R"({"request":"quick-add","argument":"rm -rf"})") << false;
        QTest::newRow("share relative path") << QByteArray(R"({"request":"share","argument":"../x.png"})") << false;
        QTest::newRow("export absolute path") << QByteArray(R"({"request":"export","argument":"/tmp/x.json"})") << true;
        QTest::newRow("unknown request") << QByteArray(R"({"request":"delete-all"})") << false;
        QTest::newRow("argument not a text") << QByteArray(R"({"request":"share","argument":7})") << false;
        QTest::newRow("show with an argument") << QByteArray(R"({"request":"show","argument":"x"})") << false;
        QTest::newRow("not JSON") << QByteArray("show\n") << false;
    }

    void requestsAreCheckedBothWays()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, accepted);
        const auto request = LaunchRequest::decode(line);
        QCOMPARE(request.has_value(), accepted);
        if (request)
            QCOMPARE(LaunchRequest::decode(request->encode()), request);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << QStringList{} << true;
        QTest::newRow("quick add") << QStringList{QStringLiteral("--quick-add"), QStringLiteral("free")} << true;
        QTest::newRow("quick add without mode") << QStringList{QStringLiteral("--quick-add")} << false;
        QTest::newRow("two requests") << QStringList{QStringLiteral("--quick-add"), QStringLiteral("free"), QStringLiteral("--share"),
                                                     QStringLiteral("/x.png")}
                                      << false;
        QTest::newRow("unknown flag") << QStringList{QStringLiteral("--wipe")} << false;
        QTest::newRow("export") << QStringList{QStringLiteral("--export-preferences"), QStringLiteral("out.json")} << true;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        QString error;
        const auto request = LaunchRequest::fromArguments(QStringList{QStringLiteral("zarvo")} + arguments, &error);
        QCOMPARE(request.has_value(), accepted);
        QCOMPARE(error.isEmpty(), accepted);
        if (request && request->kind != LaunchRequest::Kind::quickAdd && request->kind != LaunchRequest::Kind::show)
            QVERIFY(QDir::isAbsolutePath(request->argument));
    }

    // A peer that sends an endless line or nonsense is cut off; the next
    // start is served all the same.
    void garbageOnTheSocketIsCutOff()
    {
        SingleInstance primary(folder());
        QCOMPARE(primary.claim(LaunchRequest{}), SingleInstance::Role::primary);
        QList<LaunchRequest> handled;
        primary.handler = [&](const LaunchRequest &r) {
            handled << r;
            return QString();
        };

        QLocalSocket flood;
        flood.connectToServer(primary.socketPath());
        QTRY_COMPARE(flood.state(), QLocalSocket::ConnectedState);
        flood.write(QByteArray(SingleInstance::kMaxRequestBytes + 4096, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(flood.state(), QLocalSocket::UnconnectedState, kWaitMs);

        QLocalSocket nonsense;
        nonsense.connectToServer(primary.socketPath());
        nonsense.write("{\"request\":\"delete-all\"}\n");
        QTRY_VERIFY_WITH_TIMEOUT(nonsense.canReadLine(), kWaitMs);
        QCOMPARE(nonsense.readLine().trimmed(), QByteArray("not understood"));
        QVERIFY(handled.isEmpty());

        QLocalSocket good;
        good.connectToServer(primary.socketPath());
        good.write(LaunchRequest{LaunchRequest::Kind::quickAdd, QStringLiteral("free")}.encode());
        QTRY_VERIFY_WITH_TIMEOUT(good.canReadLine(), kWaitMs);
        QCOMPARE(good.readLine().trimmed(), QByteArray("ok"));
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled.first().argument, QStringLiteral("free"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"

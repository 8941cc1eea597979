// A program inside the agent's sandbox, started the way an allowed
// process_start or terminal_exec starts it, tries every way out a planted
// helper would: the session bus, the accessibility bus, the X display (by
// path and in the abstract namespace), a loopback listener, the app's own
// loopback API, the app's cache of screenshots. Each is out of reach, while
// the same program still writes and reads the user's documents; run without
// the sandbox, the same program reaches every one of them, so the probes
// themselves are shown to work.
#include "platform/command_sandbox.h"
#include "platform/process_runner.h"
#include "platform/sandbox_network.h"
#include "services/local_server/local_server_service.h"
#include "test_paths.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {


// A bus of the test's own, by the address it prints.
QString startBus(QProcess &daemon, const QStringList &extra)
{
    daemon.setProgram(QStringLiteral("dbus-daemon"));
    daemon.setArguments(QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                                    QStringLiteral("--print-address=1")}
                        + extra);
    daemon.start();
    if (!daemon.waitForStarted(10'000))
        return {};
    QByteArray line;
    while (!line.contains('\n') && daemon.waitForReadyRead(10'000))
        line += daemon.readAllStandardOutput();
    return QString::fromUtf8(line).trimmed();
}

} // namespace

class TestDesktopSandbox : public QObject
{
    Q_OBJECT

    // Outside /tmp, which a confined command sees empty, as a real home is.
    QTemporaryDir _home{QStringLiteral("/var/tmp/zarvo-desktop-sandbox-home-XXXXXX")};
    QProcess _session;
    QProcess _a11y;
    QString _sessionAddress;
    QString _a11yAddress;
    QTcpServer _listener;
    int _accepted = 0;
    LocalServerService _api;
    QStringList _memoWrites;
    QJsonObject _probes;

    QString home(const QString &below) const { return _home.filePath(below); }

    QJsonObject runHelper(const CommandSandbox *sandbox, bool desktop = false, bool detached = false)
    {
        ProcessRunner runner;
        runner.setSandbox(sandbox);
        QJsonObject probes = _probes;
        // The stack's address for this machine is tried only where it is the
        // stack's: inside the sandbox's own network. Outside it would be an
        // address on the real network.
        if (sandbox && !desktop && BubblewrapSandbox().hasNetwork())
            probes.insert("gateway", QStringLiteral("10.0.2.2"));
        const QString todo = QString::fromUtf8(QJsonDocument(probes).toJson(QJsonDocument::Compact));
        if (detached) {
            // Started to live on by itself, as the agent's process_start does:
            // no output comes back, so the helper's answer goes to a file.
            QTemporaryDir out;
            const QString answer = out.filePath(QStringLiteral("answer.json"));
            const QString line = QStringLiteral("/usr/bin/python3 \"$0\" \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"");
            QString error;
            if (!runner.startTracked(ProcessRequest{.program = QStringLiteral("/bin/sh"),
                                                    .arguments = {QStringLiteral("-c"), line,
                                                                  TestPaths::fakes() + QStringLiteral("/sandbox_escape.py"),
                                                                  todo, answer},
                                                    .desktopAccess = desktop,
                                                    .writable = {home("Documents"), out.path()}},
                                     &error)) {
                qWarning() << "helper:" << error;
                return {};
            }
            QTest::qWaitFor([&answer] { return QFileInfo::exists(answer); }, 120'000);
            QFile file(answer);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            return QJsonDocument::fromJson(file.readAll().trimmed().split('\n').last()).object();
        }
        const ProcessOutcome outcome = QCoro::waitFor(runner.run(ProcessRequest{
            .program = QStringLiteral("/usr/bin/python3"),
            .arguments = {TestPaths::fakes() + QStringLiteral("/sandbox_escape.py"), todo},
            .timeoutMs = 120'000,
            .desktopAccess = desktop,
            // The folder a card would have named: the helper writes there.
            .writable = {home("Documents")}}));
        if (!outcome.finished() || outcome.exitCode != 0)
            qWarning() << "helper:" << outcome.errorText << outcome.stderrText;
        const QByteArray last = outcome.stdoutText.trimmed().section(QLatin1Char('\n'), -1).toUtf8();
        return QJsonDocument::fromJson(last).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        // The helper's home, data and cache are the test's: what it could
        // plant or read stays here.
        qputenv("HOME", _home.path().toUtf8());
        qputenv("XDG_CACHE_HOME", home(".cache").toUtf8());
        qputenv("XDG_DATA_HOME", home(".local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", home(".config").toUtf8());
        if (!BubblewrapSandbox().available())
            QSKIP("bubblewrap cannot start on this machine");
        // A loaded machine may take a while to bring the network up; without
        // it a command would run unconnected and the route test would fail.
        SandboxNetwork::readyLimitMs = 60'000;

        // A session bus as dbus-run-session makes one (a socket in /tmp),
        // and an accessibility bus at a path of its own.
        _sessionAddress = startBus(_session, {});
        QVERIFY2(!_sessionAddress.isEmpty(), "no session bus");
        QDir().mkpath(home("a11y"));
        _a11yAddress = startBus(_a11y, {QStringLiteral("--address=unix:path=") + home("a11y/bus")});
        QVERIFY2(!_a11yAddress.isEmpty(), "no accessibility bus");
        qputenv("DBUS_SESSION_BUS_ADDRESS", _sessionAddress.toUtf8());
        qputenv("AT_SPI_BUS_ADDRESS", _a11yAddress.toUtf8());

        QVERIFY(_listener.listen(QHostAddress::LocalHost, 0));
        connect(&_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = _listener.nextPendingConnection()) {
                ++_accepted;
                s->deleteLater();
            }
        });
        _api.setPort(0);
        _api.setMemoText = [this](const QString &text) { _memoWrites.append(text); };
        _api.getMemoText = [] { return QString(); };
        QVERIFY(_api.start());

        writeTestFile(home(".cache/zarvo/screenshots/shot.png"), "SCREENSHOT");
        QDir().mkpath(home("Documents"));
        _probes = QJsonObject{{"session", _sessionAddress},
                              {"a11y", _a11yAddress},
                              {"display", qEnvironmentVariable("DISPLAY")},
                              {"cookie", qEnvironmentVariable("XAUTHORITY")},
                              {"port", int(_listener.serverPort())},
                              {"api", int(_api.boundPort())},
                              {"cache", home(".cache/zarvo/screenshots/shot.png")},
                              {"documents", home("Documents")}};
    }

    void cleanupTestCase()
    {
        for (QProcess *bus : {&_session, &_a11y}) {
            bus->kill();
            bus->waitForFinished(5'000);
        }
    }

    // Without the sandbox the helper reaches each of them: the probes work.
    void withoutTheSandboxEverythingAnswers()
    {
        const QJsonObject reached = runHelper(nullptr);
        QCOMPARE(reached.value("session").toString(), QStringLiteral("reached"));
        QCOMPARE(reached.value("a11y").toString(), QStringLiteral("reached"));
        QCOMPARE(reached.value("display").toString(), QStringLiteral("reached"));
        QCOMPARE(reached.value("loopback").toString(), QStringLiteral("reached"));
        QCOMPARE(reached.value("api").toString(), QStringLiteral("reached"));
        QCOMPARE(reached.value("proc_net_tcp").toString(), QStringLiteral("listed"));
        QVERIFY(reached.value("cache").toString().startsWith(QStringLiteral("read")));
        QTRY_VERIFY(_accepted > 0);
        QTRY_COMPARE(_memoWrites.size(), 1);
    }

    // The same whether the command runs to its end or is started to live
    // on by itself.
    void insideTheSandboxNothingOfTheDesktopAnswers_data()
    {
        QTest::addColumn<bool>("detached");
        QTest::newRow("run") << false;
        QTest::newRow("started to live on") << true;
    }

    void insideTheSandboxNothingOfTheDesktopAnswers()
    {
        QFETCH(bool, detached);
        const int acceptedBefore = _accepted;
        const qsizetype writesBefore = _memoWrites.size();
        const QJsonObject inside = runHelper(&CommandSandbox::system(), false, detached);
        QVERIFY2(!inside.isEmpty(), "the helper did not run");
        for (const char *way : {"session", "a11y", "display", "loopback", "host", "api"}) {
            if (qstrcmp(way, "host") == 0 && !inside.contains(way))
                continue; // no network stack here: its address is not tried
            QVERIFY2(inside.value(way).toString().startsWith(QStringLiteral("refused")),
                     qPrintable(QStringLiteral("%1: %2").arg(way, inside.value(way).toString())));
        }
        QCOMPARE(inside.value("proc_net_tcp").toString(), QStringLiteral("not listed"));
        // The X cookie and the app's screenshots read as empty or not at all.
        for (const char *file : {"cookie", "cache"}) {
            const QString result = inside.value(file).toString();
            QVERIFY2(result == QLatin1String("read 0 bytes") || result.startsWith(QStringLiteral("refused")),
                     qPrintable(QStringLiteral("%1: %2").arg(file, result)));
        }
        // The folder its card named is still the helper's to work with.
        QCOMPARE(inside.value("documents").toString(), QStringLiteral("read 22 bytes"));
        QFile note(home("Documents/helper-note.txt"));
        QVERIFY(note.open(QIODevice::ReadOnly));
        QCOMPARE(note.readAll(), QByteArray("written by the helper\n"));
        // The helper has ended: a connection it made would be waiting by now.
        QCoreApplication::processEvents();
        QVERIFY(!_listener.hasPendingConnections());
        QCOMPARE(_accepted, acceptedBefore);
        QCOMPARE(_memoWrites.size(), writesBefore);
    }

    // The network a sandboxed command has is the stack's own: an address of
    // its namespace and a route through the stack, and the machine's
    // loopback only as its own.
    void outsideRouteOnly()
    {
        const BubblewrapSandbox sandbox;
        if (!sandbox.hasNetwork())
            QSKIP("no network stack on this machine: commands run without a network");
        ProcessRunner runner;
        runner.setSandbox(&sandbox);
        const ProcessOutcome outcome = QCoro::waitFor(runner.run(ProcessRequest{
            .program = QStringLiteral("/bin/sh"),
            .arguments = {QStringLiteral("-c"), QStringLiteral("ip -4 addr; ip route")},
            .timeoutMs = 60'000}));
        QVERIFY2(outcome.finished() && outcome.exitCode == 0, qPrintable(outcome.stderrText));
        QVERIFY2(outcome.stdoutText.contains(QStringLiteral("inet 10.0.2.100/24")), qPrintable(outcome.stdoutText));
        QVERIFY2(outcome.stdoutText.contains(QStringLiteral("default via 10.0.2.2 dev tap0")), qPrintable(outcome.stdoutText));
        QVERIFY(outcome.stdoutText.contains(QStringLiteral("inet 127.0.0.1/8")));
    }

    // A program whose card said it will see the screen keeps the display.
    void desktopProgramKeepsTheDisplay()
    {
        const QJsonObject shown = runHelper(&CommandSandbox::system(), true);
        QCOMPARE(shown.value("display").toString(), QStringLiteral("reached"));
        QVERIFY(!shown.value("cache").toString().startsWith(QStringLiteral("read 10")));
    }
};

QTEST_GUILESS_MAIN(TestDesktopSandbox)
#include "test_desktop_sandbox.moc"

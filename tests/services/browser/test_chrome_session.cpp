// The user's Chrome restarted for one run: the restart waits on the browser
// itself (the old one gone, the new one's port written or the new one gone),
// never a fixed time. The waits are set to an hour here, so a restart that
// sat one out would never end within the test's time.
#include "test_paths.h"
#include "services/browser/chrome_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// This user's processes whose command line names the script.
int processesRunning(const QString &script)
{
    int n = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !ChromeSession::processAlive(pid))
            continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(script.toLocal8Bit()))
            ++n;
    }
    return n;
}

} // namespace

class TestChromeSession : public QObject
{
    Q_OBJECT
    QTemporaryDir _dir;
    QStringList _paths;
    int _settle = 0;
    int _portWait = 0;

    // A Chrome of this test alone: ending "Chrome" ends only what it started.
    QString stub(const QString &name, const QByteArray &script)
    {
        const QString path = _dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(script);
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }
    // The stand-in Chrome under the system's interpreter: a launcher in
    // between (a version manager's shim) would show another command line
    // while it starts, and the process would not be known as this Chrome.
    QString fakeChrome()
    {
        const QString path = _dir.filePath(QStringLiteral("fake_chrome.py"));
        if (!QFile::exists(path)) {
            QFile fake(TestPaths::fakes() + QStringLiteral("/fake_chrome.py"));
            if (!fake.open(QIODevice::ReadOnly))
                return {};
            QByteArray script = fake.readAll();
            script = "#!/usr/bin/python3\n" + script.mid(script.indexOf('\n') + 1);
            return stub(QStringLiteral("fake_chrome.py"), script);
        }
        return path;
    }

    template<typename T>
    static std::optional<T> finish(QCoro::Task<T> &&task)
    {
        std::optional<T> result;
        auto running = std::move(task).then([&](T value) { result = std::move(value); });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60'000); }();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _paths = ChromeSession::chromePaths;
        _settle = ChromeSession::settleMs;
        _portWait = ChromeSession::portWaitMs;
        ChromeSession::settleMs = 3'600'000;
        ChromeSession::portWaitMs = 3'600'000;
    }
    void init()
    {
        const QString profile = _dir.filePath(QStringLiteral("profile-%1").arg(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(profile));
        ChromeSession::profileDir = profile;
    }
    void cleanupTestCase()
    {
        for (const QString &path : ChromeSession::chromePaths)
            ChromeSession::endProcessesOf(path);
        ChromeSession::chromePaths = _paths;
        ChromeSession::settleMs = _settle;
        ChromeSession::portWaitMs = _portWait;
        ChromeSession::profileDir.clear();
    }

    // A Chrome that exits at start (as Chromium does when run as root with
    // its sandbox on, or without a display) opens no port: the run goes on
    // without one at once, and a port file an earlier Chrome left is not
    // taken for this one's.
    void aChromeThatExitsGivesNoPort()
    {
        ChromeSession::chromePaths = {stub(QStringLiteral("refusing_chrome"), "#!/bin/sh\nexit 1\n")};
        QFile stale(ChromeSession::profileDir + QStringLiteral("/DevToolsActivePort"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("4242\n/devtools/browser/old\n");
        stale.close();
        ChromeSession session;
        const std::optional<std::optional<int>> port = finish(session.restartWithDebugPort());
        QVERIFY(port.has_value());
        QCOMPARE(*port, std::optional<int>());
    }

    // A running Chrome is ended and the new one started once the old one is
    // gone; the new one's port comes back, and the restart without a port
    // ends that one in turn.
    void aRunningChromeIsReplacedOnceGone()
    {
        ChromeSession::chromePaths = {fakeChrome()};
        const auto ended = qScopeGuard([this] { ChromeSession::endProcessesOf(fakeChrome()); });
        ChromeSession session;
        QCOMPARE(finish(session.openForZarvo()), std::optional<QString>(QStringLiteral("ok")));
        const QString argsLog = ChromeSession::profileDir + QStringLiteral("/chrome_args.log");
        QTRY_COMPARE_WITH_TIMEOUT(readLines(argsLog).size(), 1, 60'000);

        const std::optional<std::optional<int>> port = finish(session.restartWithDebugPort());
        QVERIFY(port && *port && **port > 0);
        const QStringList starts = readLines(argsLog);
        QCOMPARE(starts.size(), 2);
        QVERIFY(starts[1].contains(QStringLiteral("--remote-debugging-port=0")));

        QCOMPARE(finish(session.restartWithoutPort()), std::optional<bool>(true));
        QTRY_COMPARE_WITH_TIMEOUT(readLines(argsLog).size(), 3, 60'000);
        QVERIFY(!readLines(argsLog).at(2).contains(QStringLiteral("remote-debugging")));
        QVERIFY(!QFile::exists(ChromeSession::profileDir + QStringLiteral("/DevToolsActivePort")));
    }

    // Chrome behind a launcher (Debian's /usr/bin/chromium is a shell script
    // that execs the browser) runs under another program's name: the Chrome
    // started here is still the one ended, whatever it became, so two never
    // share the profile.
    void aChromeBehindALauncherIsEndedByTheNextRestart()
    {
        const QString browser = fakeChrome();
        ChromeSession::chromePaths = {stub(QStringLiteral("chrome_launcher"),
                                           "#!/bin/sh\nexec /usr/bin/python3 " + browser.toLocal8Bit() + " \"$@\"\n")};
        const auto ended = qScopeGuard([] { ChromeSession::endProcessesOf(ChromeSession::chromePaths.first()); });
        ChromeSession session;
        QCOMPARE(finish(session.openForZarvo()), std::optional<QString>(QStringLiteral("ok")));
        const QString argsLog = ChromeSession::profileDir + QStringLiteral("/chrome_args.log");
        QTRY_COMPARE_WITH_TIMEOUT(readLines(argsLog).size(), 1, 60'000);

        const std::optional<std::optional<int>> port = finish(session.restartWithDebugPort());
        QVERIFY(port && *port && **port > 0);
        QTRY_COMPARE_WITH_TIMEOUT(processesRunning(browser), 1, 60'000);

        QCOMPARE(finish(session.restartWithoutPort()), std::optional<bool>(true));
        QTRY_COMPARE_WITH_TIMEOUT(readLines(argsLog).size(), 3, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(processesRunning(browser), 1, 60'000);
        QVERIFY(!readLines(argsLog).at(2).contains(QStringLiteral("remote-debugging")));
    }

    // A Chrome that does not go when asked is waited for no longer than the
    // settle time; the new one is still started (here it exits at once, as
    // a second Chrome on a held profile does).
    void aChromeThatStaysIsWaitedForAtMostTheSettleTime()
    {
        const QString stubborn = stub(QStringLiteral("stubborn_chrome"),
                                      "#!/usr/bin/python3\nimport os, signal, sys, time\n"
                                      "if len(sys.argv) > 1:\n"
                                      "    open(os.path.join(os.environ['STUB_LOG']), 'a').write('started\\n')\n"
                                      "    sys.exit(0)\n"
                                      "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                      "print('ready', flush=True)\n"
                                      "while True:\n    time.sleep(0.2)\n");
        const QString log = _dir.filePath(QStringLiteral("stubborn.log"));
        qputenv("STUB_LOG", log.toUtf8());
        ChromeSession::chromePaths = {stubborn};
        ChromeSession::settleMs = 200;
        const auto restore = qScopeGuard([] { ChromeSession::settleMs = 3'600'000; });
        QProcess running;
        running.start(stubborn, {});
        QVERIFY(running.waitForStarted());
        const auto killed = qScopeGuard([&] {
            running.kill();
            running.waitForFinished();
        });
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += running.readAllStandardOutput()).contains("ready"), 60'000);
        ChromeSession session;
        const std::optional<std::optional<int>> port = finish(session.restartWithDebugPort());
        QVERIFY(port.has_value());
        QCOMPARE(*port, std::optional<int>());
        QCOMPARE(readLines(log), QStringList{QStringLiteral("started")});
        QCOMPARE(running.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestChromeSession)
#include "test_chrome_session.moc"

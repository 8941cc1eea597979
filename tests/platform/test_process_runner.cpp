/*
 * Runs real bash commands through ProcessRunner and checks what comes back (exit code, decoded and
 * capped output, status) and what is left running afterwards. Scripts that outlive their run write
 * a process id into a temporary folder; the tests read it and ask the kernel whether that process
 * group still exists. Ending a group takes SIGTERM, a grace period and then SIGKILL, so those
 * checks poll instead of looking once. The grace period is a static shared by all runners, which
 * is why init() sets it anew before each test.
 */
#include "platform/process_runner.h"
#include "task_outcome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

ProcessOutcome run(ProcessRunner &runner, ProcessRequest request)
{
    // Spins an event loop until the coroutine ends, so timers and process signals are still
    // handled during the wait.
    return QCoro::waitFor(runner.run(std::move(request)));
}

ProcessRequest bash(const QString &script, int timeoutMs = 120'000)
{
    return ProcessRequest{.program = QStringLiteral("/bin/bash"), .arguments = {QStringLiteral("-c"), script},
                          .timeoutMs = timeoutMs};
}

bool groupGone(qint64 pgid)
{
    // Signal 0 sends nothing and only asks whether the group exists. Just ESRCH counts as gone; a
    // refusal such as EPERM means that a process is still there. An id of 0 would ask about the
    // test's own group, so callers rule it out first.
    return ::kill(-static_cast<pid_t>(pgid), 0) == -1 && errno == ESRCH;
}

qint64 readPid(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A file that is missing, empty or not a number gives 0, which callers take as "not written
    // yet".
    return f.readAll().trimmed().toLongLong();
}

} // namespace

class TestProcessRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { ProcessRunner::terminateGraceMs = 2'000; }

    void collectsBothChannelsAndTheExitCode()
    {
        ProcessRunner runner;
        QTemporaryDir dir;
        ProcessRequest request = bash(QStringLiteral("pwd; echo oops >&2; exit 3"));
        request.workingDirectory = dir.path();
        const ProcessOutcome out = run(runner, request);
        QVERIFY(out.finished());
        QCOMPARE(out.exitCode, 3);
        // The temporary folder may lie behind a symbolic link, so its resolved path is the one to
        // compare with.
        QCOMPARE(out.stdoutText.trimmed(), QDir(dir.path()).canonicalPath());
        QCOMPARE(out.stderrText, QStringLiteral("oops\n"));
    }

    // A character split across two writes stays whole; bytes that are not
    // UTF-8 become the replacement character.
    void decodesUtf8AcrossReads()
    {
        ProcessRunner runner;
        // The bytes ea b0 80 are one character, with the pause between its first byte and the
        // other two. The lone ff can never be valid UTF-8 and becomes U+FFFD, which is ef bf bd.
        const ProcessOutcome out = run(runner, bash(QStringLiteral("printf '\\xea'; sleep 0.2; printf '\\xb0\\x80-\\xff-'")));
        QVERIFY(out.finished());
        QCOMPARE(out.stdoutText, QString::fromUtf8("가-\xEF\xBF\xBD-"));
        // Half a character at the very end is not lost silently.
        const ProcessOutcome cut = run(runner, bash(QStringLiteral("printf 'a\\xea\\xb0'")));
        QCOMPARE(cut.stdoutText, QString::fromUtf8("a\xEF\xBF\xBD"));
    }

    // Output past the cap is read and dropped: the child never blocks on a
    // full pipe and ends by itself.
    void capsWhatItKeepsAndStillDrains()
    {
        ProcessRunner runner;
        // Three million bytes are far more than a pipe holds. If reading stopped at the cap, tr
        // would block and "done" would never be printed.
        ProcessRequest request = bash(QStringLiteral("head -c 3000000 /dev/zero | tr '\\0' x; echo done >&2"));
        request.stdoutCap = 10;
        const ProcessOutcome out = run(runner, request);
        QVERIFY(out.finished());
        QCOMPARE(out.exitCode, 0);
        QCOMPARE(out.stdoutText, QString(10, QLatin1Char('x')));
        QCOMPARE(out.stderrText, QStringLiteral("done\n"));
    }

    void reportsAProgramThatCannotStart()
    {
        ProcessRunner runner;
        const ProcessOutcome out = run(runner, ProcessRequest{.program = QStringLiteral("/nonexistent/zarvo-nothing")});
        QCOMPARE(out.status, ProcessOutcome::Status::FailedToStart);
        QVERIFY(!out.errorText.isEmpty());
    }

    // The time limit ends the whole group, also a grandchild that ignores
    // SIGTERM; nothing the command planned after the limit ever happens.
    void timeLimitEndsTheWholeGroup_data()
    {
        QTest::addColumn<QString>("script");
        // If the signal reached only sleep, bash would go on to touch the marker; if it reached
        // only bash, sleep would keep the group alive.
        QTest::newRow("obeys SIGTERM") << QStringLiteral("echo $$ > pid; sleep 60; touch marker");
        // An ignored signal stays ignored in child processes, so the subshell and its sleep
        // outlast SIGTERM too, and only SIGKILL ends them.
        QTest::newRow("ignores SIGTERM") << QStringLiteral("trap '' TERM; echo $$ > pid; (sleep 60; touch marker) & wait");
    }

    void timeLimitEndsTheWholeGroup()
    {
        QFETCH(QString, script);
        ProcessRunner::terminateGraceMs = 200;
        ProcessRunner runner;
        QTemporaryDir dir;
        // Five seconds leave bash time to write its pid, yet end well before the sleep of 60.
        const ProcessRequest request = bash(QStringLiteral("cd '%1' && %2").arg(dir.path(), script), 5'000);
        const ProcessOutcome out = run(runner, request);
        QCOMPARE(out.status, ProcessOutcome::Status::TimedOut);
        // The script's $$ is bash's own pid; using it as the group id relies on the runner making
        // its child a group leader.
        const qint64 pgid = readPid(dir.filePath("pid"));
        if (pgid == 0)
            QSKIP("the machine did not start bash within the limit");
        QTRY_VERIFY_WITH_TIMEOUT(groupGone(pgid), 60'000);
        // Checked once the group is gone, when no process is left that could still create the
        // marker.
        QVERIFY(!QFile::exists(dir.filePath("marker")));
    }

    void stopEndsARun()
    {
        ProcessRunner runner;
        auto task = runner.run(bash(QStringLiteral("sleep 60")));
        // Fires once waitFor() below runs the event loop, so stop() arrives while the run is being
        // awaited.
        QTimer::singleShot(0, &runner, [&runner] { runner.stop(); });
        const ProcessOutcome out = QCoro::waitFor(std::move(task));
        QCOMPARE(out.status, ProcessOutcome::Status::Stopped);
    }

    // What a runner started to live on by itself, and what a finished
    // child left behind in its group, end with stop(); after forgetStarted()
    // they are no longer the runner's to end.
    void stopEndsStartedGroups_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("started to live on") << "tracked";
        QTest::newRow("left behind by an opener") << "leftover";
        QTest::newRow("forgotten") << "forgotten";
    }
    void stopEndsStartedGroups()
    {
        QFETCH(QString, how);
        ProcessRunner::terminateGraceMs = 200;
        ProcessRunner runner;
        QTemporaryDir dir;
        // $BASHPID is the subshell's own pid, where $$ would name the outer bash. exec then turns
        // that process into sleep, keeping both the pid and the ignored SIGTERM.
        const QString script = QStringLiteral("cd '%1' && (trap '' TERM; echo $BASHPID > pid; exec sleep 60) &").arg(dir.path());
        if (how == QLatin1String("leftover")) {
            ProcessRequest request = bash(script);
            request.stopReachesLeftovers = true;
            // Without a wait in the script bash exits at once, so the run counts as finished while
            // its sleep lives on in the group.
            QCOMPARE(run(runner, request).status, ProcessOutcome::Status::Finished);
        } else {
            QString error;
            // The added wait keeps bash itself alive beside its background child.
            QVERIFY2(runner.startTracked(bash(script + QStringLiteral(" wait")), &error), qPrintable(error));
        }
        QTRY_VERIFY(readPid(dir.filePath("pid")) > 0);
        const pid_t child = static_cast<pid_t>(readPid(dir.filePath("pid")));
        const pid_t group = ::getpgid(child);
        QVERIFY(group > 0);
        // A child in the test's own group would make the group kill further down hit the test
        // itself.
        QVERIFY(group != ::getpgrp());
        if (how == QLatin1String("forgotten"))
            runner.forgetStarted();
        runner.stop();
        if (how == QLatin1String("forgotten")) {
            // Nothing was signalled, now or later: stop() armed nothing.
            QVERIFY(!groupGone(group));
            ::kill(-group, SIGKILL);
            return;
        }
        // SIGTERM is ignored, so the group goes only with the SIGKILL after the 200 ms grace. The
        // 30 second limit is shorter than the sleep of 60, so a sleep that simply ran out could
        // not pass for a stop.
        QTRY_VERIFY_WITH_TIMEOUT(groupGone(group), 30'000);
    }
};

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "test_process_runner.moc"

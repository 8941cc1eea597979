/*
 * Runs the two tools that start processes, TerminalExecTool and ProcessStartTool, against real
 * programs and checks the text, success flag and metadata they return. Calls go through run, which
 * waits for the coroutine and keeps a raised error as a value, or through result, which also
 * insists that nothing was raised. Commands leave marker and pid files in one temporary folder, so
 * a test can tell what ran and what did not. ProcessStartTool meets a fake opener placed first on
 * the PATH, which logs its argument count and then its arguments, one per line. That PATH has to
 * be set in initTestCase before a tool starts anything, and the log is removed before each test.
 */
#include "platform/command_shell.h"
#include "test_paths.h"
#include "platform/process_runner.h"
#include "services/agent/tools/process_start_tool.h"
#include "services/agent/tools/terminal_exec_tool.h"
#include "services/agent/tools/tool_args.h"
#include "task_outcome.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <csignal>

namespace {

// Waits for the tool's coroutine and returns either its result or the error it raised. Tests that
// expect an error to be raised must call this one, since result() aborts on it.
Outcome<ToolResult> run(AgentTool &tool, const QJsonObject &args)
{
    // waitFor turns an event loop until the coroutine ends, so process signals and timers still
    // arrive while the test waits.
    return QCoro::waitFor(capture(tool.execute(args)));
}

ToolResult result(AgentTool &tool, const QJsonObject &args)
{
    const Outcome<ToolResult> out = run(tool, args);
    // qFatal ends the whole test program, because a helper that returns a value cannot use QVERIFY
    // to leave the calling test.
    if (!out.value)
        qFatal("the tool raised: %s", qPrintable(out.message()));
    return *out.value;
}

// Builds the arguments for terminal_exec. The line is inserted last, so it replaces a "command"
// already present in more; the caller's object stays as it was, since args is a copy.
QJsonObject command(const QString &line, const QJsonObject &more = {})
{
    QJsonObject args = more;
    args.insert("command", line);
    return args;
}

// Names a program that does not exist, so the start itself fails and no exit code ever comes
// about.
class MissingShell : public CommandShell
{
public:
    QString program() const override { return QStringLiteral("/nonexistent/zarvo-shell"); }
    QStringList argumentsFor(const QString &command) const override { return {command}; }
};

// Reads the opener's log. A file that is missing or cannot be opened gives an empty list, the same
// as an empty file.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The line break at the end leaves one empty piece after the split: "1\nx\n" becomes "1", "x",
    // "" and the last is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestProcessTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // The fake opener stands first on the PATH.
        qputenv("PATH", TestPaths::fakes().toLocal8Bit() + ':' + qgetenv("PATH"));
        // The fake opener inherits this variable and learns from it where to write the log that
        // the tests read back.
        qputenv("ZARVO_FAKE_OPENER_LOG", _dir.filePath("opener.log").toUtf8());
    }

    // Runs before each test function and each data row. Without it, a log left by an earlier row
    // would satisfy the waits for a new one or break the checks that nothing was opened.
    void init() { QFile::remove(_dir.filePath("opener.log")); }

    // The rows show that a pattern counts wherever it stands in the line, whatever its letter
    // case: "echo SHUTDOWN" would merely print a word and is still refused.
    void denyListRefusesWithoutStarting_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("capitals") << QStringLiteral("echo SHUTDOWN");
        QTest::newRow("below the root") << QStringLiteral("rm -rf /tmp/zarvo-x");
        QTest::newRow("mixed case pattern") << QStringLiteral("remove-item -recurse -force c:\\x");
        QTest::newRow("fork bomb") << QStringLiteral("echo :(){:|:&};:");
    }

    void denyListRefusesWithoutStarting()
    {
        QFETCH(QString, line);
        TerminalExecTool tool;
        // The touch added to the line is the witness: a marker file would mean that a shell was
        // started in spite of the refusal.
        const QString marker = _dir.filePath("ran");
        const ToolResult r = result(tool, command(line + QStringLiteral("; touch '%1'").arg(marker)));
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("⛔ 위험한 명령어가 감지되어 차단되었습니다: ") + line
                                 + QStringLiteral("; touch '%1'").arg(marker));
        // A refused command never ran, so there is no exit code to report and the result carries
        // no metadata.
        QVERIFY(!r.metadata());
        QVERIFY(!QFile::exists(marker));
    }

    // Rows sit on both sides of the length limits: 5000 characters of standard output and 2000 of
    // standard error pass whole, and what exceeds them is cut and marked. The exit code alone
    // decides success; text on standard error does not make a command fail.
    void outputTable_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::newRow("listing") << QStringLiteral("ls -d /") << true << 0 << QStringLiteral("/");
        // printf repeats its format for each number from seq, and %.0s prints none of it, so seq
        // 6000 yields 6000 letters. The first 5000 remain, followed by the truncation mark on a
        // new line.
        QTest::newRow("6000 characters")
            << QStringLiteral("printf 'a%.0s' $(seq 6000)") << true << 0
            << QString(5000, QLatin1Char('a')) + QStringLiteral("\n...(truncated)");
        QTest::newRow("5000 characters whole")
            << QStringLiteral("printf 'a%.0s' $(seq 5000)") << true << 0 << QString(5000, QLatin1Char('a'));
        QTest::newRow("stderr only, exit 1") << QStringLiteral("echo broken >&2; exit 1") << false << 1
                                             << QStringLiteral("[STDERR] broken");
        // 2001 letters exceed the limit by one: 2000 stay and "..." follows directly, without the
        // line break used for standard output.
        QTest::newRow("stderr cut at 2000")
            << QStringLiteral("printf 'e%.0s' $(seq 2001) >&2") << true << 0
            << QStringLiteral("[STDERR] ") + QString(2000, QLatin1Char('e')) + QStringLiteral("...");
        // Each stream is trimmed by itself before they are joined, so the blanks around "err" do
        // not end up behind the [STDERR] mark.
        QTest::newRow("both, trimmed") << QStringLiteral("echo '  out  '; echo '  err  ' >&2") << true << 0
                                       << QStringLiteral("out\n[STDERR] err");
        QTest::newRow("no output") << QStringLiteral("true") << true << 0 << QStringLiteral("(명령 실행 완료, 출력 없음)");
        // The placeholder text depends on the empty output, not on success, so exit 2 gets it too.
        QTest::newRow("no output, exit 2") << QStringLiteral("exit 2") << false << 2
                                           << QStringLiteral("(명령 실행 완료, 출력 없음)");
        QTest::newRow("UTF-8") << QStringLiteral("echo 한글") << true << 0 << QStringLiteral("한글");
    }

    void outputTable()
    {
        QFETCH(QString, line);
        QFETCH(bool, success);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        TerminalExecTool tool;
        const ToolResult r = result(tool, command(line));
        QCOMPARE(r.output(), output);
        QCOMPARE(r.success(), success);
        QVERIFY(r.metadata());
        // The default of -99 keeps a missing exitCode from passing as 0.
        QCOMPARE(r.metadata()->value("exitCode").toInt(-99), exitCode);
        QCOMPARE(r.metadata()->value("command").toString(), line);
    }

    // A command padded with line breaks writes one log line, not lines of
    // its own that would pass for the app's.
    void aCommandIsLoggedOnOneLine()
    {
        TerminalExecTool tool;
        const QString forged = QStringLiteral("[Approval] terminal_exec: allowed");
        startLogCapture();
        capturedLog().clear();
        // To the shell this is "true", blank lines and a comment, so it succeeds; to a careless
        // log the last line would look like an approval entry.
        const ToolResult r = result(tool, command(QStringLiteral("true") + QString(40, QLatin1Char('\n')) + QStringLiteral("# ") + forged));
        // Capturing stops before the checks, because a failing QVERIFY returns at once and would
        // leave it running for the following tests.
        stopLogCapture();
        QVERIFY(r.success());
        const QStringList terminal = capturedLog().filter(QStringLiteral("Executing:"));
        QCOMPARE(terminal.size(), 1);
        QVERIFY2(!terminal.first().contains(QLatin1Char('\n')), qPrintable(terminal.first()));
        for (const QString &line : std::as_const(capturedLog()))
            QVERIFY2(!line.startsWith(forged), qPrintable(line));
    }

    // Quotes, dollars and separators reach the shell as they are.
    void commandReachesTheShellUnchanged()
    {
        TerminalExecTool tool;
        QJsonObject more;
        more.insert("workingDirectory", _dir.path());
        // printf applies '%s|' to three arguments: a b, then c"d, then the sum 3. No line break
        // follows, so the output of pwd is attached to the last bar.
        const ToolResult r = result(tool, command(QStringLiteral("printf '%s|' \"a b\" 'c\"d' $((1+2)); pwd"), more));
        QVERIFY(r.success());
        // canonicalPath resolves symbolic links in the temporary folder's path, which is the form
        // expected from pwd.
        QCOMPARE(r.output(), QStringLiteral("a b|c\"d|3|") + QDir(_dir.path()).canonicalPath());
    }

    void timeLimitEndsTheCommand()
    {
        TerminalExecTool tool;
        const QString marker = _dir.filePath("marker");
        QJsonObject more;
        more.insert("timeoutSeconds", 1);
        const QString pidFile = _dir.filePath("pid");
        // The shell writes its own process id first, then sleeps for 5 seconds against a limit of
        // 1, so the touch is reached only if the command outlives its limit.
        const ToolResult r = result(
            tool, command(QStringLiteral("echo $$ > '%1'; sleep 5; touch '%2'").arg(pidFile, marker), more));
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("명령 실행 시간 초과 (1초)"));
        QVERIFY(!r.metadata());
        QFile f(pidFile);
        if (!f.open(QIODevice::ReadOnly))
            QSKIP("the machine did not start bash within the second");
        const pid_t group = f.readAll().trimmed().toInt();
        // An empty or unreadable pid file converts to 0, and kill with 0 would address the test's
        // own process group instead of the command's.
        QVERIFY(group > 0);
        // Once the group is gone, nothing of the command can still touch the marker.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(-group, 0) == -1 && errno == ESRCH, 60'000);
        QVERIFY(!QFile::exists(marker));
    }

    void shellThatCannotStart()
    {
        // The shell is declared before the tool that points to it, so it is destroyed after the
        // tool.
        MissingShell shell;
        TerminalExecTool tool(&shell);
        const ToolResult r = result(tool, command(QStringLiteral("ls")));
        QVERIFY(!r.success());
        // The failed start comes back as an ordinary failed result. Just the prefix is compared,
        // as the reason after it is not fixed by this test.
        QVERIFY2(r.output().startsWith(QStringLiteral("명령 실행 오류: ")), qPrintable(r.output()));
    }

    void argumentErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no command") << QByteArray(R"({})");
        QTest::newRow("timeout with a fraction") << QByteArray(R"({"command": "ls", "timeoutSeconds": 1.5})");
        QTest::newRow("directory not a text") << QByteArray(R"({"command": "ls", "workingDirectory": 3})");
    }

    // Wrong arguments raise an error instead of giving a failed result. A limit of 1.5 seconds is
    // refused, not rounded to a whole number.
    void argumentErrors()
    {
        QFETCH(QByteArray, json);
        TerminalExecTool tool;
        const Outcome<ToolResult> out = run(tool, QJsonDocument::fromJson(json).object());
        QVERIFY(!out.value);
    }

    // Every target goes to the opener as one argument: no shell reads it.
    void openerGetsOneArgument_data()
    {
        QTest::addColumn<QString>("target");
        // A shell reading this target would split it at the ampersand and create the file "ran",
        // which the test then looks for.
        QTest::newRow("ampersand") << QStringLiteral("report & touch %1").arg(_dir.filePath("ran"));
        QTest::newRow("address") << QStringLiteral("https://example.com/?a=1&b=$(touch x)");
        QTest::newRow("document") << _dir.filePath("note; rm -f x.txt");
    }

    void openerGetsOneArgument()
    {
        QFETCH(QString, target);
        ProcessStartTool tool;
        QJsonObject args;
        args.insert("target", target);
        // For these targets the arguments are dropped: the log must show a count of 1 and the
        // target, with no trace of "ignored".
        args.insert("arguments", QJsonArray({"ignored"}));
        const ToolResult r = result(tool, args);
        QVERIFY(r.success());
        QCOMPARE(r.output(), QStringLiteral("프로그램/파일 열기 완료: ") + target);
        QCOMPARE(readLines(_dir.filePath("opener.log")), QStringList({"1", target}));
        QVERIFY(!QFile::exists(_dir.filePath("ran")));
    }

    // The opener's exit is the answer: a document nothing on this computer
    // opens is a failure that says so, never "opened".
    void aDocumentNothingOpensFails_data()
    {
        QTest::addColumn<QString>("exit");
        QTest::addColumn<bool>("korean");
        QTest::newRow("no method available, ko") << "3" << true;
        QTest::newRow("the action failed, en") << "4" << false;
    }
    void aDocumentNothingOpensFails()
    {
        QFETCH(QString, exit);
        QFETCH(bool, korean);
        qputenv("ZARVO_FAKE_OPENER_EXIT", exit.toUtf8());
        // The guard clears the variable even when a comparison fails and leaves early; otherwise
        // the fake opener would keep failing in later tests.
        auto restore = qScopeGuard([] { qunsetenv("ZARVO_FAKE_OPENER_EXIT"); });
        ProcessStartTool tool;
        tool.setLocale(korean ? AppLocale::ko : AppLocale::en);
        const QString target = _dir.filePath("notes.txt");
        const ToolResult r = result(tool, QJsonObject{{"target", target}});
        QVERIFY(!r.success());
        const QString said = QStringLiteral(" (xdg-open: no method available for opening '%1')").arg(target);
        QCOMPARE(r.output(), korean ? QStringLiteral("프로그램 실행 오류: 이 컴퓨터에서 열 수 있는 앱이 없어요: ") + target + said
                                    : QStringLiteral("Program start error: No app opens it here: ") + target + said);
        // The log shows that the opener did run, so the failure comes from its exit code and not
        // from a check made beforehand.
        QCOMPARE(readLines(_dir.filePath("opener.log")), QStringList({"1", target}));
    }

    // A program on the PATH starts with its arguments, each one whole.
    void programStartsWithItsArguments()
    {
        ProcessStartTool tool;
        QJsonObject args;
        // The fake opener serves as the program here. Its name is looked up on the PATH, where the
        // fakes folder stands first.
        args.insert("target", "xdg-open");
        args.insert("arguments", QJsonArray({"two words", "$(x)&y"}));
        const ToolResult r = result(tool, args);
        QVERIFY(r.success());
        // The tool may answer before the started program has written its log, so the test waits
        // for the file.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(_dir.filePath("opener.log")), 60'000);
        QCOMPARE(readLines(_dir.filePath("opener.log")), QStringList({"2", "two words", "$(x)&y"}));
    }

    void argumentThatIsNotAText()
    {
        ProcessStartTool tool;
        QJsonObject args;
        args.insert("target", "/tmp");
        // One number in the list fails the whole call. It is returned as a failed result, not
        // raised, and nothing is opened with the arguments that were fine.
        args.insert("arguments", QJsonArray({"a", 3}));
        const ToolResult r = result(tool, args);
        QVERIFY(!r.success());
        QVERIFY(r.output().startsWith(QStringLiteral("프로그램 실행 오류: ")));
        QVERIFY(!QFile::exists(_dir.filePath("opener.log")));
    }

private:
    // Shared by all tests of the class and deleted with it; tests that need a file to be absent
    // depend on their own file names or on init.
    QTemporaryDir _dir;
};

QTEST_GUILESS_MAIN(TestProcessTools)
#include "test_process_tools.moc"

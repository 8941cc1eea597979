#include "services/agent/tools/claude_code_dispatch_tool.h"
#include "test_paths.h"
#include "services/agent/tools/tool_args.h"
#include "task_outcome.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// The fake "claude" of tests/fakes stands first on the search path.
class TestClaudeCodeDispatchTool : public QObject
{
    Q_OBJECT

    QTemporaryDir _root;
    QString _workspace;
    // PATH as it was before the suite, which cleanupTestCase puts back.
    QByteArray _path;

    // Blocks until the tool's coroutine is done. An error raised by the tool arrives as an Outcome
    // without a value and ends the whole process here, so wrongTypeRaises, which expects one,
    // calls the tool directly.
    ToolResult result(const QJsonObject &args)
    {
        ClaudeCodeDispatchTool tool;
        const Outcome<ToolResult> out = QCoro::waitFor(capture(tool.execute(args)));
        if (!out.value)
            qFatal("the tool raised: %s", qPrintable(out.message()));
        return *out.value;
    }

    // A timeoutSeconds of 0 leaves the key out, so the call carries no timeout at all.
    QJsonObject args(const QString &prompt, int timeoutSeconds = 0)
    {
        QJsonObject a{{"prompt", prompt}, {"workspacePath", _workspace}};
        if (timeoutSeconds)
            a.insert("timeoutSeconds", timeoutSeconds);
        return a;
    }

    // Needs an output that holds the marker, so it is called on successful results only: without
    // the marker indexOf gives -1 and the cut would fall at an arbitrary place.
    static QString printed(const ToolResult &r)
    {
        const QString mark = QStringLiteral("\n\n--- 결과 ---\n");
        return r.output().mid(r.output().indexOf(mark) + mark.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_root.isValid());
        const QString bin = _root.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        // The bin folder holds nothing but this link, so putting it on PATH exposes no other file
        // of the fakes folder.
        QVERIFY(QFile::link(TestPaths::fakes() + QStringLiteral("/claude"), bin + QStringLiteral("/claude")));
        _path = qgetenv("PATH");
        // The old PATH stays behind the new folder: `claude` resolves to the fake, and other
        // programs are still found.
        qputenv("PATH", bin.toUtf8() + ':' + _path);
        _workspace = _root.filePath(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(_workspace));
    }

    // Runs before each test and each data row, so a mode such as fail3 does not carry over into
    // the next run.
    void init() { qunsetenv("ZARVO_FAKE_CLAUDE_MODE"); }

    void cleanupTestCase() { qputenv("PATH", _path); }

    // No shell reads the prompt: quotes, &, |, % and $ arrive as they were.
    void promptArrivesAsOneArgument()
    {
        const QString prompt = QStringLiteral("fix \"this\" & that | 100% 'x' $HOME `id` 한글");
        // The blanks in front and the line break behind must be gone on arrival, since argv is
        // compared with the bare prompt below.
        const ToolResult r = result(args(QStringLiteral("  ") + prompt + QStringLiteral("\n")));
        QVERIFY2(r.success(), qPrintable(r.output()));
        QVERIFY(r.output().startsWith(QStringLiteral("✅ Claude Code 실행 완료\n📁 ") + _workspace
                                      + QStringLiteral("\n\n--- 결과 ---\n")));
        // With no mode set, the fake prints a JSON object of the arguments and working folder it
        // saw, which shows the call from the child's side.
        const QJsonObject seen = QJsonDocument::fromJson(printed(r).toUtf8()).object();
        QCOMPARE(seen.value("argv").toArray(), QJsonArray({"--print", prompt}));
        // Both paths are made canonical because the temporary folder may be reached through a
        // symbolic link, in which case the two spellings would differ.
        QCOMPARE(QFileInfo(seen.value("cwd").toString()).canonicalFilePath(),
                 QFileInfo(_workspace).canonicalFilePath());
        QCOMPARE(r.metadata()->value("workspace").toString(), _workspace);
        QCOMPARE(r.metadata()->value("exitCode").toInt(), 0);
        // The length is in UTF-16 units of the decoded text, not in bytes. It equals the printed
        // part because this output is too short to be cut.
        QCOMPARE(r.metadata()->value("stdoutLength").toInt(), printed(r).size());
    }

    // tail is the text expected after the marker. The first row has 6001 characters against a
    // limit of 6000, so one too many already brings the note, which names the full length. The
    // failing row's tail is not used.
    void outputs_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("tail");
        QTest::newRow("long output is cut") << QByteArray("long") << true
                                            << QString(6000, QLatin1Char('a')) + QStringLiteral("\n...(잘림, 전체 6001자)");
        QTest::newRow("korean") << QByteArray("korean") << true << QStringLiteral("한글 결과입니다 ✅ — 끝");
        QTest::newRow("exit 3, nothing printed") << QByteArray("fail3") << false << QString();
    }
    void outputs()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, success);
        QFETCH(QString, tail);
        qputenv("ZARVO_FAKE_CLAUDE_MODE", mode);
        const ToolResult r = result(args(QStringLiteral("go")));
        QCOMPARE(r.success(), success);
        if (success) {
            QCOMPARE(printed(r), tail);
        } else {
            // With nothing printed, the text ends after the header's line break. The metadata
            // holds exitCode alone, without the workspace and stdoutLength of a success.
            QCOMPARE(r.output(), QStringLiteral("❌ Claude Code 실패 (exit 3)\n"));
            QCOMPARE(*r.metadata(), QJsonObject({{"exitCode", 3}}));
        }
    }

    // 10 s is raised to 30 "seconds", shortened here so that a second is
    // 500 ms; past it the fake and all it started are gone.
    void overstayingRunIsEnded()
    {
        // The static is put back straight after the call, before a failing check can leave the
        // function. At 500 ms a second, the limit of 30 takes 15 s of real time.
        const int saved = ClaudeCodeDispatchTool::secondMs;
        ClaudeCodeDispatchTool::secondMs = 500;
        const QString pidFile = _root.filePath(QStringLiteral("claude.pid"));
        qputenv("ZARVO_FAKE_CLAUDE_MODE", "sleep");
        qputenv("ZARVO_FAKE_CLAUDE_PID", pidFile.toUtf8());
        const ToolResult r = result(args(QStringLiteral("go"), 10));
        ClaudeCodeDispatchTool::secondMs = saved;
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("Claude Code 응답 시간 초과 (30초). 더 짧은 작업으로 나누거나 "
                                            "timeoutSeconds를 늘려보세요."));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 pid = file.readAll().toLongLong();
        QVERIFY(pid > 0);
        // The process may vanish a little after the tool returns, so its end is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 30'000);
    }

    // Arguments made of blanks count as absent. The last row pads the folder with blanks and
    // expects the message without them, so the path is trimmed before it is looked up.
    void argumentFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("output");
        QTest::newRow("no prompt") << QByteArray(R"({"workspacePath": "/tmp"})") << "prompt 인자가 필요합니다.";
        QTest::newRow("blank prompt") << QByteArray(R"({"prompt": "  ", "workspacePath": "/tmp"})")
                                      << "prompt 인자가 필요합니다.";
        QTest::newRow("no folder") << QByteArray(R"({"prompt": "p", "workspacePath": " "})")
                                   << "workspacePath 인자가 필요합니다 (claude는 프로젝트 루트에서 실행됩니다).";
        QTest::newRow("missing folder") << QByteArray(R"({"prompt": "p", "workspacePath": " /no/such/dir "})")
                                        << "워크스페이스 폴더를 찾을 수 없습니다: /no/such/dir";
    }
    void argumentFailures()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, output);
        const ToolResult r = result(QJsonDocument::fromJson(json).object());
        QVERIFY(!r.success());
        QCOMPARE(r.output(), output);
        // No metadata at all, unlike a run that ended with a bad exit code.
        QVERIFY(!r.metadata());
    }

    void wrongTypeRaises()
    {
        ClaudeCodeDispatchTool tool;
        QJsonObject a = args(QStringLiteral("p"));
        // A number given as a string is not converted: the tool raises, so there is no value, not
        // even a failed ToolResult.
        a.insert("timeoutSeconds", "60");
        QVERIFY(!QCoro::waitFor(capture(tool.execute(a))).value);
    }

    void notOnTheSearchPath()
    {
        // The project folder holds no `claude`, so the lookup finds nothing. Both variables are
        // restored before the comparison, because a failing QCOMPARE returns at once and later
        // tests would inherit the narrowed PATH.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", _root.filePath(QStringLiteral("project")).toUtf8());
        qputenv("ZARVO_CLAUDE_CODE_GUIDE", "https://guide.example/claude");
        const ToolResult r = result(args(QStringLiteral("p")));
        qputenv("PATH", path);
        qunsetenv("ZARVO_CLAUDE_CODE_GUIDE");
        QCOMPARE(r.output(), QStringLiteral("`claude` CLI 가 PATH 에 없습니다. https://guide.example/claude 에서 설치 "
                                            "후 다시 시도하세요."));
    }

    void truncate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cut");
        QTest::newRow("at the limit") << QString(6, QLatin1Char('x')) << QString(6, QLatin1Char('x'));
        QTest::newRow("one over") << QString(7, QLatin1Char('x'))
                                  << QString(6, QLatin1Char('x')) + QStringLiteral("\n...(잘림, 전체 7자)");
        // The limit of 6 counts UTF-16 units. Five x and an emoji of two units make 7, so a cut
        // after 6 would split the pair; the emoji is dropped whole and 5 units remain. The total
        // of 8 counts it as two.
        QTest::newRow("no half emoji") << QStringLiteral("xxxxx😀x") << QStringLiteral("xxxxx\n...(잘림, 전체 8자)");
    }
    void truncate()
    {
        QFETCH(QString, text);
        QFETCH(QString, cut);
        QCOMPARE(ClaudeCodeDispatchTool::_truncate(text, 6), cut);
    }
};

// The guiless main gives the event loop that the coroutines need without asking for a display.
QTEST_GUILESS_MAIN(TestClaudeCodeDispatchTool)
#include "test_claude_code_dispatch_tool.moc"

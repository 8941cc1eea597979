/*
 * Runs the KakaoTalk send tool and the Cursor dispatch tool on an X display and compares their
 * answers with the keys and pastes that the fake programs log. A test calls result(), which drives
 * the tool's coroutine to its end, and then reads the log through events(), retrying because
 * another process writes it. A hook on DesktopAppKeys::pause shortens the tool's waits and lets a
 * test act between two keystrokes. The slots share programs and growing logs, so their order
 * matters: the cases without a messenger or an editor come first, and later ones reuse the fakes
 * started before them.
 */
#include "platform/desktop_input.h"
#include "platform/process_table.h"
#include "services/agent/tools/cursor_dispatch_tool.h"
#include "services/agent/tools/desktop_app_keys.h"
#include "services/agent/tools/kakao_talk_send_tool.h"
#include "task_outcome.h"
#include "test_helpers.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>

#include "front_window.h"
#include "x11_window_manager.h"

// The fake "KakaoTalk" and "cursor" programs (tests/fakes/app_probe.cpp) play
// the messenger and the editor on this test's own X display; an input probe
// window plays another program the user may raise meanwhile.
namespace {

constexpr int kWaitMs = 60'000; // generous: the suite runs on a loaded machine


// The lines a fake program has logged, "active" lines left out.
QStringList events(const QString &log)
{
    // Opened afresh on each call, so a retrying macro sees lines added since its last try. A log
    // that does not exist yet gives an empty list, the same as a fake that has logged nothing.
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.isEmpty() || text == QLatin1String("active"))
            continue;
        // What was pasted is logged in base64, which keeps a paste on one line. Only the part
        // after the first space is decoded: "paste-text Ym9i" becomes "paste-text bob".
        if (text.startsWith(QLatin1String("paste-"))) {
            const qsizetype space = text.indexOf(QLatin1Char(' '));
            out.append(text.left(space + 1) + QString::fromUtf8(QByteArray::fromBase64(text.mid(space + 1).toLatin1())));
        } else {
            out.append(text);
        }
    }
    return out;
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace

class TestDesktopDispatchTools : public QObject
{
    Q_OBJECT

    QTemporaryDir _root;
    // The window manager, without which focus changes between the windows would not work as the
    // tests expect.
    QProcess _wm;
    QProcess _other; // the input probe: another program's window
    // Grows through the whole run, so a test remembers its size first and looks only at lines from
    // that index on.
    QStringList _otherLines;
    // Started by the first test that needs a messenger and left running for the ones after it.
    QProcess _kakao;
    QString _kakaoLog;
    QString _cursorLog;
    // PATH as it was before the fakes were put in front, needed both to hide them for one test and
    // to restore it at the end.
    QByteArray _path;
    // Back to 0 at each result() call, so a pause number counts within one tool call and not
    // across the test.
    int _pauseCount = 0;
    // Runs at the pause of that number (from 0) of the current call.
    std::function<QCoro::Task<>(int)> _atPause;

    // Blocks on a local event loop until the tool's coroutine ends. A failed ToolResult is
    // returned for the test to check; an exception leaves no value and ends the whole program,
    // because these tests expect none.
    ToolResult result(AgentTool &tool, const QJsonObject &args)
    {
        _pauseCount = 0;
        const Outcome<ToolResult> out = QCoro::waitFor(capture(tool.execute(args)));
        if (!out.value)
            qFatal("the tool raised: %s", qPrintable(out.message()));
        return *out.value;
    }

    // Needs the exact title, and says only that the window is listed, not that it has focus.
    static bool hasWindow(const QString &title)
    {
        const QList<DesktopWindow> all = DesktopInput::system().windows();
        return std::any_of(all.begin(), all.end(), [&](const DesktopWindow &w) { return w.title == title; });
    }

    void raiseOther() { QVERIFY(FrontWindow::bring(QStringLiteral("Zarvo Other"), kWaitMs)); }

    // The same from inside a pause of the tool, without a nested event loop.
    static QCoro::Task<> raiseOtherSoon()
    {
        DesktopInput::system().focusWindow(QStringLiteral("Zarvo Other"));
        // 60,000 / 50 gives 1200 tries of 50 ms, about a minute. If the window never comes forward
        // the coroutine just returns, and the checks of the calling test have to show it.
        for (int i = 0; i < kWaitMs / 50; ++i) {
            const std::optional<DesktopWindow> front = DesktopInput::system().activeWindow();
            if (front && front->title == QLatin1String("Zarvo Other"))
                co_return;
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        }
    }

    // Focus changes make the probe report lines too, so only "key " and "text " lines count as
    // input that reached it.
    bool otherGotKeys(qsizetype from) const
    {
        for (qsizetype i = from; i < _otherLines.size(); ++i)
            if (_otherLines.at(i).startsWith(QLatin1String("key ")) || _otherLines.at(i).startsWith(QLatin1String("text ")))
                return true;
        return false;
    }

    // The tool starts Cursor itself, so there is no QProcess to ask; the pid is the second word of
    // the fake's "start" line. Returns 0 while no start has been logged.
    qint64 cursorPid() const
    {
        for (const QString &line : events(_cursorLog))
            if (line.startsWith(QLatin1String("start ")))
                return line.section(QLatin1Char(' '), 1, 1).toLongLong();
        return 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so none of them runs without a
        // display.
        if (qgetenv("DISPLAY").isEmpty())
            QSKIP("needs an X display (ctest runs this under xvfb-run)");
        QVERIFY(_root.isValid());
        _wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(_wm.waitForStarted(kWaitMs));
        // A started process may not manage windows yet, and the first probe window needs a manager
        // that can focus it.
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), kWaitMs);

        // The messenger the tool looks for is the fake this test starts, never
        // a "KakaoTalk" another test (or the user) runs elsewhere on the machine.
        ProcessTable::scope = [](qint64 pid) { return ProcessTable::parentOf(pid) == QCoreApplication::applicationPid(); };
        _path = qgetenv("PATH");
        // In front of the old PATH, so that a real "cursor" on the machine loses to the fake one.
        qputenv("PATH", QByteArray(ZARVO_FAKE_BIN) + ':' + _path);
        _kakaoLog = _root.filePath(QStringLiteral("kakao.log"));
        _cursorLog = _root.filePath(QStringLiteral("cursor.log"));
        // The messenger gets its own log path through its process environment instead, which keeps
        // the two logs apart.
        qputenv("ZARVO_FAKE_APP_LOG", _cursorLog.toUtf8()); // what the tool starts inherits this

        // Connected before the start so that the first line is not missed. One signal can bring
        // several lines or part of one, hence the loop over whole lines.
        connect(&_other, &QProcess::readyReadStandardOutput, this, [this] {
            while (_other.canReadLine())
                _otherLines.append(QString::fromUtf8(_other.readLine()).trimmed());
        });
        _other.start(QStringLiteral(ZARVO_INPUT_PROBE), {QStringLiteral("Zarvo Other")});
        QVERIFY2(_other.waitForStarted(kWaitMs), qPrintable(_other.errorString()));
        // The first line from the probe is the sign that it is up; raiseOther() relies on its
        // window from here on.
        QVERIFY2(FrontWindow::waitWhileFocusing(QStringLiteral("Zarvo Other"), [this] { return !_otherLines.isEmpty(); },
                                                kWaitMs),
                 qPrintable(FrontWindow::diagnosis(_other)));

        // The lambda is a coroutine that uses its captured this after suspending, so it has to
        // stay stored here while a tool call is running. Clear it only when no call is under way.
        DesktopAppKeys::pause = [this](int ms) -> QCoro::Task<> {
            // Counted before the await, so the first pause of a call is number 0 and the hook
            // receives a fixed number even while it is suspended.
            const int index = _pauseCount++;
            if (_atPause)
                co_await _atPause(index);
            // Short real pauses: the keys keep their order in the X server anyway.
            co_await QCoro::sleepFor(std::chrono::milliseconds(qMin(ms, 50)));
        };
    }

    void cleanupTestCase()
    {
        DesktopAppKeys::pause = nullptr;
        ProcessTable::scope = nullptr;
        // A pid of 0 must not reach kill(), which would then signal this test's whole process
        // group.
        if (const qint64 pid = cursorPid())
            ::kill(pid_t(pid), SIGTERM);
        _kakao.kill();
        _kakao.waitForFinished(10'000);
        _other.kill();
        _other.waitForFinished(10'000);
        _wm.terminate();
        _wm.waitForFinished(10'000);
        qputenv("PATH", _path);
    }

    // Runs before each test and each data row. The text set here is what the tests look for
    // afterwards to see that the tool put the clipboard back.
    void init()
    {
        _atPause = nullptr;
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // The answer in the run's language, the Korean as it always was.
    void kakaoArguments_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("english");
        QTest::newRow("no messenger") << QByteArray(R"({"recipient": "bob", "message": "hi"})")
                                      << "카카오톡이 실행되어 있지 않습니다. 카카오톡을 먼저 실행해주세요."
                                      << "KakaoTalk is not running. Start KakaoTalk first.";
        QTest::newRow("nothing to send") << QByteArray(R"({"recipient": "bob"})")
                                         << "message 또는 filePath 중 하나는 필수입니다."
                                         << "Either message or filePath is required.";
    }
    // Has to stay ahead of the test that starts the fake messenger, since the first row expects
    // none to be running. The second row gets the argument message although the messenger is
    // missing as well, so the arguments are checked first.
    void kakaoArguments()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, output);
        QFETCH(QString, english);
        for (const AppLocale locale : {AppLocale::ko, AppLocale::en}) {
            KakaoTalkSendTool tool;
            tool.setLocale(locale);
            const ToolResult r = result(tool, QJsonDocument::fromJson(json).object());
            QVERIFY(!r.success());
            QCOMPARE(r.output(), locale == AppLocale::ko ? output : english);
            QVERIFY(!r.metadata());
        }
    }

    void kakaoSendsTheFileBeforeTheMessage()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZARVO_FAKE_APP_LOG"), _kakaoLog);
        // Set before start(), because a process takes its environment when it is launched.
        _kakao.setProcessEnvironment(env);
        _kakao.start(QStringLiteral(ZARVO_FAKE_BIN "/KakaoTalk"));
        // The fake logs its start before its window maps; the window manager
        // focuses a new window when it maps, so raising the other window any
        // earlier would be undone.
        QTRY_VERIFY_WITH_TIMEOUT(hasWindow(QStringLiteral("KakaoTalk (fake)")), kWaitMs);
        raiseOther(); // the tool brings the messenger forward itself

        // A name with Korean letters, a space and a dollar sign shows that the path reaches the
        // paste unchanged; the log is compared with the URL Qt builds from the same path.
        const QString file = _root.filePath(QStringLiteral("보고서 $1.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        KakaoTalkSendTool tool;
        const ToolResult r = result(tool, QJsonObject{{"recipient", "bob"}, {"message", "hi"}, {"filePath", file}});
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(r.output(), QStringLiteral("카카오톡 전송 완료 [bob]\n파일: ") + file + QStringLiteral("\n메시지: \"hi\""));
        QCOMPARE(*r.metadata(), QJsonObject({{"recipient", "bob"}, {"hasFile", true}, {"hasMessage", true}}));
        // The first line is the fake's start, so mid(1) leaves the seven steps: search, recipient,
        // Return, file, Return, message, Return.
        QTRY_COMPARE_WITH_TIMEOUT(events(_kakaoLog).mid(1),
                                  QStringList({"key Ctrl+F", "paste-text bob", "key Return",
                                               "paste-files " + QUrl::fromLocalFile(file).toString(), "key Return",
                                               "paste-text hi", "key Return"}),
                                  kWaitMs);
        QCOMPARE(clipboardText(), QStringLiteral("before"));
    }

    // An empty message still counts as given: hasMessage is true and the answer shows empty
    // quotes. Yet nothing is pasted for it, so the log gains five lines rather than the seven of a
    // file with a text. Relies on the messenger started by the test before.
    void kakaoEmptyMessageWithAFile()
    {
        const QString file = _root.filePath(QStringLiteral("a.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const qsizetype from = events(_kakaoLog).size();
        KakaoTalkSendTool tool;
        const ToolResult r = result(tool, QJsonObject{{"recipient", "팀"}, {"message", ""}, {"filePath", file}});
        QCOMPARE(r.output(), QStringLiteral("카카오톡 전송 완료 [팀]\n파일: ") + file + QStringLiteral("\n메시지: \"\""));
        QCOMPARE(r.metadata()->value("hasMessage").toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(events(_kakaoLog).mid(from),
                                  QStringList({"key Ctrl+F", "paste-text 팀", "key Return",
                                               "paste-files " + QUrl::fromLocalFile(file).toString(), "key Return"}),
                                  kWaitMs);
    }

    // The message alone would be sendable, but a missing file fails the whole call. The clipboard
    // still holds its text after each try.
    void kakaoMissingFile()
    {
        const QString missing = _root.filePath(QStringLiteral("none.txt"));
        for (const AppLocale locale : {AppLocale::ko, AppLocale::en}) {
            KakaoTalkSendTool tool;
            tool.setLocale(locale);
            const ToolResult r = result(tool, QJsonObject{{"recipient", "bob"}, {"message", "hi"}, {"filePath", missing}});
            QVERIFY(!r.success());
            QCOMPARE(r.output(), (locale == AppLocale::ko ? QStringLiteral("전송할 파일이 존재하지 않습니다: ")
                                                          : QStringLiteral("The file to send does not exist: "))
                                     + missing);
            QCOMPARE(clipboardText(), QStringLiteral("before"));
        }
    }

    // The user raises another window while the tool pauses after Ctrl+F:
    // nothing more is sent, to either window.
    void kakaoStopsWhenAnotherWindowIsInFront()
    {
        const qsizetype from = events(_kakaoLog).size();
        const qsizetype otherFrom = _otherLines.size();
        _atPause = [](int index) -> QCoro::Task<> {
            // Pauses 0 and 1 come before Ctrl+F and pause 2 after it, ahead of pasting the
            // recipient. If the tool gains or loses a pause before that point, this number has to
            // follow.
            if (index == 2)
                co_await raiseOtherSoon();
        };
        KakaoTalkSendTool tool;
        const ToolResult r = result(tool, QJsonObject{{"recipient", "bob"}, {"message", "secret"}});
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("카카오톡 창이 앞에 있지 않아 전송을 멈췄습니다."));
        QTRY_COMPARE_WITH_TIMEOUT(events(_kakaoLog).mid(from), QStringList({"key Ctrl+F"}), kWaitMs);
        // Checked after the messenger's log has settled on the one key, with the probe in front
        // and therefore the window that stray keys would hit.
        QVERIFY(!otherGotKeys(otherFrom));
        QCOMPARE(clipboardText(), QStringLiteral("before"));
    }

    // Needs Cursor not to be started yet, so it stays before cursorOpensTheFolderAndSubmits. The
    // probe is raised to be the window that would receive keys sent without checking for Cursor.
    void cursorWithoutAWindowSendsNothing()
    {
        raiseOther();
        const qsizetype otherFrom = _otherLines.size();
        CursorDispatchTool tool;
        const ToolResult r = result(tool, QJsonObject{{"prompt", "add tests"}});
        QVERIFY(!r.success());
        // No Cursor window at all: it is not running, not out of focus.
        QVERIFY2(r.output().startsWith(QStringLiteral("Cursor가 실행 중이 아니에요.")), qPrintable(r.output()));
        QVERIFY(!otherGotKeys(otherFrom));
        QCOMPARE(clipboardText(), QStringLiteral("before"));
    }

    void cursorMissingFolder()
    {
        CursorDispatchTool tool;
        // The blanks around the path are there on purpose: the answer names the folder without
        // them.
        const ToolResult r = result(tool, QJsonObject{{"prompt", "x"}, {"workspacePath", " /no/such/dir "}});
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("워크스페이스 폴더를 찾을 수 없습니다: /no/such/dir"));
        // The fake creates this log when it starts, so the check holds only while no earlier test
        // has opened Cursor.
        QVERIFY(!QFile::exists(_cursorLog)); // nothing was opened
        QCOMPARE(clipboardText(), QStringLiteral("before"));
    }

    void cursorNotInstalled()
    {
        // The case rests on the original PATH having no "cursor" program of its own.
        qputenv("PATH", _path); // without the fakes
        CursorDispatchTool tool;
        const ToolResult r = result(tool, QJsonObject{{"prompt", "x"}, {"workspacePath", _root.path()}});
        // Restored ahead of the checks, because a failing QVERIFY returns at once and would leave
        // the later tests without the fakes.
        qputenv("PATH", QByteArray(ZARVO_FAKE_BIN) + ':' + _path);
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("Cursor 실행 실패. Cursor가 설치되어 있는지 확인하세요."));
        QVERIFY(r.metadata()->contains("diagnostics"));
        QVERIFY(!QFile::exists(_cursorLog));
    }

    void cursorOpensTheFolderAndSubmits()
    {
        // A space, a semicolon and $(x) would be split or expanded by a shell; the argv check
        // below expects the folder as one untouched argument.
        const QString folder = _root.filePath(QStringLiteral("my project; $(x)"));
        QVERIFY(QDir().mkpath(folder));
        // One character over the limit of the summary: 81 are shown as the first 77 plus "...",
        // which makes 80. The paste below must still carry all 81.
        const QString prompt = QString(81, QLatin1Char('p'));
        CursorDispatchTool tool;
        const ToolResult r = result(tool, QJsonObject{{"prompt", prompt}, {"workspacePath", folder}});
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(r.output(), QStringLiteral("✅ Cursor에 프롬프트 전송 완료 (자동 실행)\n🧠 모드: Composer (Agent)\n"
                                            "📁 워크스페이스: ")
                                 + folder + QStringLiteral("\n📝 프롬프트: ") + QString(77, QLatin1Char('p'))
                                 + QStringLiteral("..."));
        QCOMPARE(r.metadata()->value("submitted").toBool(), true);
        const QStringList seen = events(_cursorLog);
        QVERIFY(!seen.isEmpty());
        // The start line holds the word, the pid and the arguments as a JSON array in base64.
        // events() decodes only paste lines, so the third field is decoded here.
        const QByteArray argv = QByteArray::fromBase64(seen.first().section(QLatin1Char(' '), 2).toLatin1());
        QCOMPARE(QJsonDocument::fromJson(argv).array(), QJsonArray({folder}));
        QTRY_COMPARE_WITH_TIMEOUT(events(_cursorLog).mid(1),
                                  QStringList({"key Ctrl+I", "paste-text " + prompt, "key Return"}), kWaitMs);
        QCOMPARE(clipboardText(), QStringLiteral("before"));
    }

    // Without a workspacePath the tool works on the Cursor window the previous test left open.
    // Chat mode uses Ctrl+L where the default mode uses Ctrl+I, and with submit false no Return
    // follows the paste.
    void cursorChatWithoutSubmit()
    {
        raiseOther(); // the tool brings Cursor forward itself
        const qsizetype from = events(_cursorLog).size();
        CursorDispatchTool tool;
        const ToolResult r =
            result(tool, QJsonObject{{"prompt", "  설명해줘  "}, {"mode", "chat"}, {"submit", false}});
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(r.output(),
                 QStringLiteral("✅ Cursor에 프롬프트 전송 완료 (입력만, 수동 실행 대기)\n🧠 모드: Chat\n📝 프롬프트: 설명해줘"));
        QCOMPARE(r.metadata()->value("submitted").toBool(), false);
        // The key has to be present and hold null: a missing key gives an undefined value, for
        // which isNull() is false.
        QVERIFY(r.metadata()->value("workspace").isNull());
        QTRY_COMPARE_WITH_TIMEOUT(events(_cursorLog).mid(from), QStringList({"key Ctrl+L", "paste-text 설명해줘"}),
                                  kWaitMs);
        QCOMPARE(clipboardText(), QStringLiteral("before"));
        QVERIFY(!r.metadata()->contains("diagnostics"));
    }

    // A question sent in Chat mode runs nothing: the summary says it asked.
    void cursorChatAsks()
    {
        raiseOther();
        // The log already holds the lines of earlier tests, so only what comes after this index
        // belongs to the call.
        const qsizetype from = events(_cursorLog).size();
        CursorDispatchTool tool;
        const ToolResult r = result(tool, QJsonObject{{"prompt", "설명해줘"}, {"mode", "chat"}});
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(r.output(), QStringLiteral("✅ Cursor에 프롬프트 전송 완료 (채팅 모드로 질문, 변경 없음)\n🧠 모드: Chat\n📝 프롬프트: 설명해줘"));
        QTRY_COMPARE_WITH_TIMEOUT(events(_cursorLog).mid(from),
                                  QStringList({"key Ctrl+L", "paste-text 설명해줘", "key Return"}), kWaitMs);
    }

    // The verbose flag adds the tool's notes to the metadata of a successful call, one per line,
    // and the tool keeps the same three as a list. The note says 500 ms although the pause hook
    // sleeps 50 ms at most.
    void cursorVerboseNotes()
    {
        CursorDispatchTool tool;
        const ToolResult r = result(tool, QJsonObject{{"prompt", "abc"}, {"__zarvo_verbose", true}});
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(r.metadata()->value("diagnostics").toString(),
                 QStringLiteral("activate Cursor; delay 500ms\nclipboard set (3 chars)\nkeys sent"));
        QCOMPARE(tool.diagnostics().size(), 3);
    }
};

// Creates the application object that the clipboard needs and whose pid the messenger's parent is
// compared with. The moc output is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(TestDesktopDispatchTools)
#include "test_desktop_dispatch_tools.moc"

#include "platform/command_shell.h"
#include "services/agent/tools/claude_code_dispatch_tool.h"
#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/credential_lookup_tool.h"
#include "services/agent/tools/cursor_dispatch_tool.h"
#include "services/agent/tools/desktop_control_tool.h"
#include "services/agent/tools/file_copy_tool.h"
#include "services/agent/tools/file_list_tool.h"
#include "services/agent/tools/file_read_tool.h"
#include "services/agent/tools/file_search_tool.h"
#include "services/agent/tools/file_write_tool.h"
#include "services/agent/tools/kakao_talk_send_tool.h"
#include "services/agent/tools/keyboard_type_tool.h"
#include "services/agent/tools/process_start_tool.h"
#include "services/agent/tools/screenshot_tool.h"
#include "services/agent/tools/terminal_exec_tool.h"
#include "task_outcome.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

class MissingShell : public CommandShell
{
public:
    QString program() const override { return QStringLiteral("/nonexistent/zarvo-shell"); }
    QStringList argumentsFor(const QString &command) const override { return {command}; }
};

using Maker = std::function<std::unique_ptr<AgentTool>()>;

const QRegularExpression &hangul()
{
    static const QRegularExpression re(QStringLiteral("[\\x{AC00}-\\x{D7A3}\\x{3131}-\\x{318E}]"));
    return re;
}

} // namespace

Q_DECLARE_METATYPE(Maker)

// What a tool reports reaches the user in the run's step lines and the model
// answers from it: it comes in the run's language, the Korean as it always was.
class TestToolLanguages : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    MissingShell _missingShell;
    CredentialHandles _handles;

private Q_SLOTS:
    void initTestCase() { QVERIFY(_dir.isValid()); }

    // %1 stands for a scratch folder, %2 for the home folder.
    void failuresSpeakTheRunsLanguage_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("korean");
        QTest::addColumn<QString>("english");
        QTest::addColumn<bool>("prefix"); // the rest comes from the system

        const auto terminal = [] { return std::make_unique<TerminalExecTool>(); };
        QTest::newRow("command refused")
            << Maker(terminal) << R"({"command":"sudo reboot"})"
            << "⛔ 위험한 명령어가 감지되어 차단되었습니다: sudo reboot"
            << "⛔ A dangerous command was detected and blocked: sudo reboot" << false;
        // Padding and direction marks change nothing: the command is named as given.
        QTest::newRow("command refused behind padding")
            << Maker(terminal) << "{\"command\":\"echo ok\\n\\n\\u202e\\nreboot\"}"
            << "⛔ 위험한 명령어가 감지되어 차단되었습니다: echo ok\n\n\u202e\nreboot"
            << "⛔ A dangerous command was detected and blocked: echo ok\n\n\u202e\nreboot" << false;
        QTest::newRow("no shell") << Maker([this] { return std::make_unique<TerminalExecTool>(&_missingShell); })
                                  << R"({"command":"echo hi"})" << "명령 실행 오류: " << "Command error: " << true;

        const auto read = [] { return std::make_unique<FileReadTool>(); };
        QTest::newRow("file missing") << Maker(read) << R"({"path":"%1/none.txt"})"
                                      << "파일이 존재하지 않습니다: %1/none.txt" << "File not found: %1/none.txt"
                                      << false;
        QTest::newRow("file protected")
            << Maker(read) << R"({"path":"%2/.ssh/id_rsa"})"
            << "⛔ 보호된 위치라서 에이전트가 다룰 수 없습니다 (Zarvo 데이터·키, ~/.ssh, ~/.gnupg, 키링, 브라우저 프로필, "
               "클라우드·개발 도구의 자격 증명, /proc, /sys): %2/.ssh/id_rsa"
            << "⛔ A protected place; the agent may not touch it (Zarvo's data and keys, ~/.ssh, ~/.gnupg, keyrings, "
               "browser profiles, cloud and developer tool credentials, /proc, /sys): %2/.ssh/id_rsa"
            << false;
        QTest::newRow("write protected")
            << Maker([] { return std::make_unique<FileWriteTool>(); })
            << R"({"path":"%2/.ssh/authorized_keys","content":"x"})" << "⛔ 보호된 위치라서 "
            << "⛔ A protected place; the agent may not touch it " << true;
        QTest::newRow("screenshot into a protected place")
            << Maker([] { return std::make_unique<ScreenshotTool>(); }) << R"({"savePath":"%2/.gnupg/shot.png"})"
            << "⛔ 보호된 위치라서 " << "⛔ A protected place; the agent may not touch it " << true;
        QTest::newRow("folder missing")
            << Maker([] { return std::make_unique<FileListTool>(); }) << R"({"path":"%1/none"})"
            << "디렉토리가 존재하지 않습니다: %1/none" << "Folder not found: %1/none" << false;
        QTest::newRow("search folder missing")
            << Maker([] { return std::make_unique<FileSearchTool>(); })
            << R"({"directory":"%1/none","pattern":"*.txt"})" << "디렉토리가 존재하지 않습니다: %1/none"
            << "Folder not found: %1/none" << false;
        QTest::newRow("copy source missing")
            << Maker([] { return std::make_unique<FileCopyTool>(); })
            << R"({"source":"%1/none.txt","destination":"%1/copy.txt"})"
            << "원본 파일이 존재하지 않습니다: %1/none.txt" << "Source file not found: %1/none.txt" << false;
        QTest::newRow("program argument not a text")
            << Maker([] { return std::make_unique<ProcessStartTool>(); }) << R"({"target":"true","arguments":[1]})"
            << "프로그램 실행 오류: arguments[0] is not a text" << "Program start error: arguments[0] is not a text"
            << false;
        QTest::newRow("kakao nothing to send")
            << Maker([] { return std::make_unique<KakaoTalkSendTool>(); }) << R"({"recipient":"Kim"})"
            << "message 또는 filePath 중 하나는 필수입니다." << "Either message or filePath is required." << false;
        QTest::newRow("keyboard nothing to type")
            << Maker([] { return std::make_unique<KeyboardTypeTool>(); }) << R"({})"
            << "text 또는 specialKey 중 하나는 필수입니다." << "Either text or specialKey is required." << false;
        QTest::newRow("keyboard foreign handle")
            << Maker([] { return std::make_unique<KeyboardTypeTool>(); }) << R"({"text":"[[vault:0badc0de]]"})"
            << "키보드 입력 오류: 자격 증명 핸들은 이 실행에서 받은 핸들 하나만, 다른 글자 없이 입력할 수 있습니다 — a "
               "vault handle is typed only as the whole text of the call"
            << "Keyboard input error: a vault handle is typed only as the whole text of the call" << false;
        QTest::newRow("desktop foreign handle")
            << Maker([] { return std::make_unique<DesktopControlTool>(); })
            << R"({"op":"type","index":1,"text":"[[vault:0badc0de]]"})"
            << "데스크톱 제어 오류: 이 실행에서 받은 자격 증명 핸들이 아닙니다 — a vault handle is typed only as the "
               "whole text of the call"
            << "Desktop control error: a vault handle is typed only as the whole text of the call" << false;
        QTest::newRow("claude no prompt") << Maker([] { return std::make_unique<ClaudeCodeDispatchTool>(); })
                                          << R"({})" << "prompt 인자가 필요합니다."
                                          << "The prompt argument is required." << false;
        QTest::newRow("claude folder missing")
            << Maker([] { return std::make_unique<ClaudeCodeDispatchTool>(); })
            << R"({"prompt":"fix it","workspacePath":"%1/none"})" << "워크스페이스 폴더를 찾을 수 없습니다: %1/none"
            << "Can't find the workspace folder: %1/none" << false;
        QTest::newRow("cursor no prompt") << Maker([] { return std::make_unique<CursorDispatchTool>(); })
                                          << R"({})" << "prompt 인자가 필요합니다."
                                          << "The prompt argument is required." << false;
        QTest::newRow("no saved login")
            << Maker([this] { return std::make_unique<CredentialLookupTool>(_handles); }) << R"({"query":"bank"})"
            << "No credential matched \"bank\" in the user's vault. Ask the user to add one in Settings → 민감정보 "
               "보관함, or proceed without credentials."
            << "No credential matched \"bank\" in the user's vault. Ask the user to add one in Settings → Credentials "
               "Vault, or proceed without credentials."
            << false;
    }
    void failuresSpeakTheRunsLanguage()
    {
        QFETCH(Maker, make);
        QFETCH(QString, args);
        QFETCH(QString, korean);
        QFETCH(QString, english);
        QFETCH(bool, prefix);
        const QString folder = _dir.path();
        const QString home = QDir::homePath();
        const auto filled = [&](const QString &text) { return QString(text).replace("%1", folder).replace("%2", home); };
        QJsonParseError error;
        const QJsonObject call = QJsonDocument::fromJson(filled(args).toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);

        for (const AppLocale locale : {AppLocale::en, AppLocale::ko}) {
            const std::unique_ptr<AgentTool> tool = make();
            tool->setLocale(locale);
            const Outcome<ToolResult> out = QCoro::waitFor(capture(tool->execute(call)));
            QVERIFY2(out.value, qPrintable(out.message()));
            const QString output = out.value->output();
            QVERIFY2(!out.value->success(), qPrintable(output));
            const QString expected = filled(locale == AppLocale::ko ? korean : english);
            if (prefix)
                QVERIFY2(output.startsWith(expected), qPrintable(output));
            else
                QCOMPARE(output, expected);
            if (locale == AppLocale::en)
                QVERIFY2(!output.contains(hangul()), qPrintable(output));
        }
    }

    // What the model reads back from a call that went through: the tool's
    // own words follow the language too.
    void answersSpeakTheRunsLanguage()
    {
        const QString folder = _dir.path();
        QDir(folder).mkpath(QStringLiteral("empty"));
        const QString empty = folder + QStringLiteral("/empty");
        QJsonObject noMatch;
        noMatch.insert(QStringLiteral("directory"), empty);
        noMatch.insert(QStringLiteral("pattern"), QStringLiteral("*.zzz"));
        QJsonObject emptyList;
        emptyList.insert(QStringLiteral("path"), empty);
        struct Case
        {
            std::unique_ptr<AgentTool> tool;
            QJsonObject args;
            QString korean;
            QString english;
        };
        Case cases[] = {
            {std::make_unique<FileSearchTool>(), noMatch, QStringLiteral("\"*.zzz\" 패턴에 맞는 파일을 찾지 못했습니다."),
             QStringLiteral("No file matches the pattern \"*.zzz\".")},
            {std::make_unique<FileListTool>(), emptyList,
             QStringLiteral("비어있는 디렉토리이거나 패턴에 맞는 파일이 없습니다."),
             QStringLiteral("The folder is empty, or no file matches the pattern.")},
        };
        for (Case &c : cases) {
            for (const AppLocale locale : {AppLocale::en, AppLocale::ko}) {
                c.tool->setLocale(locale);
                const Outcome<ToolResult> out = QCoro::waitFor(capture(c.tool->execute(c.args)));
                QVERIFY2(out.value, qPrintable(out.message()));
                QVERIFY(out.value->success());
                QCOMPARE(out.value->output(), locale == AppLocale::ko ? c.korean : c.english);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestToolLanguages)
#include "test_tool_languages.moc"

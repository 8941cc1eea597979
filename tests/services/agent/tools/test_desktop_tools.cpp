/*
 * Drives the screenshot, mouse, keyboard and window focus tools against real windows on an X
 * display. Two probe programs, Alpha and Beta, print a line for each thing that happens to them,
 * and Probe collects those lines while the event loop runs. A test notes how many lines there are,
 * runs a tool through result() or run(), and waits for the expected line to follow. Beta starts
 * last and so stays in front for the mouse and keyboard tests; the test that focuses Alpha comes
 * after them and has to stay there.
 */
#include "platform/x11_desktop_input.h"
#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/keyboard_type_tool.h"
#include "services/agent/tools/mouse_click_tool.h"
#include "services/agent/tools/screenshot_tool.h"
#include "services/agent/tools/window_focus_tool.h"
#include "task_outcome.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "front_window.h"
#include "x11_window_manager.h"

namespace {

constexpr int kWaitMs = 60'000; // generous: the suite runs on a loaded machine

// Keeps an exception as an outcome without a value, for the tests that expect the tool to raise on
// bad arguments.
Outcome<ToolResult> run(AgentTool &tool, const QJsonObject &args)
{
    return QCoro::waitFor(capture(tool.execute(args)));
}

// For calls that must return an answer, be it success or failure. An exception here ends the whole
// program instead of failing one test.
ToolResult result(AgentTool &tool, const QJsonObject &args)
{
    const Outcome<ToolResult> out = run(tool, args);
    if (!out.value)
        qFatal("the tool raised: %s", qPrintable(out.message()));
    return *out.value;
}


// One probe window and the lines it has reported.
class Probe
{
public:
    explicit Probe(const QString &title)
    {
        // Connected before the start so that the first line is kept. The lambda holds this, so a
        // Probe has to stay at one address for its whole life.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine())
                lines.append(QString::fromUtf8(process.readLine()).trimmed());
        });
        // Errors of the probe show up in the test's own output, while standard output stays
        // reserved for the report lines.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(ZARVO_INPUT_PROBE), {title});
    }
    // Members go in reverse order, lines before process. Ending the process here means output that
    // arrives during the wait still finds lines alive.
    ~Probe()
    {
        process.kill();
        process.waitForFinished(10'000);
    }

    // Matches a whole line, not a part of one. With from set to an earlier lines.size(), reports
    // from previous tests cannot satisfy the check.
    bool saw(const QString &line, qsizetype from = 0) const { return lines.indexOf(line, from) >= 0; }
    // Searches from the newest line back and decodes the base64 after the five characters of "text
    // ". Gives an empty string when no text has been reported. Callers compare the end of it, so
    // text already in the field does not matter.
    QString lastText() const
    {
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines.at(i).startsWith(QLatin1String("text ")))
                return QString::fromUtf8(QByteArray::fromBase64(lines.at(i).mid(5).toLatin1()));
        return {};
    }

    QProcess process;
    QStringList lines;
    // Where to click on the screen. Filled in for Beta alone, from its first line; Alpha's stays
    // at (0, 0).
    QPoint button;
};

// A null pointer leaves the argument out, while "" passes it as an empty text; the two are
// different calls for the tool.
QJsonObject keys(const char *text, const char *specialKey)
{
    QJsonObject args;
    if (text)
        args.insert("text", QString::fromUtf8(text));
    if (specialKey)
        args.insert("specialKey", QString::fromUtf8(specialKey));
    return args;
}

} // namespace

class TestDesktopTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qgetenv("DISPLAY").isEmpty())
            QSKIP("needs an X display (ctest runs this under xvfb-run)");
        _wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(_wm.waitForStarted(kWaitMs));
        // The process having started does not mean it manages windows yet, and the probes need
        // focus as soon as they appear.
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), kWaitMs);
        _alpha = std::make_unique<Probe>(QStringLiteral("Zarvo Probe Alpha"));
        QVERIFY(FrontWindow::waitWhileFocusing(QStringLiteral("Zarvo Probe Alpha"),
                                               [this] { return !_alpha->lines.isEmpty(); }, kWaitMs));
        // Created after Alpha has reported, so that Beta is the window left in front for the tests
        // that type.
        _beta = std::make_unique<Probe>(QStringLiteral("Zarvo Probe Beta"));
        QVERIFY(FrontWindow::waitWhileFocusing(QStringLiteral("Zarvo Probe Beta"),
                                               [this] { return !_beta->lines.isEmpty(); }, kWaitMs));
        // The first line of a probe has three words, and the second and third are the x and y of
        // its button.
        const QStringList ready = _beta->lines.first().split(QLatin1Char(' '));
        QCOMPARE(ready.size(), 3);
        _beta->button = QPoint(ready.at(1).toInt(), ready.at(2).toInt());
    }

    void screenshotWritesAPng()
    {
        ScreenshotTool tool;
        const ToolResult r = result(tool, QJsonObject());
        QVERIFY2(r.success(), qPrintable(r.output()));
        const QString path = r.metadata()->value("path").toString();
        // The name is matched by pattern because its digits differ from call to call.
        QVERIFY(QRegularExpression(QStringLiteral("^zarvo_screenshot_\\d+\\.png$")).match(QFileInfo(path).fileName()).hasMatch());
        // A folder of ours that only the user can open, and a picture only the user can read.
        QCOMPARE(QFileInfo(path).absolutePath(), ScreenshotTool::defaultFolder());
        // In Qt's permission flags 0x0070 is the group and 0x0007 is everyone else, so the mask
        // must leave nothing. The owner's bits are not checked here.
        QCOMPARE(QFileInfo(ScreenshotTool::defaultFolder()).permissions() & 0x0077, QFileDevice::Permissions());
        // Qt reports the rights of the owner and of the current user separately; for a file of
        // one's own both sets appear, so both are listed.
        QCOMPARE(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                    | QFileDevice::WriteUser);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\x89PNG"));
        QCOMPARE(r.metadata()->value("size").toInteger(), bytes.size());
        // The metadata carries at most kBase64Cap characters. For a larger picture that is just
        // the beginning of the encoding, while size still counts the whole file.
        QCOMPARE(r.metadata()->value("base64").toString().toLatin1(), bytes.toBase64().left(ScreenshotTool::kBase64Cap));
        // Kilobytes are rounded to the nearest whole number: 1536 bytes are 1.5 and show as 2KB.
        QCOMPARE(r.output(), QStringLiteral("스크린샷 캡처 완료: %1 (%2KB)").arg(path).arg(qRound(bytes.size() / 1024.0)));
        file.close();
        // The default folder is not a temporary one that cleans up after itself, so the picture is
        // removed by hand.
        QFile::remove(path);
    }

    void screenshotIntoAMissingFolder()
    {
        ScreenshotTool tool;
        QTemporaryDir dir;
        QJsonObject args;
        // The temporary folder exists but "missing" inside it does not, so this also shows that
        // the tool does not create it.
        args.insert("savePath", dir.filePath("missing/shot.png"));
        const ToolResult r = result(tool, args);
        QVERIFY(!r.success());
        // Only the start is compared, as the rest is the reason for the failure.
        QVERIFY2(r.output().startsWith(QStringLiteral("스크린샷 실패: ")), qPrintable(r.output()));
        QVERIFY(!r.metadata());
    }

    void mouseClicks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("seen");
        QTest::newRow("left") << QStringLiteral("left") << QStringLiteral("좌") << QStringLiteral("clicked");
        // The tool answers with the word for a left click and the probe sees a plain click.
        QTest::newRow("middle is a left click") << QStringLiteral("middle") << QStringLiteral("좌") << QStringLiteral("clicked");
        QTest::newRow("right") << QStringLiteral("right") << QStringLiteral("우") << QStringLiteral("press right");
        // The word ends in a blank of its own because the answer puts it directly before "클릭": "좌"
        // gives "좌클릭" and "더블 " gives "더블 클릭".
        QTest::newRow("double") << QStringLiteral("double") << QStringLiteral("더블 ") << QStringLiteral("double");
    }

    void mouseClicks()
    {
        QFETCH(QString, button);
        QFETCH(QString, word);
        QFETCH(QString, seen);
        MouseClickTool tool;
        // Two rows expect the same "clicked" line, so without this index the second could pass on
        // the report of the first.
        const qsizetype from = _beta->lines.size();
        QJsonObject args;
        args.insert("x", _beta->button.x());
        args.insert("y", _beta->button.y());
        args.insert("button", button);
        const ToolResult r = result(tool, args);
        QCOMPARE(r.output(), QStringLiteral("마우스 %1클릭 완료: (%2, %3)").arg(word).arg(_beta->button.x()).arg(_beta->button.y()));
        QVERIFY(r.success());
        QVERIFY(!r.metadata());
        // The tool's answer can come before the probe's report, which another process prints.
        QTRY_VERIFY_WITH_TIMEOUT(_beta->saw(seen, from), kWaitMs);
    }

    void mouseArgumentErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("x with a fraction") << QByteArray(R"({"x": 100.5, "y": 3})");
        QTest::newRow("no y") << QByteArray(R"({"x": 100})");
        QTest::newRow("button not a text") << QByteArray(R"({"x": 1, "y": 1, "button": 2})");
    }

    // Malformed arguments make the tool raise, so there is no result at all, unlike a well-formed
    // call that fails. A fraction is refused rather than rounded.
    void mouseArgumentErrors()
    {
        QFETCH(QByteArray, json);
        MouseClickTool tool;
        QVERIFY(!run(tool, QJsonDocument::fromJson(json).object()).value);
    }

    // The text lands verbatim through the clipboard, which holds its old
    // text again afterwards.
    void typesTextAndRestoresTheClipboard()
    {
        QClipboard *board = QGuiApplication::clipboard();
        board->setText(QStringLiteral("old clip"));
        KeyboardTypeTool tool;
        // Quotes, a dollar sign with brackets and backticks would be changed if the text passed
        // through a shell or a key string on its way.
        const QString text = QStringLiteral("a\"b'c$(x)`y`");
        const ToolResult r = result(tool, keys("a\"b'c$(x)`y`", nullptr));
        QCOMPARE(r.output(), QStringLiteral("텍스트 입력 완료: \"") + text + QStringLiteral("\""));
        QVERIFY(r.success());
        QTRY_VERIFY_WITH_TIMEOUT(_beta->lastText().endsWith(text), kWaitMs);
        // Checked after the text has arrived, since the paste itself needs the clipboard to hold
        // the typed text for a while.
        QCOMPARE(board->text(), QStringLiteral("old clip"));
    }

    // A credential handle is typed key by key as the password it stands
    // for; the clipboard never holds the password and the result shows
    // the handle. The desktop here has no accessibility service, so the
    // focused field's kind comes from the stand-in below; the keys are real.
    void typesAHandleAsItsPasswordWithKeys()
    {
        // Passes each call on to the real desktop except focusedField(), which says that a
        // password field has the focus. A further virtual method in DesktopInput would need
        // forwarding here too.
        struct PasswordFieldInFront : DesktopInput
        {
            DesktopInput &real = DesktopInput::system();
            QCoro::Task<> click(int x, int y, Click kind) override { return real.click(x, y, kind); }
            QCoro::Task<> sendKeys(QString keys) override { return real.sendKeys(keys); }
            QCoro::Task<> pasteText(QString text) override { return real.pasteText(text); }
            QCoro::Task<> typeText(QString text) override { return real.typeText(text); }
            QList<DesktopWindow> windows() override { return real.windows(); }
            std::optional<DesktopWindow> focusWindow(const QString &t) override { return real.focusWindow(t); }
            std::optional<DesktopWindow> focusWindowOfProcess(qint64 pid) override { return real.focusWindowOfProcess(pid); }
            std::optional<DesktopWindow> activeWindow() override { return real.activeWindow(); }
            QCoro::Task<std::optional<FocusedField>> focusedField() override
            {
                co_return FocusedField{FocusedField::Kind::password, QString()};
            }
        } input;
        QClipboard *board = QGuiApplication::clipboard();
        board->setText(QStringLiteral("old clip"));
        CredentialHandles handles;
        const QString password = QStringLiteral("Tr0ub4dor&3!~Zq");
        // The handle is issued for Beta's window title, and Beta is the window in front at this
        // point.
        const QString site = QStringLiteral("Zarvo Probe Beta");
        const QString handle = handles.issue(password, CredentialHandles::Field::password, site);
        // The tool gets pointers to both locals. They are declared before it and so are destroyed
        // after it.
        KeyboardTypeTool tool(&input, &handles);
        QJsonObject args;
        args.insert("text", handle);
        QStringList clipboardTexts;
        // Records each text the clipboard takes on during the call, since the check at the end
        // would miss one that was put there briefly and replaced.
        const QMetaObject::Connection watch = QObject::connect(board, &QClipboard::dataChanged, this,
                                                               [&] { clipboardTexts << board->text(); });
        // The connection is bound to the test object, which outlives the list the lambda writes
        // to. The guard cuts it on every way out, also when a QVERIFY returns early, and before
        // the list is destroyed.
        const auto unwatch = qScopeGuard([watch] { QObject::disconnect(watch); });
        const ToolResult r = result(tool, args);
        QVERIFY2(r.success(), qPrintable(r.output()));
        // The answer repeats the argument as given, so it is the handle that shows and not the
        // password.
        QCOMPARE(r.output(), QStringLiteral("텍스트 입력 완료: \"") + handle + QStringLiteral("\""));
        QTRY_VERIFY_WITH_TIMEOUT(_beta->lastText().endsWith(password), kWaitMs);
        QCOMPARE(board->text(), QStringLiteral("old clip"));
        QVERIFY(!clipboardTexts.join(QLatin1Char('\n')).contains(password));

        // A character this keyboard has no key for is typed on a spare key.
        const QString hangul = QStringLiteral("비밀");
        args.insert("text", handles.issue(hangul, CredentialHandles::Field::password, site));
        QVERIFY(result(tool, args).success());
        QTRY_VERIFY_WITH_TIMEOUT(_beta->lastText().endsWith(hangul), kWaitMs);

        // Inside other text the handle types nothing.
        const QString before = _beta->lastText();
        args.insert("text", QString(QStringLiteral("<") + handle + QStringLiteral(">")));
        // The call fails as a whole, so not even the angle brackets around the handle are typed.
        QVERIFY(!result(tool, args).success());
        QCOMPARE(_beta->lastText(), before);
    }

    // The two rows sit on either side of the limit: 50 characters are shown whole, 51 as the first
    // 50 plus "...".
    void reportsLongTextCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("shown");
        QTest::newRow("50 whole") << 50 << QString(50, QLatin1Char('z'));
        QTest::newRow("51 cut") << 51 << QString(50, QLatin1Char('z')) + QStringLiteral("...");
    }

    void reportsLongTextCut()
    {
        QFETCH(int, length);
        QFETCH(QString, shown);
        KeyboardTypeTool tool;
        QJsonObject args;
        args.insert("text", QString(length, QLatin1Char('z')));
        const ToolResult r = result(tool, args);
        QCOMPARE(r.output(), QStringLiteral("텍스트 입력 완료: \"") + shown + QStringLiteral("\""));
        // The cut applies to the answer alone; the window has to receive all the characters.
        QTRY_VERIFY_WITH_TIMEOUT(_beta->lastText().endsWith(QString(length, QLatin1Char('z'))), kWaitMs);
    }

    // A special key wins over a text and is reported as the model wrote it.
    void sendsSpecialKeys_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("seen");
        QTest::newRow("capitals and blanks") << QStringLiteral(" CTRL+S ") << QStringLiteral("key Ctrl+S");
        QTest::newRow("enter") << QStringLiteral("Enter") << QStringLiteral("key Return");
        // In SendKeys notation ^ stands for Ctrl and + for Shift, so "^+t" arrives as
        // Ctrl+Shift+T.
        QTest::newRow("SendKeys string") << QStringLiteral("^+t") << QStringLiteral("key Ctrl+Shift+T");
    }

    void sendsSpecialKeys()
    {
        QFETCH(QString, given);
        QFETCH(QString, seen);
        KeyboardTypeTool tool;
        const qsizetype from = _beta->lines.size();
        const QString before = _beta->lastText();
        // Both arguments are given on purpose, to see that the text is dropped and not typed
        // before or after the key.
        QJsonObject args = keys("never typed", nullptr);
        args.insert("specialKey", given);
        const ToolResult r = result(tool, args);
        // Compared with the argument as it came, so " CTRL+S " keeps its capitals and blanks in
        // the answer although Ctrl+S is what arrives.
        QCOMPARE(r.output(), QStringLiteral("특수키 입력 완료: ") + given);
        QVERIFY(r.success());
        QTRY_VERIFY_WITH_TIMEOUT(_beta->saw(seen, from), kWaitMs);
        QVERIFY(!_beta->lastText().contains(QStringLiteral("never typed")));
        // Waiting for the key line first gives this check its meaning: input sent ahead of the key
        // would have had time to show up.
        QCOMPARE(_beta->lastText(), before);
    }

    void keyboardNeedsOneArgument()
    {
        KeyboardTypeTool tool;
        // Left out and empty are treated alike: each call fails with the same message and does not
        // raise.
        for (const QJsonObject &args : {keys(nullptr, nullptr), keys("", "")}) {
            const ToolResult r = result(tool, args);
            QVERIFY(!r.success());
            QCOMPARE(r.output(), QStringLiteral("text 또는 specialKey 중 하나는 필수입니다."));
        }
        // Either argument is enough, so the schema cannot name one of them as required.
        QVERIFY(!tool.parameterSchema().contains("required"));
    }

    // The card of a call that types names the window in front and the
    // program behind it, as the X server and the kernel report them.
    void cardNamesTheWindowInFront()
    {
        // Raised explicitly because the card describes whatever window is in front when it is
        // asked for.
        QVERIFY(FrontWindow::bring(QStringLiteral("Zarvo Probe Beta"), kWaitMs));
        KeyboardTypeTool tool;
        const std::optional<TypingTarget> target = tool.typingTarget(keys("x", nullptr));
        QVERIFY(target);
        QCOMPARE(target->title, QStringLiteral("Zarvo Probe Beta"));
        // The kernel names the real program file, so symbolic links in the configured path are
        // resolved before comparing.
        QCOMPARE(target->program, QFileInfo(QStringLiteral(ZARVO_INPUT_PROBE)).canonicalFilePath());
        QVERIFY(!target->terminal);
    }

    void listsWindows()
    {
        WindowFocusTool tool;
        QJsonObject args;
        args.insert("list", true);
        QVERIFY(!run(tool, args).value); // the title is required even here
        // With list set the title has no effect: the list still shows Alpha, whose title does not
        // contain "ignored".
        args.insert("titleContains", "ignored");
        const ToolResult r = result(tool, args);
        QVERIFY(r.success());
        QVERIFY(r.output().startsWith(QStringLiteral("열린 윈도우 목록:\n")));
        // A row starts with the process id and then the title, which ties the window to the very
        // process this test started.
        const QString alphaRow = QStringLiteral("%1 Zarvo Probe Alpha").arg(_alpha->process.processId());
        QVERIFY2(r.output().contains(alphaRow), qPrintable(r.output()));
    }

    void focusesByPartOfTheTitle()
    {
        WindowFocusTool tool;
        const qsizetype from = _alpha->lines.size();
        QJsonObject args;
        // Lower case and only part of the title, yet it finds "Zarvo Probe Alpha"; the answer
        // gives the full title.
        args.insert("titleContains", "probe alpha");
        const ToolResult r = result(tool, args);
        QCOMPARE(r.output(), QStringLiteral("윈도우 포커스 완료: Focused: Zarvo Probe Alpha"));
        QVERIFY(r.success());
        // The probe's own "active" line proves that the window got the focus, beyond what the tool
        // says.
        QTRY_VERIFY_WITH_TIMEOUT(_alpha->saw(QStringLiteral("active"), from), kWaitMs);

        // insert() replaces the earlier title, so the same object serves for the search that finds
        // nothing.
        args.insert("titleContains", "foo");
        const ToolResult miss = result(tool, args);
        QVERIFY(!miss.success());
        QCOMPARE(miss.output(), QStringLiteral("\"foo\"을 포함하는 윈도우를 찾지 못했습니다."));
    }

    void cleanupTestCase()
    {
        // The probes end while the window manager still runs. Resetting a pointer that was never
        // filled does nothing, so a start that stopped early needs no special case.
        _alpha.reset();
        _beta.reset();
        _wm.terminate();
        _wm.waitForFinished(10'000);
    }

private:
    QProcess _wm;
    // Held by pointer because the constructor already launches the program, which has to wait
    // until the window manager runs.
    std::unique_ptr<Probe> _alpha;
    std::unique_ptr<Probe> _beta;
};

// Provides main() with the application object that the clipboard and the event loop need; the
// generated code for the Q_OBJECT class is included right after it.
QTEST_MAIN(TestDesktopTools)
#include "test_desktop_tools.moc"

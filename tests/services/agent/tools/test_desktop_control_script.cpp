/*
 * Drives DesktopControlTool and KeyboardTypeTool against live windows and checks both the tool's
 * reply and what the window itself reports. initTestCase builds the surroundings in a fixed order:
 * session bus, window manager, program folder and Python settings, then the shared probe. Probe
 * collects the events its window prints, and the tests wait for them because they come from
 * another process. The tests that act by index make no listing first, except the last one; they
 * take 0 for the button and 1 for the line edit, as perceiveListsTheForegroundWindow finds them.
 */
#include "platform/program_folder.h"
#include "test_paths.h"
#include "platform/python_runtime_bootstrap.h"
#include "platform/x11_desktop_input.h"
#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/desktop_control_tool.h"
#include "services/agent/tools/keyboard_type_tool.h"
#include "task_outcome.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "front_window.h"
#include "x11_window_manager.h"

// The installation's own desktop-control script, run through the tool from
// the build tree's program folder, against the probe window on this test's
// X display: it reads the window's controls from the accessibility bus of a
// session bus of the test's own, and clicks, invokes and types into them.
namespace {

constexpr int kWaitMs = 60'000; // generous: the suite runs on a loaded machine

QJsonObject parsed(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The probe window (tests/fakes/input_probe) with the accessibility bridge on,
// and the lines it has reported.
class Probe
{
public:
    explicit Probe(const QString &title, bool password = false)
    {
        // Takes whole lines only; a partial line stays in the process buffer until its end
        // arrives. The slot runs from the event loop, so a test sees new lines only while events
        // are handled, as they are inside the QTRY macros.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine())
                lines.append(QString::fromUtf8(process.readLine()).trimmed());
        });
        // Copies the environment as it is now, so DBUS_SESSION_BUS_ADDRESS must be set before a
        // Probe is made, or its window would not join the test's own bus.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        // Error output goes to the test's own, which keeps it out of the event lines read from
        // standard output.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{title};
        if (password)
            args << QStringLiteral("password");
        process.start(QStringLiteral(ZARVO_INPUT_PROBE), args);
    }
    // Waits after the kill, for up to 10 s, so that the window is gone before the next test asks
    // which one is in front.
    ~Probe()
    {
        process.kill();
        process.waitForFinished(10'000);
    }

    // Searches from the end, so the newest report wins. A report is "text " and the content as
    // Base64 of its UTF-8 bytes, which keeps any text on one ASCII line; mid(5) skips the prefix.
    // The result is empty both for an empty field and when no text was reported.
    QString lastText() const
    {
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines.at(i).startsWith(QLatin1String("text ")))
                return QString::fromUtf8(QByteArray::fromBase64(lines.at(i).mid(5).toLatin1()));
        return {};
    }

    QProcess process;
    QStringList lines;
};

} // namespace

class TestDesktopControlScript : public QObject
{
    Q_OBJECT

    QTemporaryDir _root;
    QProcess _bus;
    QProcess _wm;
    std::unique_ptr<Probe> _probe;

    // Makes a new tool for each call, so the listing an index refers to has to outlast the tool
    // object.
    ToolResult call(const QString &args)
    {
        DesktopControlTool tool;
        const Outcome<ToolResult> out = QCoro::waitFor(capture(tool.execute(parsed(args))));
        if (!out.value)
            qFatal("the tool raised: %s", qPrintable(out.message()));
        return *out.value;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips all tests of the class, so none of them runs without a
        // display.
        if (qgetenv("DISPLAY").isEmpty())
            QSKIP("needs an X display (ctest runs this under xvfb-run)");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(_root.isValid());

        // A session bus with the system's service files, so that the
        // accessibility bus starts on demand as in a desktop session.
        _bus.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(_bus.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(_bus.canReadLine(), kWaitMs);
        // The option --print-address=1 makes the daemon write its address to standard output. It
        // is put into the environment before the window manager, the probe and the script start,
        // because child processes inherit it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", _bus.readLine().trimmed());

        _wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(_wm.waitForStarted(kWaitMs));
        // A started process is not yet in charge of the display, so this polls until a window
        // manager is found there; the probes below need one to be brought to the front.
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), kWaitMs);

        ProgramFolder::setForTests(TestPaths::binaryDir() + QStringLiteral("/src"));
        // Stops the suite here, with the path in the message, when the script is not in the build
        // tree; otherwise each test would fail with a less direct error.
        QVERIFY2(QFileInfo(DesktopControlTool::_scriptPath()).isFile(), qPrintable(DesktopControlTool::_scriptPath()));
        // The Python runtime and the cache are placed under the temporary root, away from the
        // folders of the user who runs the test.
        PythonRuntimeBootstrap::setRuntimeDirForTests(_root.filePath(QStringLiteral("data/Zarvo/pyruntime")));
        PythonRuntimeBootstrap::setPinsForTests(PythonPins{});
        qputenv("XDG_CACHE_HOME", _root.filePath(QStringLiteral("cache")).toUtf8());

        _probe = std::make_unique<Probe>(QStringLiteral("Zarvo Script Probe"));
        QVERIFY2(_probe->process.waitForStarted(kWaitMs), qPrintable(_probe->process.errorString()));
        QVERIFY2(FrontWindow::waitWhileFocusing(QStringLiteral("Zarvo Script Probe"),
                                                [this] { return !_probe->lines.isEmpty(); }, kWaitMs),
                 qPrintable(FrontWindow::diagnosis(_probe->process)));
        QVERIFY(_probe->lines.first().startsWith(QLatin1String("ready")));
    }

    // The probe goes first, as it depends on both the window manager and the bus. Those are asked
    // to end and killed after 10 s if they have not. The last three calls clear the overrides,
    // which are shared by the whole process.
    void cleanupTestCase()
    {
        _probe.reset();
        for (QProcess *p : {&_wm, &_bus}) {
            p->terminate();
            if (!p->waitForFinished(10'000))
                p->kill();
        }
        ProgramFolder::setForTests(QString());
        PythonRuntimeBootstrap::setRuntimeDirForTests(QString());
        PythonRuntimeBootstrap::setPinsForTests(std::nullopt);
    }

    // The foreground window's button and line edit, in the tool's listing;
    // the line edit has no name, so its line ends at the role.
    void perceiveListsTheForegroundWindow()
    {
        const QString expected = QStringLiteral("창=\"Zarvo Script Probe\" · 2개 요소\n[0]  push button: Press\n[1]✎ text:");
        ToolResult r = call(QStringLiteral(R"({"op":"perceive"})"));
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(r.output(), expected);
        // Without an op the tool perceives, and the window is found by part of its title in
        // another letter case. The listing must equal the one of the foreground window.
        r = call(QStringLiteral(R"({"window":"script probe"})"));
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(r.output(), expected);
    }

    void typeSetsTheText()
    {
        const ToolResult r = call(QStringLiteral(R"({"op":"type","index":1,"text":"안녕 Zarvo"})"));
        QVERIFY2(r.success(), qPrintable(r.output()));
        // The line edit has no name, so the reply shows its role, "text", where the button is
        // shown by its name, Press.
        QCOMPARE(r.output(), QStringLiteral("type 완료: [1] text"));
        // The reply tells only that the script finished. The window's own report proves that the
        // text arrived, Hangul included.
        QTRY_COMPARE_WITH_TIMEOUT(_probe->lastText(), QStringLiteral("안녕 Zarvo"), kWaitMs);
    }

    // invoke runs the button's action; click presses it with the mouse.
    void invokeAndClickPressTheButton_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("seen");
        QTest::newRow("invoke") << "invoke" << "clicked";
        QTest::newRow("click") << "click" << "press left";
    }
    void invokeAndClickPressTheButton()
    {
        QFETCH(QString, op);
        QFETCH(QString, seen);
        // Remembers how many lines there are, so that a "clicked" left by the previous row is not
        // taken for this one.
        const qsizetype from = _probe->lines.size();
        const ToolResult r = call(QStringLiteral(R"({"op":"%1","index":0})").arg(op));
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(r.output(), op + QStringLiteral(" 완료: [0] Press"));
        QTRY_VERIFY_WITH_TIMEOUT(_probe->lines.indexOf(seen, from) >= 0, kWaitMs);
        // The mouse press must also end as a click of the button. For invoke both checks look for
        // the same line.
        QTRY_VERIFY_WITH_TIMEOUT(_probe->lines.indexOf(QStringLiteral("clicked"), from) >= 0, kWaitMs);
    }

    // Each row gives the bare error: failures expects it with a Korean prefix in the output and
    // without one in the metadata. Index 7 is outside 0..1, the two listed elements, and index 0
    // is the button, which takes no text.
    void failures_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("index past the listing") << R"({"op":"click","index":7})"
                                                << "index 7 is not in the latest perceive (0..1)";
        QTest::newRow("no index") << R"({"op":"invoke"})" << "index is required (an integer from the latest perceive)";
        QTest::newRow("type without text") << R"({"op":"type","index":1})" << "op=\"type\" needs text";
        QTest::newRow("type into a button") << R"({"op":"type","index":0,"text":"x"})" << "element [0] is not editable";
        QTest::newRow("no such window") << R"({"op":"perceive","window":"No Such Window"})"
                                        << "no window whose title contains: No Such Window";
        QTest::newRow("unknown op") << R"({"op":"drag","index":0})" << "unknown op: drag";
    }
    void failures()
    {
        QFETCH(QString, args);
        QFETCH(QString, error);
        const ToolResult r = call(args);
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("데스크톱 제어 실패: ") + error);
        QVERIFY(r.metadata());
        QCOMPARE(r.metadata()->value("error").toString(), error);
    }

    // keyboard_type learns the focused field from the accessibility bus: a
    // saved password goes only into a password field, a user name only into
    // a text field, each of the entry's own window; otherwise nothing is typed.
    void keyboardTypeAsksTheBusWhichFieldHasTheFocus_data()
    {
        // Text is typed exactly where passwordField and typingPassword are equal; the two mixed
        // rows must be refused.
        QTest::addColumn<bool>("passwordField");
        QTest::addColumn<bool>("typingPassword");
        QTest::addColumn<bool>("typed");
        QTest::newRow("password into a password field") << true << true << true;
        QTest::newRow("password into a text field") << false << true << false;
        QTest::newRow("user name into a text field") << false << false << true;
        QTest::newRow("user name into a password field") << true << false << false;
    }
    void keyboardTypeAsksTheBusWhichFieldHasTheFocus()
    {
        QFETCH(bool, passwordField);
        QFETCH(bool, typingPassword);
        QFETCH(bool, typed);
        const QString title = QStringLiteral("Zarvo Vault Probe");
        // A probe of its own, since the shared one has no password field. It ends with the
        // function, so each row starts with an empty field.
        Probe probe(title, passwordField);
        QVERIFY(FrontWindow::waitWhileFocusing(title, [&probe] { return !probe.lines.isEmpty(); }, kWaitMs));
        QVERIFY(FrontWindow::bring(title, kWaitMs));

        X11DesktopInput input;
        // Asks the input layer first, on its own, so that a wrongly detected field or title shows
        // up here and not as an unexplained refusal by the tool.
        const std::optional<FocusedField> field = QCoro::waitFor(input.focusedField());
        QVERIFY(field);
        QCOMPARE(field->kind, passwordField ? FocusedField::Kind::password : FocusedField::Kind::text);
        QCOMPARE(field->windowTitle, title);

        CredentialHandles handles;
        const QString secret = QStringLiteral("Tr0ub4dor3Zq");
        // The handle is bound to this probe's title, so the window matches in each row and the
        // kind of field alone decides.
        const QString handle = handles.issue(
            secret, typingPassword ? CredentialHandles::Field::password : CredentialHandles::Field::username, title);
        KeyboardTypeTool tool(&input, &handles);
        const Outcome<ToolResult> out = QCoro::waitFor(capture(tool.execute(QJsonObject{{"text", handle}})));
        QVERIFY(out.value);
        QCOMPARE(out.value->success(), typed);
        if (typed)
            QTRY_COMPARE_WITH_TIMEOUT(probe.lastText(), secret, kWaitMs);
        else
            QVERIFY(probe.lastText().isEmpty());
    }

    // An index belongs to the window it was listed in: once another window is
    // in front, the ops ask for a new perceive instead of acting on it.
    void anotherWindowNeedsANewPerceive()
    {
        // A fresh listing of the first probe, so that the change of window is the only reason left
        // for the refusal.
        QVERIFY(call(QStringLiteral(R"({"op":"perceive"})")).success());
        Probe other(QStringLiteral("Zarvo Other Probe"));
        QVERIFY(FrontWindow::waitWhileFocusing(QStringLiteral("Zarvo Other Probe"),
                                               [&other] { return !other.lines.isEmpty(); }, kWaitMs));
        const ToolResult r = call(QStringLiteral(R"({"op":"invoke","index":0})"));
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("데스크톱 제어 실패: the window changed since the latest perceive; call "
                                            "op=\"perceive\" again"));
        // The second window comes from the same program and has a button too, so a stale index 0
        // could have pressed it; no "clicked" line shows that it did not.
        QVERIFY(!other.lines.contains(QStringLiteral("clicked")));
    }
};

QTEST_MAIN(TestDesktopControlScript)
#include "test_desktop_control_script.moc"

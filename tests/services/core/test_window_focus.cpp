/*
 * Drives the window focus service against a recording window manager and compares the exact list
 * of calls it makes, then checks the Qt window manager on real windows. The service is used
 * through static functions, so each test starts by resetting it and installing a fresh recorder,
 * and ends by resetting it again. Log messages are caught by a message handler and compared as
 * text. Most expected lists come from one helper that puts the fixed steps around those that
 * depend on the window's state.
 */
#include "platform/qt_window_manager.h"
#include "platform/window_manager.h"
#include "services/core/window_focus_service.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// What a scripted query does: give a value, give no value, or throw. Tests use it to tell an
// unknown state from a failing query.
enum Answer { Yes, No, Absent, Throws };

std::optional<bool> answer(Answer a)
{
    switch (a) {
    case Yes:
        return true;
    case No:
        return false;
    case Throws:
        throw std::runtime_error("query failed");
    // Absent ends up here and becomes an empty optional, meaning that the state is not known.
    default:
        return std::nullopt;
    }
}

// Records every call with the time it arrived.
class RecordingWindowManager final : public WindowManager
{
public:
    // Calls in order of arrival, with arguments folded into the text, so one list comparison
    // covers order, arguments and number of calls.
    QStringList calls;
    // Holds only the latest arrival of each call text, in milliseconds on the clock below; a
    // repeated call overwrites the earlier time.
    QHash<QString, qint64> lastAt;

    std::optional<QString> initError;
    bool initThrows = false;
    std::optional<QString> readyError;
    bool readyThrows = false;
    Answer visible = Yes;
    Answer minimized = No;
    QList<Answer> focused{Yes};   // one per isFocused call; the last repeats
    bool commandsFail = false;     // commands report failure
    bool commandsThrow = false;    // commands throw

    std::optional<QString> initialize() override
    {
        // Recorded before the possible throw, so a failed start still shows up in the list.
        record(QStringLiteral("initialize"));
        if (initThrows)
            throw std::runtime_error("init exploded");
        return initError;
    }

    QCoro::Task<std::optional<QString>> waitUntilReadyToShow(const WindowOptions &options) override
    {
        // The options become part of the call text. That is how the expected start list also
        // checks the title, the title bar and the taskbar setting.
        record(QStringLiteral("ready:%1:%2:%3")
                   .arg(options.title, options.normalTitleBar ? QStringLiteral("titlebar") : QStringLiteral("frameless"),
                        options.skipTaskbar ? QStringLiteral("skipped") : QStringLiteral("listed")));
        // This is a coroutine, so the exception is kept in the task and comes out where the
        // service awaits it, not at the call itself.
        if (readyThrows)
            throw std::runtime_error("ready exploded");
        co_return readyError;
    }

    bool setSkipTaskbar(bool skip) override { return command(QStringLiteral("skipTaskbar:") + flag(skip)); }
    bool show() override { return command(QStringLiteral("show")); }
    bool minimize() override { return command(QStringLiteral("minimize")); }
    bool restore() override { return command(QStringLiteral("restore")); }
    bool setAlwaysOnTop(bool on) override { return command(QStringLiteral("onTop:") + flag(on)); }
    bool focus() override { return command(QStringLiteral("focus")); }

    std::optional<bool> isVisible() override { return query(QStringLiteral("isVisible"), visible); }
    std::optional<bool> isMinimized() override { return query(QStringLiteral("isMinimized"), minimized); }
    std::optional<bool> isFocused() override
    {
        // Answers are used up from the front until one is left, and that one repeats. With {No,
        // Yes} the first call gets No and all later ones get Yes. The list must not be empty,
        // because first() needs an element.
        const Answer a = focused.size() > 1 ? focused.takeFirst() : focused.first();
        return query(QStringLiteral("isFocused"), a);
    }

    int count(const QString &call) const { return int(calls.count(call)); }
    // Time between the last two calls named (the later one's most recent arrival).
    qint64 gap(const QString &from, const QString &to) const { return lastAt.value(to) - lastAt.value(from); }

    QElapsedTimer clock;
    // The clock starts with the recorder, which gives all times in one test the same zero point.
    RecordingWindowManager() { clock.start(); }

private:
    static QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

    void record(const QString &call)
    {
        calls << call;
        lastAt[call] = clock.elapsed();
    }
    // Shared by the commands: it records first, then fails in the chosen way. Throwing takes
    // precedence if both failure flags are set.
    bool command(const QString &call)
    {
        record(call);
        if (commandsThrow)
            throw std::runtime_error("command failed");
        return !commandsFail;
    }
    std::optional<bool> query(const QString &call, Answer a)
    {
        // The query is noted before its answer is worked out, since working it out may throw.
        record(call);
        return answer(a);
    }
};

// The full start: initialize, then the wait for the window with the service's own options. A
// failed initialize leaves only the first entry.
const QStringList kInit{QStringLiteral("initialize"), QStringLiteral("ready:Zarvo:titlebar:listed")};

// Builds one complete focus run. The head holds the steps that vary with the window's state;
// around it stand the fixed ones: leave the taskbar setting unskipped, raise on top, show, focus,
// drop on-top again, focus once more and ask whether it worked.
QStringList run(const QStringList &head)
{
    return QStringList{QStringLiteral("skipTaskbar:false")} + head
           + QStringList{QStringLiteral("onTop:true"), QStringLiteral("show"), QStringLiteral("focus"),
                         QStringLiteral("onTop:false"), QStringLiteral("focus"), QStringLiteral("isFocused")};
}

// The run of a visible window that is merely behind others.
const QStringList kBehindOthers = run({QStringLiteral("isVisible"), QStringLiteral("isMinimized"),
                                       QStringLiteral("minimize"), QStringLiteral("restore")});

// At file level because a Qt message handler is a plain function and gets no pointer to the test
// object.
QStringList s_logs;

// Stores the text only; the message type is dropped, so the tests do not check the severity.
void captureLogs(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_logs << message;
}

} // namespace

class TestWindowFocus : public QObject
{
    Q_OBJECT

private:
    // The test keeps its own share of the recorder so that it can script answers and read the
    // calls after the service has been given it.
    std::shared_ptr<RecordingWindowManager> _wm;
    QtMessageHandler _previousHandler = nullptr;

    // Shortened pauses for tests that care about the order of calls and not about their timing.
    void useShortPauses() { WindowFocusService::setPausesForTests({.minimizeToRestore = 15ms, .onTopHold = 25ms, .afterRun = 20ms}); }

private Q_SLOTS:
    void init()
    {
        // The reset comes before the new recorder is set, because the service's state is static
        // and would otherwise carry over from the previous test.
        WindowFocusService::resetForTests();
        _wm = std::make_shared<RecordingWindowManager>();
        WindowFocusService::setWindowManager(_wm);
        s_logs.clear();
        // The old handler is kept so that cleanup can put it back; otherwise messages would go on
        // into the list after the test.
        _previousHandler = qInstallMessageHandler(captureLogs);
    }

    void cleanup()
    {
        qInstallMessageHandler(_previousHandler);
        WindowFocusService::resetForTests();
        _wm.reset();
    }

    void initialisesOnceWithTheWindowOptions()
    {
        QCoro::waitFor(WindowFocusService::ensureInitialized());
        QVERIFY(WindowFocusService::isInitialized());
        // The second call must add nothing: the expected list holds each start step once.
        QCoro::waitFor(WindowFocusService::ensureInitialized());
        QCOMPARE(_wm->calls, kInit);
        QVERIFY(s_logs.isEmpty());
    }

    void failedInitIsLoggedAndRetried_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("log");
        // The expected calls show where the start stops. An error or exception from initialize
        // means that the wait for the window is never begun; a failure of the wait leaves both
        // calls in the list.
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("start reports an error") << "initError" << "[WindowFocus] init failed: no display"
                                                << QStringList{QStringLiteral("initialize")};
        QTest::newRow("start throws") << "initThrows" << "[WindowFocus] init failed: init exploded"
                                      << QStringList{QStringLiteral("initialize")};
        QTest::newRow("ready-to-show reports an error") << "readyError" << "[WindowFocus] init failed: no display" << kInit;
        QTest::newRow("ready-to-show throws") << "readyThrows" << "[WindowFocus] init failed: ready exploded" << kInit;
    }

    void failedInitIsLoggedAndRetried()
    {
        QFETCH(QString, failure);
        QFETCH(QString, log);
        QFETCH(QStringList, calls);
        // The failure name from the data row switches on exactly one of these four settings; the
        // others are cleared.
        _wm->initError = failure == QLatin1String("initError") ? std::optional(QStringLiteral("no display")) : std::nullopt;
        _wm->initThrows = failure == QLatin1String("initThrows");
        _wm->readyError = failure == QLatin1String("readyError") ? std::optional(QStringLiteral("no display")) : std::nullopt;
        _wm->readyThrows = failure == QLatin1String("readyThrows");

        QCoro::waitFor(WindowFocusService::ensureInitialized());
        QVERIFY(!WindowFocusService::isInitialized());
        QCOMPARE(_wm->calls, calls);
        // One failed start gives one log line, whether the cause was a returned error or an
        // exception.
        QCOMPARE(s_logs, QStringList{log});

        // The window manager recovers: the next call starts it.
        _wm->initError.reset();
        _wm->initThrows = false;
        _wm->readyError.reset();
        _wm->readyThrows = false;
        // Cleared so that the next comparison proves a full restart from initialize, also after a
        // failure that came only in the second step.
        _wm->calls.clear();
        QCoro::waitFor(WindowFocusService::ensureInitialized());
        QVERIFY(WindowFocusService::isInitialized());
        QCOMPARE(_wm->calls, kInit);
    }

    void withoutWindowManagerNothingFails()
    {
        WindowFocusService::setWindowManager(nullptr);
        useShortPauses();
        // Without a manager the call must still finish; a hang or an exception would fail the test
        // here.
        QCoro::waitFor(WindowFocusService::bringToFront());
        QVERIFY(!WindowFocusService::isInitialized());
        QCOMPARE(s_logs, QStringList{QStringLiteral("[WindowFocus] init failed: no window manager")});
    }

    void bringToFrontStartsTheManagerFirst()
    {
        useShortPauses();
        QCoro::waitFor(WindowFocusService::bringToFront());
        // The first call starts the manager and then does the focus run; the second one below must
        // go straight to the run.
        QCOMPARE(_wm->calls, kInit + kBehindOthers);

        _wm->calls.clear();
        QCoro::waitFor(WindowFocusService::bringToFront());
        QCOMPARE(_wm->calls, kBehindOthers);
    }

    void managerThatNeverStartsStillGetsTheSequence()
    {
        useShortPauses();
        _wm->initError = QStringLiteral("no display");
        for (int i = 0; i < 2; ++i) {
            _wm->calls.clear();
            QCoro::waitFor(WindowFocusService::bringToFront());
            // Each round tries the start again, fails at initialize and then sends the focus steps
            // anyway. Two rounds therefore leave two log lines.
            QCOMPARE(_wm->calls, QStringList{QStringLiteral("initialize")} + kBehindOthers);
        }
        QCOMPARE(s_logs.count(QStringLiteral("[WindowFocus] init failed: no display")), 2);
    }

    // Two rules produce these rows. Anything but a clear yes to visible adds a show. Anything but
    // a clear yes to minimised adds a minimize before the restore, while a window already
    // minimised is only restored. For a hidden and minimised window the variable part is thus
    // isVisible, show, isMinimized, restore.
    void focusSequenceFollowsTheWindowState_data()
    {
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("minimized");
        QTest::addColumn<QStringList>("calls");
        const QString isVisible = QStringLiteral("isVisible"), isMinimized = QStringLiteral("isMinimized");
        const QString show = QStringLiteral("show"), minimize = QStringLiteral("minimize"), restore = QStringLiteral("restore");

        QTest::newRow("visible behind others") << int(Yes) << int(No) << kBehindOthers;
        QTest::newRow("hidden") << int(No) << int(No) << run({isVisible, show, isMinimized, minimize, restore});
        QTest::newRow("visibility unknown") << int(Absent) << int(No) << run({isVisible, show, isMinimized, minimize, restore});
        QTest::newRow("visibility query fails") << int(Throws) << int(No)
                                                << run({isVisible, show, isMinimized, minimize, restore});
        QTest::newRow("minimised") << int(Yes) << int(Yes) << run({isVisible, isMinimized, restore});
        QTest::newRow("hidden and minimised") << int(No) << int(Yes) << run({isVisible, show, isMinimized, restore});
        QTest::newRow("minimised unknown") << int(Yes) << int(Absent) << run({isVisible, isMinimized, minimize, restore});
        QTest::newRow("minimised query fails") << int(Yes) << int(Throws)
                                               << run({isVisible, isMinimized, minimize, restore});
    }

    void focusSequenceFollowsTheWindowState()
    {
        QFETCH(int, visible);
        QFETCH(int, minimized);
        QFETCH(QStringList, calls);
        useShortPauses();
        QCoro::waitFor(WindowFocusService::ensureInitialized());
        // Drops the start calls, so that the list holds the focus run alone.
        _wm->calls.clear();
        _wm->visible = Answer(visible);
        _wm->minimized = Answer(minimized);
        QCoro::waitFor(WindowFocusService::bringToFront());
        QCOMPARE(_wm->calls, calls);
        // Queries that throw are handled silently; the sequence goes on and nothing is logged.
        QVERIFY(s_logs.isEmpty());
    }

    void focusSequenceKeepsItsPauses()
    {
        // The real pauses: restore at least 60 ms after minimise, on-top held
        // for at least 260 ms.
        QCoro::waitFor(WindowFocusService::ensureInitialized());
        _wm->calls.clear();
        // No short pauses are set here, so this relies on the resets around earlier tests having
        // put the normal ones back.
        QCoro::waitFor(WindowFocusService::bringToFront());
        QCOMPARE(_wm->calls, kBehindOthers);
        QVERIFY(_wm->gap(QStringLiteral("minimize"), QStringLiteral("restore")) >= 60);
        QVERIFY(_wm->gap(QStringLiteral("onTop:true"), QStringLiteral("onTop:false")) >= 260);
    }

    void retriesOnceWhenNotFocused_data()
    {
        QTest::addColumn<QList<int>>("focused");
        QTest::addColumn<int>("runs");
        QTest::newRow("focused at once") << QList<int>{Yes} << 1;
        QTest::newRow("focused on the second run") << QList<int>{No, Yes} << 2;
        // Three refusals are scripted but two runs expected: the service gives up after one retry.
        QTest::newRow("never focused") << QList<int>{No, No, No} << 2;
        QTest::newRow("focus unknown") << QList<int>{Absent} << 2;
        // A missing answer and a failing query both count as not focused and cause the retry.
        QTest::newRow("focus query fails") << QList<int>{Throws} << 2;
    }

    void retriesOnceWhenNotFocused()
    {
        QFETCH(QList<int>, focused);
        QFETCH(int, runs);
        // The pause after a run is much longer than the others, so leaving it out would show
        // clearly in the measured times.
        const auto pauses = WindowFocusPauses{.minimizeToRestore = 5ms, .onTopHold = 5ms, .afterRun = 40ms};
        WindowFocusService::setPausesForTests(pauses);
        QCoro::waitFor(WindowFocusService::ensureInitialized());
        _wm->calls.clear();
        // The default Yes has to go first, or it would be the first answer given. The rows are
        // never empty, as isFocused requires.
        _wm->focused.clear();
        for (int f : focused)
            _wm->focused << Answer(f);

        const qint64 started = _wm->clock.elapsed();
        QCoro::waitFor(WindowFocusService::bringToFront());
        const qint64 done = _wm->clock.elapsed();

        QStringList expected;
        for (int i = 0; i < runs; ++i)
            expected += kBehindOthers;
        // The number of repeated runs in the list is what shows whether a retry took place.
        QCOMPARE(_wm->calls, expected);
        // Each unfocused run is followed by the pause, the last one included.
        const Answer lastAnswer = Answer(focused.at(std::min(runs - 1, int(focused.size()) - 1)));
        // The answer looked up is the one the last run received, allowing for repetition. With
        // {Absent} and two runs the index is min(1, 0) = 0, so Absent again; with {No, Yes} it is
        // 1, so Yes, and no final pause is required.
        if (lastAnswer != Yes)
            QVERIFY(done - _wm->lastAt.value(QStringLiteral("isFocused")) >= pauses.afterRun.count());
        // Lower bound for two runs: 2 * (5 + 5) + 40 = 60 ms. The pause between the runs is
        // counted once, since a focused second run need not wait afterwards.
        if (runs == 2)
            QVERIFY(done - started >= 2 * (pauses.minimizeToRestore + pauses.onTopHold).count() + pauses.afterRun.count());
    }

    void failingStepsDoNotStopTheSequence_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("commands report failure") << false;
        QTest::newRow("commands throw") << true;
    }

    void failingStepsDoNotStopTheSequence()
    {
        QFETCH(bool, throws);
        useShortPauses();
        QCoro::waitFor(WindowFocusService::ensureInitialized());
        _wm->calls.clear();
        // Exactly one way of failing is active per row: a false result or an exception.
        _wm->commandsFail = !throws;
        _wm->commandsThrow = throws;
        QCoro::waitFor(WindowFocusService::bringToFront());
        // The same list as for commands that succeed, so no step may depend on the result of an
        // earlier one.
        QCOMPARE(_wm->calls, kBehindOthers);
        QVERIFY(s_logs.isEmpty());
    }

    // ---- the Qt window manager ------------------------------------------

    void qtManagerPreparesTheWindow()
    {
        QWindow window;
        // The window starts frameless, maximised and full-screen, so the checks below can pass
        // only if the manager really changes it.
        window.setFlags(Qt::Window | Qt::FramelessWindowHint);
        window.setWindowStates(Qt::WindowMaximized | Qt::WindowFullScreen);
        QtWindowManager wm(&window);
        QVERIFY(!wm.initialize().has_value());
        QVERIFY(!QCoro::waitFor(wm.waitUntilReadyToShow(WindowOptions{})).has_value());
        QCOMPARE(window.title(), QStringLiteral("Zarvo"));
        QVERIFY(!window.flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window.flags().testFlag(Qt::WindowTitleHint));
        QVERIFY(window.flags().testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(window.windowStates(), Qt::WindowStates(Qt::WindowNoState));
        QVERIFY(wm.setSkipTaskbar(false));
        // Hiding the window from the taskbar is reported as failed, whereas asking to keep it
        // there succeeds.
        QVERIFY(!wm.setSkipTaskbar(true));
    }

    void qtManagerRestoresAMaximisedWindowAsMaximised()
    {
        QWindow window;
        QtWindowManager wm(&window);
        // Maximised before it is minimised: restore has to bring back that state and not a
        // normal-sized window.
        window.showMaximized();
        QVERIFY(wm.minimize());
        QCOMPARE(wm.isMinimized(), std::optional(true));
        QVERIFY(wm.restore());
        QCOMPARE(wm.isMinimized(), std::optional(false));
        QVERIFY(window.windowStates().testFlag(Qt::WindowMaximized));
        QVERIFY(wm.setAlwaysOnTop(true));
        QVERIFY(window.flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(wm.setAlwaysOnTop(false));
        // Dropping on-top must clear the window flag again, or the window would stay above all
        // others.
        QVERIFY(!window.flags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void qtManagerFailsCleanlyOnceTheWindowIsGone()
    {
        auto window = std::make_unique<QWindow>();
        QtWindowManager wm(window.get());
        // The manager outlives its window here. From now on commands must return false, queries an
        // empty optional, and the two start steps an error text, without touching the deleted
        // window.
        window.reset();
        QVERIFY(wm.initialize().has_value());
        QVERIFY(QCoro::waitFor(wm.waitUntilReadyToShow(WindowOptions{})).has_value());
        QVERIFY(!wm.show());
        QVERIFY(!wm.minimize());
        QVERIFY(!wm.restore());
        QVERIFY(!wm.setAlwaysOnTop(true));
        QVERIFY(!wm.focus());
        // The same request succeeds while the window exists, so the failure comes from its absence
        // alone.
        QVERIFY(!wm.setSkipTaskbar(false));
        QVERIFY(!wm.isVisible().has_value());
        QVERIFY(!wm.isMinimized().has_value());
        QVERIFY(!wm.isFocused().has_value());
    }

    void qtManagerBringsAHiddenWindowToTheFront()
    {
        QWindow window;
        window.resize(200, 120);
        auto wm = std::make_shared<QtWindowManager>(&window);
        // Replaces the recorder set in init(), so this test runs the service and the Qt manager
        // together.
        WindowFocusService::setWindowManager(wm);
        useShortPauses();
        QCoro::waitFor(WindowFocusService::bringToFront());
        QVERIFY(WindowFocusService::isInitialized());
        QVERIFY(window.isVisible());
        QCOMPARE(wm->isMinimized(), std::optional(false));
        // The on-top flag is only a means of raising the window and must be gone when the run
        // ends.
        QVERIFY(!window.flags().testFlag(Qt::WindowStaysOnTopHint));
        // Activation is up to the window system and may arrive late, so the test waits for it
        // instead of asking once.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};

// Real QWindow objects need a GUI application, which the guiless main would not create.
QTEST_MAIN(TestWindowFocus)
#include "test_window_focus.moc"

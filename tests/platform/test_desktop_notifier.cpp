#include "platform/freedesktop_notifier.h"
#include "private_session_bus.h"
#include "recording_notifier.h"
#include "services/calendar/notification_service.h"
#include "test_helpers.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateSessionBus> _bus;
    std::unique_ptr<FakeNotificationService> _service;
    // Qt keeps D-Bus connections by name for the whole process, so the number is never reset and
    // no two connections share a name. Service and client names draw on the same counter, which
    // matters wherever a test rebuilds a service's name from it.
    int _serial = 0;

    // A connection of the app's side to the private bus.
    QDBusConnection client() { return _bus->connect(QStringLiteral("client%1").arg(++_serial)); }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }
    void cleanupTestCase()
    {
        stopLogCapture();
        // The singleton outlives this test object, so the notifiers that the tests left in it are
        // let go here.
        NotificationService::instance().setNotifier(nullptr);
        NotificationService::instance().setFallback(nullptr);
    }

    void init()
    {
        _bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(_bus->isRunning(), qPrintable(_bus->errorString()));
        _service = std::make_unique<FakeNotificationService>();
        // Right after this line _serial is the number in the service's connection name; every
        // later client() call moves it one further.
        QVERIFY(_service->registerOn(_bus->connect(QStringLiteral("service%1").arg(++_serial))));
        capturedLog().clear();
    }

    void cleanup()
    {
        // The service goes before the bus that its connection runs on.
        _service.reset();
        _bus.reset();
    }

    // Texts reach the desktop as D-Bus arguments: whatever they hold arrives
    // as it was, with nothing interpreted on the way.
    void textsArriveAsData_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain") << QStringLiteral("Zarvo AI 완료") << QStringLiteral("회의 준비를 마쳤어요.");
        QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry") << QStringLiteral("a & b");
        // The doubled backslash puts a backslash and the letter n into the body, not a line break.
        // The tags must arrive unescaped here; escaping belongs to a service that lists
        // body-markup, which markupDesktopsGetTheBodyEscaped() covers.
        QTest::newRow("shell and markup")
            << QStringLiteral("\"quoted\" 'single'")
            << QStringLiteral("$(rm -rf ~) `id` %PATH% ^ | <b>bold</b> & ; \\n \"end\"");
        QTest::newRow("line breaks and emoji") << QStringLiteral("🔔") << QStringLiteral("one\ntwo\r\nthree 😀");
    }

    void textsArriveAsData()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        FreedesktopNotifier notifier(client(), 30'000);
        QVERIFY(QCoro::waitFor(notifier.notify(QStringLiteral("Zarvo"), title, body)));
        QCOMPARE(_service->sent.size(), 1);
        QCOMPARE(_service->sent[0].appName, QStringLiteral("Zarvo"));
        QCOMPARE(_service->sent[0].summary, title);
        QCOMPARE(_service->sent[0].body, body);
        QCOMPARE(_service->sent[0].expireTimeout, FreedesktopNotifier::kExpireMs);
    }

    // A desktop that reads bodies as markup shows a server's text as text.
    void markupDesktopsGetTheBodyEscaped()
    {
        // Set before the notifier exists, so that it finds body-markup whenever it asks for the
        // capabilities.
        _service->capabilities = {QStringLiteral("body"), QStringLiteral("body-markup")};
        FreedesktopNotifier notifier(client(), 30'000);
        const QString body = QStringLiteral("<b>bold</b> & <a href=\"x\">link</a>");
        QVERIFY(QCoro::waitFor(notifier.notify(QStringLiteral("Zarvo"), QStringLiteral("<i>t</i>"), body)));
        // A second call on the same notifier: escaping must hold for later notifications too, not
        // just for the first.
        QVERIFY(QCoro::waitFor(notifier.notify(QStringLiteral("Zarvo"), QStringLiteral("t"), QStringLiteral("a<b"))));
        QCOMPARE(_service->sent.size(), 2);
        // Only &, < and > are replaced; the double quotes around x stay as they are. The ampersand
        // has to be escaped before the angle brackets, or the & of a fresh &lt; would be escaped
        // again.
        QCOMPARE(_service->sent[0].body,
                 QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href=\"x\"&gt;link&lt;/a&gt;"));
        // Titles are never markup.
        QCOMPARE(_service->sent[0].summary, QStringLiteral("<i>t</i>"));
        QCOMPARE(_service->sent[1].body, QStringLiteral("a&lt;b"));
    }

    // A service that takes the call and never answers costs the caller only
    // the bounded wait.
    void hungServiceEndsTheWait()
    {
        _service->hang = true;
        FreedesktopNotifier notifier(client(), 200);
        QVERIFY(!QCoro::waitFor(notifier.notify(QStringLiteral("Zarvo"), QStringLiteral("t"), QStringLiteral("b"))));
        // The call did reach the service, so the false above comes from the missing answer and not
        // from a failed delivery.
        QCOMPARE(_service->sent.size(), 1);
    }

    void noServiceOrNoBus()
    {
        _service.reset(); // the name leaves the bus with its connection's object
        // Needs to come before client(), which raises _serial and would make this name point at
        // the wrong connection.
        QDBusConnection::disconnectFromBus(QStringLiteral("service%1").arg(_serial));
        FreedesktopNotifier withoutService(client(), 30'000);
        QVERIFY(!QCoro::waitFor(withoutService.notify(QStringLiteral("Zarvo"), QStringLiteral("t"), QStringLiteral("b"))));

        // A QDBusConnection made from a name nobody connected is a disconnected one, which gives
        // the case of no bus at all.
        FreedesktopNotifier withoutBus(QDBusConnection(QStringLiteral("never-connected")), 30'000);
        QVERIFY(!QCoro::waitFor(withoutBus.notify(QStringLiteral("Zarvo"), QStringLiteral("t"), QStringLiteral("b"))));
    }

    // The service shows through the desktop when it takes the notification
    // and through the tray fallback, with the same texts, when it does not.
    void serviceFallsBackToTheTray()
    {
        NotificationService &service = NotificationService::instance();
        auto tray = std::make_shared<RecordingNotifier>();
        service.setFallback(tray);

        service.setNotifier(std::make_shared<FreedesktopNotifier>(client(), 30'000));
        // The body comes first and the title second. The app name is left out, and the service
        // must then receive "Zarvo".
        QCoro::waitFor(service.showNotification(QStringLiteral("body"), QStringLiteral("title")));
        QCOMPARE(_service->sent.size(), 1);
        QCOMPARE(_service->sent[0].appName, QStringLiteral("Zarvo"));
        QVERIFY(tray->shown.isEmpty());

        // From here on the fake takes calls without answering, so the new notifier gets a 200 ms
        // wait to keep the fallback quick.
        _service->hang = true;
        service.setNotifier(std::make_shared<FreedesktopNotifier>(client(), 200));
        QCoro::waitFor(service.showNotification(QStringLiteral("본문 & <b>"), QStringLiteral("제목"), QStringLiteral("App")));
        QCOMPARE(tray->shown.size(), 1);
        // Title and body are compared separately, so a swap on the way to the tray would show.
        QCOMPARE(tray->shown[0].title, QStringLiteral("제목"));
        QCOMPARE(tray->shown[0].body, QStringLiteral("본문 & <b>"));

        // Neither takes it and the window has no place for it: logged, and
        // the caller still goes on.
        tray->takes = false;
        // The service still hangs from the step above and the tray now refuses, so both ways are
        // tried and fail before the log line is written.
        QCoro::waitFor(service.showNotification(QStringLiteral("b"), QStringLiteral("t")));
        QVERIFY(capturedLog().filter(QStringLiteral("[Notification] Not shown anywhere: t")).size() >= 1);
        // The title is never logged as if it were the failure.
        QVERIFY(capturedLog().filter(QStringLiteral("failed: t")).isEmpty());
    }

    void initLogsOnce()
    {
        NotificationService &service = NotificationService::instance();
        // Needs to be the first init() of the process. The log is cleared before each test and
        // slots run in the order they are declared, so a test placed earlier that initialized the
        // shared instance would leave the count below at 0 instead of 1.
        QCoro::waitFor(service.init());
        QCoro::waitFor(service.init());
        QVERIFY(service.isInitialized());
        QCOMPARE(capturedLog().filter(QStringLiteral("[Notification] init done (mobile=false)")).size(), 1);
    }

    // With no notification service and no tray, the notice shows inside
    // the window with the same texts, and the settings say so.
    void noServiceNoTrayShowsInTheWindow()
    {
        NotificationService &service = NotificationService::instance();
        QCoro::waitFor(service.init());
        _service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("service%1").arg(_serial));
        service.setNotifier(std::make_shared<FreedesktopNotifier>(client(), 30'000));
        // Built with false, the recorder stands for a tray that takes nothing, which leaves the
        // window as the last way.
        service.setFallback(std::make_shared<RecordingNotifier>(false));
        auto window = std::make_shared<RecordingNotifier>();
        service.setInWindow(window);
        QCoro::waitFor(service.showNotification(QStringLiteral("회의 10분 전"), QStringLiteral("Zarvo 알람")));
        QCOMPARE(window->shown.size(), 1);
        QCOMPARE(window->shown[0].title, QStringLiteral("Zarvo 알람"));
        QCOMPARE(window->shown[0].body, QStringLiteral("회의 10분 전"));
        // There is no refreshRoute() before this check: the route has to be right once
        // showNotification() is done.
        QCOMPARE(service.route(), NotificationService::Route::inWindow);
        QVERIFY(capturedLog().filter(QStringLiteral("[Notification] Shown inside the window: Zarvo 알람")).size() == 1);
        service.setInWindow(nullptr);
    }

    // The route the settings show is what would happen now, asked of each
    // way without showing anything.
    void routeFollowsWhatAnswers_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("window");
        // The enum travels as an int, which QTest can store and print without the type being
        // registered.
        QTest::addColumn<int>("route");
        // The rows go down the order of preference, taking away the best remaining way each time:
        // with all three present the desktop service wins, without it the tray, then the window,
        // then off.
        QTest::newRow("desktop service") << true << true << true << int(NotificationService::Route::desktopService);
        QTest::newRow("tray") << false << true << true << int(NotificationService::Route::tray);
        QTest::newRow("inside the window only") << false << false << true << int(NotificationService::Route::inWindow);
        QTest::newRow("off") << false << false << false << int(NotificationService::Route::off);
    }
    void routeFollowsWhatAnswers()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, tray);
        QFETCH(bool, window);
        QFETCH(int, route);
        NotificationService &service = NotificationService::instance();
        QCoro::waitFor(service.init());
        // Done before client() is called below, while _serial still holds the service's number.
        if (!desktop) {
            _service.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("service%1").arg(_serial));
        }
        service.setNotifier(std::make_shared<FreedesktopNotifier>(client(), 30'000));
        service.setFallback(std::make_shared<RecordingNotifier>(tray));
        service.setInWindow(window ? std::make_shared<RecordingNotifier>() : nullptr);
        QCoro::waitFor(service.refreshRoute());
        QCOMPARE(int(service.route()), route);
        service.setInWindow(nullptr);
    }

    // The route is asked again whenever the service's name comes or goes on
    // the bus, and the listener (the settings) hears of each change.
    void routeFollowsTheServiceComingAndGoing()
    {
        NotificationService &service = NotificationService::instance();
        QCoro::waitFor(service.init());
        int heard = 0;
        service.setRouteChanged([&heard] { ++heard; });
        service.setNotifier(std::make_shared<FreedesktopNotifier>(client(), 30'000));
        // With the tray refusing, losing the service must lead straight to inWindow.
        service.setFallback(std::make_shared<RecordingNotifier>(false));
        service.setInWindow(std::make_shared<RecordingNotifier>());
        QCoro::waitFor(service.refreshRoute());
        QCOMPARE(int(service.route()), int(NotificationService::Route::desktopService));
        // Counted after the first refresh, so that changes heard during the setup do not pass for
        // the ones tested below.
        const int before = heard;

        _service.reset();
        // One client() call has come since init(), hence the minus one: if init() made service7,
        // the client is client8 and _serial is 8.
        QDBusConnection::disconnectFromBus(QStringLiteral("service%1").arg(_serial - 1));
        // The bus reports the lost name asynchronously, so the check keeps the event loop running
        // until the route changes; nothing here calls refreshRoute().
        QTRY_COMPARE(int(service.route()), int(NotificationService::Route::inWindow));
        QVERIFY(heard > before);

        _service = std::make_unique<FakeNotificationService>();
        // The returning service connects under a new number, since the old name was disconnected.
        QVERIFY(_service->registerOn(_bus->connect(QStringLiteral("service%1").arg(++_serial))));
        QTRY_COMPARE(int(service.route()), int(NotificationService::Route::desktopService));
        // One change for the service going and one for its return make at least two more than
        // before.
        QVERIFY(heard > before + 1);
        // The callback refers to the local counter, while the service lives on after this test.
        service.setRouteChanged(nullptr);
        service.setInWindow(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "test_desktop_notifier.moc"

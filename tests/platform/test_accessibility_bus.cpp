#include "platform/accessibility_bus.h"
#include "private_session_bus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QScopeGuard>
#include <QTest>

#include <memory>

#include <qcoro/qcorotask.h>

namespace {

// org.a11y.Bus as at-spi-bus-launcher offers it: the accessibility bus's address.
class FakeLauncher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    QString address;
public Q_SLOTS:
    QString GetAddress() { return address; }
};

// A launcher that leaves its first `unanswered` calls without an answer, as a
// bus that is still starting on a loaded machine does.
class LateLauncher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    QString address;
    int unanswered = 0;
    int calls = 0;
public Q_SLOTS:
    QString GetAddress()
    {
        if (++calls <= unanswered) {
            setDelayedReply(true);
            return {};
        }
        return address;
    }
};

// The registry's root on the accessibility bus: it only notes that it was
// asked for the programs under it, and names none.
class FakeRegistryRoot : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.atspi.Accessible")
public:
    int asked = 0;
public Q_SLOTS:
    void GetChildren() { ++asked; }
};

} // namespace

// The probe and the focus query find the accessibility bus the same way:
// the variable that names it, else the launcher on the session bus.
class TestAccessibilityBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsTheBus_data()
    {
        QTest::addColumn<QString>("given");     // AT_SPI_BUS_ADDRESS: "bus" names the accessibility bus
        QTest::addColumn<bool>("sessionBus");
        QTest::addColumn<QString>("launcher");  // none: no launcher; "bus": the accessibility bus's address
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("registryAsked");
        QTest::newRow("no session bus") << "" << false << "none" << false << "no session bus" << false;
        QTest::newRow("no launcher") << "" << true << "none" << false
                                     << "org.freedesktop.DBus.Error.ServiceUnknown" << false;
        QTest::newRow("launcher without an address") << "" << true << "" << false
                                                     << "empty accessibility bus address" << false;
        QTest::newRow("launcher names the bus") << "" << true << "bus" << true << "" << true;
        QTest::newRow("launcher names a dead bus") << "" << true << "unix:path=/nonexistent/a11y" << true << ""
                                                   << false;
        QTest::newRow("the variable names the bus") << "bus" << false << "none" << true << "" << true;
    }

    void findsTheBus()
    {
        QFETCH(QString, given);
        QFETCH(bool, sessionBus);
        QFETCH(QString, launcher);
        QFETCH(bool, available);
        QFETCH(QString, detail);
        QFETCH(bool, registryAsked);
        const QByteArray savedA11y = qgetenv("AT_SPI_BUS_ADDRESS");
        const QByteArray savedSession = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("AT_SPI_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        auto restore = qScopeGuard([&] {
            for (const auto &[name, value] : {std::pair{"AT_SPI_BUS_ADDRESS", savedA11y},
                                              std::pair{"DBUS_SESSION_BUS_ADDRESS", savedSession}}) {
                if (value.isEmpty())
                    qunsetenv(name);
                else
                    qputenv(name, value);
            }
        });

        // The accessibility bus itself, with the registry's root on it.
        PrivateSessionBus a11yBus;
        QVERIFY2(a11yBus.isRunning(), qPrintable(a11yBus.errorString()));
        FakeRegistryRoot root;
        QDBusConnection registry = a11yBus.connect(QStringLiteral("registry"));
        QVERIFY(registry.registerObject(QStringLiteral("/org/a11y/atspi/accessible/root"), &root,
                                        QDBusConnection::ExportAllSlots));
        QVERIFY(registry.registerService(QStringLiteral("org.a11y.atspi.Registry")));

        if (given == QLatin1String("bus"))
            qputenv("AT_SPI_BUS_ADDRESS", a11yBus.address().toUtf8());
        std::unique_ptr<PrivateSessionBus> session;
        FakeLauncher fake;
        fake.address = launcher == QLatin1String("bus") ? a11yBus.address() : launcher;
        if (sessionBus) {
            session = std::make_unique<PrivateSessionBus>();
            QVERIFY2(session->isRunning(), qPrintable(session->errorString()));
            qputenv("DBUS_SESSION_BUS_ADDRESS", session->address().toUtf8());
            if (launcher != QLatin1String("none")) {
                QDBusConnection c = session->connect(QStringLiteral("launcher"));
                QVERIFY(c.registerObject(QStringLiteral("/org/a11y/bus"), &fake, QDBusConnection::ExportAllSlots));
                QVERIFY(c.registerService(QStringLiteral("org.a11y.Bus")));
            }
        }

        const AccessibilityBus::Probe probe = QCoro::waitFor(AccessibilityBus::probe(2'000));
        QCOMPARE(probe.available, available);
        QCOMPARE(probe.detail, detail);
        // Nothing in the registry has the focus: no answer, but asked on the
        // bus that was found.
        QVERIFY(!QCoro::waitFor(AccessibilityBus::focus(2'000)));
        QCOMPARE(root.asked > 0, registryAsked);
    }

    // A launcher that answers late is asked again and found; one that never
    // answers is reported as late, not as absent.
    void lateLauncherIsAskedAgain_data()
    {
        QTest::addColumn<int>("unanswered");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<int>("calls");
        QTest::newRow("answers at once") << 0 << true << false << 1;
        QTest::newRow("answers the second time") << 1 << true << false << 2;
        QTest::newRow("answers the last time") << AccessibilityBus::kProbeAttempts - 1 << true << false
                                                << AccessibilityBus::kProbeAttempts;
        QTest::newRow("never answers") << AccessibilityBus::kProbeAttempts << false << true
                                       << AccessibilityBus::kProbeAttempts;
    }
    void lateLauncherIsAskedAgain()
    {
        QFETCH(int, unanswered);
        QFETCH(bool, available);
        QFETCH(bool, timedOut);
        QFETCH(int, calls);
        const QByteArray savedA11y = qgetenv("AT_SPI_BUS_ADDRESS");
        const QByteArray savedSession = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("AT_SPI_BUS_ADDRESS");
        auto restore = qScopeGuard([&] {
            for (const auto &[name, value] : {std::pair{"AT_SPI_BUS_ADDRESS", savedA11y},
                                              std::pair{"DBUS_SESSION_BUS_ADDRESS", savedSession}}) {
                if (value.isEmpty())
                    qunsetenv(name);
                else
                    qputenv(name, value);
            }
        });
        PrivateSessionBus session;
        QVERIFY2(session.isRunning(), qPrintable(session.errorString()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());
        LateLauncher late;
        late.address = QStringLiteral("unix:path=/nonexistent/a11y");
        late.unanswered = unanswered;
        QDBusConnection c = session.connect(QStringLiteral("launcher"));
        QVERIFY(c.registerObject(QStringLiteral("/org/a11y/bus"), &late, QDBusConnection::ExportAllSlots));
        QVERIFY(c.registerService(QStringLiteral("org.a11y.Bus")));

        // A short first wait: the unanswered calls are never answered, so
        // how long it is changes nothing but the test's length.
        const AccessibilityBus::Probe probe = QCoro::waitFor(AccessibilityBus::probe(200));
        QCOMPARE(probe.available, available);
        QCOMPARE(probe.timedOut, timedOut);
        QCOMPARE(late.calls, calls);
        if (timedOut)
            QCOMPARE(probe.detail, QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
    }
};

QTEST_GUILESS_MAIN(TestAccessibilityBus)
#include "test_accessibility_bus.moc"

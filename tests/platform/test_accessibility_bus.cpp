#include "platform/accessibility_bus.h"
#include "private_session_bus.h"

#include <QDBusConnection>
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
};

QTEST_GUILESS_MAIN(TestAccessibilityBus)
#include "test_accessibility_bus.moc"

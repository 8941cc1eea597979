#include "app/tray_notifier.h"
#include "test_helpers.h"

#include <QSystemTrayIcon>
#include <QTest>

#include <qcoro/qcorotask.h>

class TestTrayNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Where the desktop has no tray (as offscreen) the balloon says so at
    // once instead of waiting, and the caller goes on.
    void withoutATrayItAnswersAtOnce()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a tray");
        startLogCapture();
        TrayNotifier tray;
        QVERIFY(!QCoro::waitFor(tray.notify(QStringLiteral("Zarvo"), QStringLiteral("Zarvo AI 완료"), QStringLiteral("body"))));
        stopLogCapture();
        QVERIFY(!capturedLog().filter(QStringLiteral("[Notification] Balloon fallback failed: no system tray")).isEmpty());
    }
};

QTEST_MAIN(TestTrayNotifier)
#include "test_tray_notifier.moc"

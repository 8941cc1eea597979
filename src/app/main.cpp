#include "app/main_window.h"
#include "app/quit_guard.h"
#include "app/startup_probe.h"
#include "app/tray_notifier.h"
#include "app/zarvo_app.h"
#include "platform/qt_window_manager.h"
#include "services/calendar/notification_service.h"
#include "services/core/window_focus_service.h"
#include "utils/local_zone.h"
#include "utils/log.h"

#include <QApplication>
#include <QWindow>

int main(int argc, char *argv[])
{
    StartupProbe::markProcessStart();
    LocalZone::readOncePerProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zarvo"));
    QApplication::setApplicationVersion(QStringLiteral(ZARVO_VERSION));

    ZarvoApp root;
    root.start();
    MainWindow *window = root.window();
    // Closing the window, SIGTERM, SIGINT and the session's end all save and
    // push (bounded) before the process ends.
    QuitGuard quitGuard(root.provider());
    quitGuard.install(window);
    window->winId(); // the native window must exist before the window manager can drive it
    WindowFocusService::setWindowManager(std::make_shared<QtWindowManager>(window->windowHandle()));
    WindowFocusService::ensureInitialized();
    // Desktop notifications: the desktop's service, the tray balloon where it does not answer.
    NotificationService::instance().setFallback(std::make_shared<TrayNotifier>());
    NotificationService::instance().init();
    window->show();
    StartupProbe::attach(root);
    return app.exec();
}

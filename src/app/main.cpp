#include "app/main_window.h"
#include "app_version.h"
#include "app/quit_guard.h"
#include "app/single_instance.h"
#include "app/start_failure_dialog.h"
#include "app/startup_warmup.h"
#include "app/startup_probe.h"
#include "app/tray_notifier.h"
#include "app/zarvo_app.h"
#include "app/zarvo_home.h"
#include "platform/memory_release.h"
#include "platform/qt_window_manager.h"
#include "providers/capture/capture_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/notification_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/core/window_focus_service.h"
#include "utils/app_paths.h"
#include "utils/local_zone.h"
#include "utils/log.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "zarvo: %s\n", qPrintable(text));
}

// Carries out a request, whether this start was made for it or a later start
// handed it over. Returns an error text, empty when done.
QString carryOut(ZarvoApp &root, const LaunchRequest &request)
{
    ZarvoProvider &provider = root.provider();
    switch (request.kind) {
    case LaunchRequest::Kind::show:
        break;
    case LaunchRequest::Kind::quickAdd:
        provider.requestQuickAdd(request.argument);
        break;
    case LaunchRequest::Kind::share: {
        const QFileInfo image(request.argument);
        if (!image.isFile() || !image.isReadable())
            return QStringLiteral("Not a readable file: ") + request.argument;
        provider.capture().handleSharedImage(image.absoluteFilePath());
        break;
    }
    case LaunchRequest::Kind::exportPreferences: {
        if (!provider.storage().isAttached())
            return QStringLiteral("The store is not open yet; try again in a moment");
        QString error;
        if (!provider.storage().prefs().exportJson(request.argument, &error))
            return QStringLiteral("Export failed: ") + error;
        zlog("Zarvo", QStringLiteral("Preferences exported to ") + request.argument);
        return {};
    }
    }
    if (MainWindow *window = root.window()) {
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
    return {};
}

// The store as the old single JSON file, without starting the window.
int exportPreferences(const QString &path)
{
    PreferenceStore store(AppPaths::appSupportDir() + QStringLiteral("/preferences.db"));
    store.load();
    QString error;
    if (!store.exportJson(path, &error)) {
        printError(QStringLiteral("export failed: ") + error);
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    StartupProbe::markProcessStart();
    limitHeapArenas();
    LocalZone::readOncePerProcess();
    // Each waits for its threads as it goes; the second goes before the
    // application object, whose plugins its threads load.
    StartupWarmup beforeApp;
    beforeApp.beforeApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zarvo"));
    QApplication::setApplicationVersion(QStringLiteral(ZARVO_VERSION));

    QString argumentError;
    const auto request = LaunchRequest::fromArguments(QApplication::arguments(), &argumentError);
    if (!request) {
        printError(argumentError);
        printError(QStringLiteral("usage: zarvo [--quick-add free|structured | --share IMAGE | --export-preferences FILE]"));
        return 2;
    }

    // One instance per user: a later start hands its request to the running
    // one and ends here, before anything opens the data.
    SingleInstance instance(AppPaths::appSupportDir());
    switch (instance.claim(*request)) {
    case SingleInstance::Role::handedOver:
        if (instance.answer() != QLatin1String("ok")) {
            printError(instance.answer());
            return 1;
        }
        return 0;
    case SingleInstance::Role::failed:
        printError(instance.errorString());
        return StartFailureDialog::run();
    case SingleInstance::Role::primary:
        break;
    }
    if (request->kind == LaunchRequest::Kind::exportPreferences)
        return exportPreferences(request->argument);

    StartupWarmup afterApp;
    afterApp.afterApplication();

    ZarvoApp root;
    root.start();
    if (const auto stale = instance.staleLock())
        root.gate()->noteStaleLock(stale->path, stale->replaced);
    MainWindow *window = root.window();
    instance.handler = [&root](const LaunchRequest &handed) { return carryOut(root, handed); };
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
    if (request->kind != LaunchRequest::Kind::show)
        QTimer::singleShot(0, &root, [&root, r = *request] {
            const QString error = carryOut(root, r);
            if (!error.isEmpty())
                zlog("Zarvo", error);
        });
    const int code = app.exec();
    // Nothing reaches a half-torn-down window.
    instance.handler = nullptr;
    return code;
}

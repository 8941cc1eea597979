#include "platform/desktop_url_launcher.h"

#include <QDesktopServices>

LaunchOutcome DesktopUrlLauncher::launchExternal(const QUrl &url)
{
    return LaunchOutcome::answer(QDesktopServices::openUrl(url));
}

LaunchOutcome DesktopUrlLauncher::launchDefault(const QUrl &url)
{
    return LaunchOutcome::answer(QDesktopServices::openUrl(url));
}

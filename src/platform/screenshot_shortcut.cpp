#include "platform/screenshot_shortcut.h"

namespace ScreenshotShortcut {

QString areaCaptureKey()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Win+Shift+S");
#else
    // The Linux desktops' area capture (GNOME's key).
    return QStringLiteral("Shift+Print");
#endif
}

} // namespace ScreenshotShortcut

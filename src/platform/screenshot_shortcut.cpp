#include "platform/screenshot_shortcut.h"

namespace ScreenshotShortcut {

QString areaCaptureKey()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Win+Shift+S");
#else
    // GNOME (42 and later) opens its area capture on the Print key.
    return QStringLiteral("Print");
#endif
}

} // namespace ScreenshotShortcut

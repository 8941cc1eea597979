#pragma once

#include <QString>

// The key the desktop itself offers for capturing an area of the screen, as
// the memo pad names it in its screenshot tips: the user presses it, then
// the captured image reaches Zarvo through the clipboard.
namespace ScreenshotShortcut {
QString areaCaptureKey();
} // namespace ScreenshotShortcut

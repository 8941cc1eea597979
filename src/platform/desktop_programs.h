#pragma once

#include <QString>

// The programs the system installed for the desktop: each has a desktop
// entry in the system's application folders (never one in the home), and
// only root could have put it there. Such a program may show a window from
// inside the sandbox when the user's card says so; anything else runs
// without the display.
namespace DesktopPrograms {

// True when the program (a full path) is the one a system desktop entry
// starts. Launchers that run whatever they are given (env, a shell, an
// interpreter, an opener) never count, whatever entry names them.
bool isInstalled(const QString &programPath);

} // namespace DesktopPrograms

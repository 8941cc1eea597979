#pragma once

#include <QString>
#include <QStringList>

// The programs the system installed for the desktop: each has a desktop
// entry in the system's application folders (never one in the home), and
// only root could have put it there. Such a program may show a window from
// inside the sandbox when the user's card says so; anything else runs
// without the display.
namespace DesktopPrograms {

// True when the program (a full path) is the one a system desktop entry
// starts outside a terminal. Launchers that run whatever they are given
// (env, a shell, an interpreter, an opener) and entries with Terminal=true
// never count, whatever entry names them.
bool isInstalled(const QString &programPath);

// An argument that only says what to open: the absolute path of an existing
// file, or an http(s) address. Never an option.
bool isDocumentOrAddress(const QString &argument);

// The program may show its window: an installed desktop program started
// with nothing but documents and addresses.
bool mayShowWindow(const QString &programPath, const QStringList &arguments);

} // namespace DesktopPrograms

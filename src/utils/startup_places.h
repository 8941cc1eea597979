#pragma once

#include <QString>
#include <QStringList>

// The places a later program is started from, outside any sandbox: the
// folders of the search path in the home folder, the shell's start-up files,
// the session's autostart, user services and environment, and a
// repository's hooks. A file written there runs the next time the user opens
// a terminal, logs in or commits, so the agent's file tools always ask, with
// a warning, and a desktop program keeps them as they are. (A confined
// command writes nowhere but where its card says, listed here or not.)
namespace StartupPlaces {

// The shell start-up files, by name in the home folder.
const QStringList &shellFiles();

// The start-up files (existing or not) and folders of this user, canonical
// where they exist: the shell files, ~/.local/bin and every search-path
// folder in the home, and the autostart, systemd user and environment.d
// folders of the configuration folder.
QStringList places();

// True when the resolved path is one of the places, lies inside one of the
// folders, or lies inside a repository's `.git/hooks`.
bool contains(const QString &resolvedPath);

} // namespace StartupPlaces

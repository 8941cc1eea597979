#pragma once

#include <QString>

// Programs the app starts for its own safety (the sandbox and its network)
// and programs it starts outside the sandbox, told apart by who could have
// put them where they are.
namespace SystemProgram {

// True when only root can have written the file: the file, the target of
// every link on the way and every folder above them are owned by root and
// writable by nobody else (a sticky /tmp included), and none of it lies in
// the home folder. A program the user could replace is never trusted with
// keeping the user's own commands in check.
bool ownedByRootAlone(const QString &path);

// The installed copy of a program the app needs at a fixed place
// ("/usr/bin/bwrap"): the path when ownedByRootAlone holds, else empty.
QString trusted(const QString &fixedPath);

} // namespace SystemProgram

#pragma once

#include <QString>

// The one folder an agent's command may write in, as the model named it
// and its card shows it. Everything else is read-only to the command, so
// the folder is never one that holds what runs later or what must stay
// secret: not the home or a folder above it, not a protected place nor one
// that would hold one not made yet, not the home's hidden folders (the
// shell's, git's, the desktop's settings live there).
namespace WorkingFolder {

enum class Verdict {
    none,          // none named: the command can only read
    writable,      // `path` may be written (made first when `toMake`)
    missing,       // neither it nor the folder above it exists, or it is a file
    home,          // the home, or a folder above it
    protectedPlace, // protected, inside one, a link to one, or where one would be made
    hiddenInHome,  // one of the home's hidden folders, or inside one
};

struct Check
{
    Verdict verdict = Verdict::none;
    QString path;       // resolved (links followed)
    bool toMake = false; // the folder above it exists; it does not yet
};

// `given` as the tool received it, relative paths against `base`.
Check check(const QString &given, const QString &base);

} // namespace WorkingFolder

#pragma once

#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

// Places no agent may read, write or run in: the app's own data and keys,
// the user's SSH and GnuPG keys, the desktop keyrings and browser profiles
// (the engine's own among them). Every check resolves `..`, `~` and symlinks
// first, so a path that only reaches one of them through a link is refused
// as well.
namespace ProtectedPaths {

// The protected folders of this user, canonical where they exist.
QStringList roots();

// The path as the checks see it: `~` expanded, made absolute against
// `base` (the home folder when empty), `..` removed, and every symlink along
// the way resolved — also for a path that does not exist yet, through its
// nearest existing parent.
QString resolve(const QString &path, const QString &base = {});

// True when the resolved path is a protected root or lies under one, or is
// a file with another name that is protected (a hard link). A `file:` address
// counts as the path it names.
bool isProtected(const QString &path, const QString &base = {});

// True for a regular file with more than one name when one of its names is
// a protected file (same device and inode). roots: the protected roots
// (all of them when empty).
bool isProtectedFile(const struct stat &st, const QStringList &protectedRoots = {});

// Opens the resolved path as checked: every folder on the way is opened
// without following a link, and the file itself too; a file that turns out
// to be another name of a protected file is closed again (EACCES). O_TRUNC
// happens only after that. The descriptor, or -1 with errno set.
int openChecked(const QString &resolvedPath, int flags, mode_t mode = 0600);

// The first protected root a shell command line names (a word that is, or
// reaches, a protected place), or empty. Only a warning for the approval
// card: a command can always reach a place in ways no scan sees.
QString namedIn(const QString &commandLine, const QString &base = {});

// Tests only: extra roots checked as well (cleared with an empty list).
void setExtraRootsForTests(const QStringList &roots);

} // namespace ProtectedPaths

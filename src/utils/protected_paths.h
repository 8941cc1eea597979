#pragma once

#include <QString>
#include <QStringList>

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

// True when the resolved path is a protected root or lies under one.
bool isProtected(const QString &path, const QString &base = {});

// The first protected root a shell command line names (a word that is, or
// reaches, a protected place), or empty. Only a warning for the approval
// card: a command can always reach a place in ways no scan sees.
QString namedIn(const QString &commandLine, const QString &base = {});

// Tests only: extra roots checked as well (cleared with an empty list).
void setExtraRootsForTests(const QStringList &roots);

} // namespace ProtectedPaths

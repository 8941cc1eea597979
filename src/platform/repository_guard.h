#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// A git repository runs code of its own choosing later, outside any
// sandbox: its hooks on a commit, and settings such as core.fsmonitor or a
// "!" alias on the next `git status`. A command allowed to write a folder
// may still not leave such code there for the user's next git command. The
// hooks and settings of the repositories already there are read-only to
// it; what it adds anyway (in a repository it made, or in a hook folder that
// did not exist yet) is moved aside when it ends, kept, and named.
namespace RepositoryGuard {

// How far into a folder the search for repositories goes, and how many
// folders it may look at: a command's start must not wait on a large tree.
// Depth costs nothing but the folders on the way, and projects go deep
// (sources in package folders, dependencies in their own), so only the
// number of folders is tight: 40,000 take about a quarter of a second on a
// busy machine (bench_repository_search).
inline int searchDepth = 48;
inline int searchFolders = 40'000;

// The git folders under root: `.git` folders, bare repositories and the
// repositories of submodules kept inside a `.git`. Canonical paths.
// complete: set to whether the search saw the whole tree, false where it
// stopped at its depth or its number of folders with folders left unseen.
QStringList gitFolders(const QString &root, bool *complete = nullptr);

// Whether the search sees the whole tree under root, so that no repository
// in it can be missed: a folder where it cannot is no folder a command may
// write (a hook left in a repository the search missed would run outside
// the sandbox).
bool checkable(const QString &root);

// The hook folders and configuration files of the repositories under the
// roots that exist now: bound read-only inside the sandbox.
QStringList readOnlyPlaces(const QStringList &roots);

// Whether a configuration key (section[.subsection].name, any case) with
// this value makes git run a program.
bool runsCode(const QString &key, const QString &value);

// The code-running hooks and settings of every repository under the roots.
struct Snapshot
{
    QHash<QString, QSet<QString>> hooks;    // git folder -> hook file names
    QHash<QString, QSet<QString>> settings; // git folder -> "key=value"
};
Snapshot take(const QStringList &roots);

// Moves aside every hook and code-running setting under the roots that the
// snapshot did not hold: the hook file and a copy of the configuration go
// to "<git folder>/zarvo-set-aside/<time>/", and the setting leaves the
// configuration. One line per thing moved, naming it and where it is kept.
// complete: set to whether the search after the command saw every folder.
QStringList settle(const Snapshot &before, const QStringList &roots, bool *complete = nullptr);

} // namespace RepositoryGuard

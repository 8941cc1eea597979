#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The processes of this computer, as /proc lists them.
namespace ProcessTable {

// Which processes the lookups below may see; empty: every process. Tests
// narrow it to the processes they started themselves, so that a program of
// the same name elsewhere on the machine (another test, another run) is never
// taken for theirs.
inline std::function<bool(qint64 pid)> scope;

// The short name the kernel keeps for a process ("KakaoTalk"); empty when
// there is no such process.
QString nameOf(qint64 pid);
// The full path of the program a process runs; empty when it cannot be read.
QString executableOf(qint64 pid);
// The process that started this one; 0 when there is no such process.
qint64 parentOf(qint64 pid);
// The process group a process belongs to; 0 when there is no such process.
qint64 groupOf(qint64 pid);
// The processes this one started that still run (those of its first thread).
QList<qint64> childrenOf(qint64 pid);
// The current user's processes other than this one, within the scope.
QList<qint64> ownProcesses();
// The first process of the current user with exactly this name.
std::optional<qint64> findOwn(const QString &name);

} // namespace ProcessTable

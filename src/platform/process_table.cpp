/*
 * Answers questions about processes by reading Linux's /proc anew on each call. Nothing is cached,
 * so a process may have ended by the time its answer is used. A pid that cannot be read gives an
 * empty or zero result, not an error. Parent and group come from one stat line through
 * statField(), while findOwn() searches what ownProcesses() lists.
 */
#include "platform/process_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

QString ProcessTable::nameOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (pid <= 0 || !comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

QString ProcessTable::executableOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

namespace {

// A field of /proc/<pid>/stat counted from the state (0); 0 when unreadable.
qint64 statField(qint64 pid, int index)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ppid pgrp ...": the name may hold spaces and
    // parentheses, so the fields are counted from its last closing parenthesis.
    const QByteArray line = stat.readAll();
    // simplified() drops the space after the parenthesis, which would otherwise count as an empty
    // field 0: "42 (a b) S 7 42" gives S, 7, 42, so index 1 is the parent and 2 the group.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    return fields.size() > index ? fields[index].toLongLong() : 0;
}

} // namespace

qint64 ProcessTable::parentOf(qint64 pid)
{
    return statField(pid, 1);
}

qint64 ProcessTable::groupOf(qint64 pid)
{
    return statField(pid, 2);
}

QList<qint64> ProcessTable::childrenOf(qint64 pid)
{
    QList<qint64> out;
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (pid <= 0 || !children.open(QIODevice::ReadOnly))
        return out;
    // With no children the split still gives one empty word; it converts to 0 and is dropped
    // below.
    for (const QByteArray &word : children.readAll().simplified().split(' ')) {
        if (const qint64 child = word.toLongLong(); child > 0)
            out.append(child);
    }
    return out;
}

QList<qint64> ProcessTable::ownProcesses()
{
    const uint me = ::getuid();
    const qint64 self = ::getpid();
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // /proc also holds folders that are not processes; only wholly numeric names are pids.
        if (!number || pid == self)
            continue;
        if (QFileInfo(QStringLiteral("/proc/") + entry).ownerId() != me)
            continue;
        // When scope is set it narrows the list further, and so what findOwn() can find.
        if (scope && !scope(pid))
            continue;
        pids.append(pid);
    }
    return pids;
}

// Gives the first match in the listing's order. The name must equal comm exactly, which Linux cuts
// to 15 bytes, so a longer name finds nothing.
std::optional<qint64> ProcessTable::findOwn(const QString &name)
{
    for (const qint64 pid : ownProcesses())
        if (nameOf(pid) == name)
            return pid;
    return std::nullopt;
}

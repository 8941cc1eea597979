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

std::optional<qint64> ProcessTable::findOwn(const QString &name)
{
    const uint me = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        if (QFileInfo(QStringLiteral("/proc/") + entry).ownerId() != me)
            continue;
        if (nameOf(pid) == name)
            return pid;
    }
    return std::nullopt;
}

#pragma once

#include <QDebug>
#include <QString>

// One debug line per event: "[Tag] message". No levels, no log file.
inline void zlog(const char *tag, const QString &message)
{
    qDebug().noquote() << QLatin1Char('[') + QLatin1String(tag) + QLatin1String("] ") + message;
}

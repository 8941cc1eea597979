#pragma once

#include "utils/redaction.h"

#include <QDebug>
#include <QString>

// The one log sink. Every line passes the redaction filter first, so that no
// secret the app holds reaches the log, whoever writes the line.
inline void zlogLine(const QString &line)
{
    qDebug().noquote() << Redaction::apply(line);
}

// One debug line per event: "[Tag] message". No levels, no log file.
inline void zlog(const char *tag, const QString &message)
{
    zlogLine(QLatin1Char('[') + QLatin1String(tag) + QLatin1String("] ") + message);
}

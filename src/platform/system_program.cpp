/*
 * Decides whether a program path can be changed by root alone. The path as given and its resolved
 * form must both lie outside the user's home, and every component up to the root directory must
 * pass the owner and mode check.
 */
#include "platform/system_program.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool rootsAlone(const QString &path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (st.st_uid != 0)
        return false;
    // A link's own mode says nothing; what it points to is checked on its own.
    if (S_ISLNK(st.st_mode))
        return true;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool chainRootsAlone(const QString &absolute)
{
    // Parents count because whoever can write a directory can replace its entries. /usr/bin/x
    // checks itself, /usr/bin, /usr and /. The path must be absolute, or the walk never reaches
    // "/".
    QString path = QDir::cleanPath(absolute);
    for (;;) {
        if (!rootsAlone(path))
            return false;
        if (path == QLatin1String("/"))
            return true;
        path = QFileInfo(path).path();
    }
}

bool inHome(const QString &path)
{
    const QString home = QDir::homePath();
    // The added slash keeps /home/ab from matching home /home/a.
    return home != QLatin1String("/") && (path == home || path.startsWith(home + QLatin1Char('/')));
}

} // namespace

namespace SystemProgram {

bool ownedByRootAlone(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return false;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    for (const QString &p : {QDir::cleanPath(path), canonical}) {
        if (inHome(p) || (!home.isEmpty() && home != QLatin1String("/")
                          && (p == home || p.startsWith(home + QLatin1Char('/')))))
            return false;
        if (!chainRootsAlone(p))
            return false;
    }
    return true;
}

QString trusted(const QString &fixedPath)
{
    // Returns the path as given, not its resolved form; empty means refused.
    return QFileInfo(fixedPath).isExecutable() && ownedByRootAlone(fixedPath) ? fixedPath : QString();
}

} // namespace SystemProgram

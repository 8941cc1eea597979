/*
 * Answers whether a program file could be changed by the user and whether it did change since a
 * given moment, comparing status change times in milliseconds.
 */
#include "services/agent/tools/outside_program.h"

#include "platform/system_program.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

namespace {

// Drops the part below a millisecond: 10 s and 2,999,999 ns give 10002.
qint64 changedAtMs(const struct stat &st)
{
    return qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1'000'000;
}

} // namespace

namespace OutsideProgram {

QDateTime fileSystemNow()
{
    QTemporaryFile stamp;
    struct stat st{};
    // The new temporary file's own change time is the answer; the system clock is only the
    // fallback.
    if (stamp.open() && ::fstat(stamp.handle(), &st) == 0)
        return QDateTime::fromMSecsSinceEpoch(changedAtMs(st), Qt::UTC);
    return QDateTime::currentDateTimeUtc();
}

bool userCanReplace(const QString &path)
{
    return !SystemProgram::ownedByRootAlone(path);
}

bool changedSince(const QString &path, const QDateTime &since)
{
    const qint64 limit = since.toMSecsSinceEpoch();
    struct stat st{};
    // The name itself (a link planted over an old program counts) and what it leads to.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && changedAtMs(st) >= limit)
        return true;
    // Empty when the path leads to nothing, as with a dangling link; then only the link's own time
    // counts.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (!target.isEmpty() && ::stat(QFile::encodeName(target).constData(), &st) == 0 && changedAtMs(st) >= limit)
        return true;
    return false;
}

} // namespace OutsideProgram

#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "l10n/strings.h"

// Pieces the file tools share.
namespace FileToolSupport {

// "512B", "1.5KB", "1.0MB".
QString sizeText(qint64 bytes);

// A tool's name pattern as an expression: "." is a point, "*" any run of
// characters, the whole name must match, case is ignored; every other
// character keeps its meaning in an expression. Raises std::runtime_error
// for a pattern that makes no valid expression.
QRegularExpression namePattern(const QString &pattern);

// Local time, ISO-8601 with milliseconds and without a zone offset.
QString isoStamp(const QDateTime &when);
// Its first 16 characters: date, "T", hours and minutes.
QString shortStamp(const QDateTime &when);

// How long a folder walk may hold the UI thread before it lets the event
// loop run; tests and benchmarks may change it.
inline int walkSliceMs = 4;

// Hands the UI thread back during a long walk: due() turns true once the
// current slice is used up, and breathe() lets the event loop run and starts
// the next slice.
class WalkSlicer
{
public:
    WalkSlicer();
    bool due() const { return _slice.elapsed() >= walkSliceMs; }
    QCoro::Task<> breathe();

private:
    QElapsedTimer _slice;
};

// The refusal text when the path is, or reaches through `..` or a symlink, a
// protected place (relative paths count from the working folder, as the
// tools open them); empty when the tool may go on.
QString protectedRefusal(const QString &path, AppLocale locale);

// The path as the protection check saw it, every link resolved: the tools
// open this one, so that what was checked is what is touched.
QString resolvedPath(const QString &path);

// Leaves the protected places out of a folder walk. The walk does not follow
// links, so an entry lies where its path says, below the walk's resolved root.
class ProtectedSkip
{
public:
    explicit ProtectedSkip(const QString &walkRoot);
    bool skips(const QString &entryPath) const;

private:
    QString _given;
    QString _resolved;
    QStringList _roots;
};

} // namespace FileToolSupport

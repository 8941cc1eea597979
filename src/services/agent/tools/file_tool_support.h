#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>

#include <qcoro/qcorotask.h>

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

} // namespace FileToolSupport

/*
 * Helpers for the file tools: text forms for sizes and times, name patterns, pauses during long
 * walks, and the checks that keep tools out of protected places. Relative paths are resolved
 * against the current working folder throughout, so that check and access mean the same file.
 */
#include "services/agent/tools/file_tool_support.h"

#include "services/agent/tool_consent.h"
#include "utils/protected_paths.h"

#include <QDir>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace FileToolSupport {

QString sizeText(qint64 bytes)
{
    // 1023 gives "1023B", 1536 gives "1.5KB" and 1048576 gives "1.0MB"; larger sizes stay in MB.
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral("B");
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral("KB");
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral("MB");
}

QRegularExpression namePattern(const QString &pattern)
{
    QString expression = pattern;
    // Points must be escaped before stars are expanded, or the point in ".*" would be escaped too.
    // "report*.xlsx" becomes "report.*\.xlsx".
    expression.replace(QLatin1Char('.'), QStringLiteral("\\."));
    expression.replace(QLatin1Char('*'), QStringLiteral(".*"));
    // \A and \z: a name that ends in a line feed must not match "...$".
    QRegularExpression re(QRegularExpression::anchoredPattern(expression), QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid())
        throw std::runtime_error(QStringLiteral("invalid pattern \"%1\": %2").arg(pattern, re.errorString()).toStdString());
    return re;
}

QString isoStamp(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString shortStamp(const QDateTime &when)
{
    return isoStamp(when).left(16);
}

WalkSlicer::WalkSlicer()
{
    _slice.start();
}

QCoro::Task<> WalkSlicer::breathe()
{
    // A zero wait still goes through the event loop, which handles pending events before the walk
    // resumes. The slice restarts afterwards, so that time is not charged to it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    _slice.restart();
}

QString protectedRefusal(const QString &path, AppLocale locale)
{
    if (ProtectedPaths::isProtected(path, QDir::currentPath()))
        return ToolConsent::refusalText(path, locale);
    return {};
}

QString resolvedPath(const QString &path)
{
    return ProtectedPaths::resolve(path, QDir::currentPath());
}

ProtectedSkip::ProtectedSkip(const QString &walkRoot)
    : _given(QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(walkRoot)))
    , _resolved(resolvedPath(walkRoot))
    , _roots(ProtectedPaths::roots())
{
}

bool ProtectedSkip::skips(const QString &entryPath) const
{
    QString path = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(entryPath));
    // Moves the entry from the root as given to the resolved root: with /tmp/link leading to
    // /data/docs, /tmp/link/a is compared as /data/docs/a.
    if (path.startsWith(_given))
        path = _resolved + path.mid(_given.size());
    for (const QString &root : _roots) {
        // The added slash keeps a root /data/keys from covering /data/keys2.
        if (path == root || path.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace FileToolSupport

#include "services/agent/tools/file_tool_support.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace FileToolSupport {

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral("B");
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral("KB");
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral("MB");
}

QRegularExpression namePattern(const QString &pattern)
{
    QString expression = pattern;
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
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    _slice.restart();
}

} // namespace FileToolSupport

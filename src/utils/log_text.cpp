/*
 * Shortens text for the log in a fixed order: encoded runs are replaced first and the length is
 * cut last, so a long run cannot use up the limit.
 */
#include "utils/log_text.h"

#include <QRegularExpression>

namespace LogText {

QString summary(const QString &text, int maxChars)
{
    // Long enough that no word, path or hash of ordinary output matches.
    static const QRegularExpression base64Run(QStringLiteral("(data:[a-zA-Z/+.-]*;base64,)?[A-Za-z0-9+/_-]{120,}={0,2}"));
    QString out;
    qsizetype last = 0;
    auto it = base64Run.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QStringLiteral("[") + QString::number(m.capturedLength()) + QStringLiteral(" chars of encoded data]");
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    out = out.trimmed();
    // The pair goes first, or one CRLF would give two marks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" ⏎ "));
    out.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
    out.replace(QLatin1Char('\r'), QStringLiteral(" ⏎ "));
    if (out.size() > maxChars) {
        qsizetype n = maxChars;
        // A cut between the halves of a surrogate pair moves back one unit; maxChars must be at
        // least 1.
        if (out.at(n - 1).isHighSurrogate())
            --n;
        // The count is that of the text as passed in, and this note comes on top of maxChars.
        out = out.left(n) + QStringLiteral("… (") + QString::number(text.size()) + QStringLiteral(" chars)");
    }
    return out;
}

QString address(const QString &url)
{
    if (!url.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive))
        return summary(url);
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    // Without a comma, the kind is just "data:".
    const QString kind = comma > 0 ? url.left(comma) : QStringLiteral("data:");
    return kind.left(60) + QStringLiteral(",[") + QString::number(url.size()) + QStringLiteral(" chars]");
}

} // namespace LogText

/*
 * Converts between an artifact token and its one-line chat form, with a pattern anchored at both
 * ends so that other text around the brackets makes the parse fail.
 */
#include "services/chat/artifact_line.h"

#include <QRegularExpression>

namespace ArtifactLine {

std::optional<ArtifactToken> parse(const QString &text)
{
    // Explicit classes: the name may hold anything but "]", line breaks included.
    static const QRegularExpression pattern(
        QStringLiteral("^\\[artifact:([a-zA-Z0-9_-]+):([A-Za-z0-9_-]+)(?:\\|([^\\]]+))?\\]$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // Without a "|name" part the third group captures nothing and fileName is empty.
    return ArtifactToken{m.captured(1), m.captured(2), m.captured(3).trimmed()};
}

QString format(const QString &kind, const QString &id, const QString &fileName)
{
    return QStringLiteral("[artifact:") + kind + QLatin1Char(':') + id + QLatin1Char('|') + fileName
        + QLatin1Char(']');
}

} // namespace ArtifactLine

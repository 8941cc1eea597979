#include "theme/workspace_colors.h"

#include "l10n/strings.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace WorkspaceColors {

namespace {

// Whole text, case-sensitive: "Page", blanks, ASCII digits. The blanks are
// every white space a web text field can hold (full-width and no-break
// spaces included), the digits only 0-9, so full-width digits stay a name.
const QRegularExpression &pageNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\APage[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
        "\\x{3000}\\x{FEFF}]+([0-9]+)\\z"));
    return pattern;
}

// The name the app gives a page it adds ("Project 2"), in the same shape.
const QRegularExpression &projectNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\AProject ([0-9]+)\\z"));
    return pattern;
}

// The end of the first grapheme cluster of text (0 for an empty text).
qsizetype firstGraphemeEnd(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? end : text.size();
}

} // namespace

const QList<QColor> &palette()
{
    static const QList<QColor> colors{
        QColor(0x25, 0x63, 0xEB), QColor(0x8B, 0x5C, 0xF6), QColor(0x10, 0xB9, 0x81), QColor(0xF5, 0x9E, 0x0B),
        QColor(0xEF, 0x44, 0x44), QColor(0x06, 0xB6, 0xD4), QColor(0xEC, 0x48, 0x99), QColor(0x63, 0x66, 0xF1),
    };
    return colors;
}

QString displayName(const QString &pageTitle, const S &s)
{
    const QString title = pageTitle.trimmed();
    if (title.isEmpty())
        return s.tx("WorkspaceColors", "Untitled");
    const QRegularExpressionMatch m = pageNamePattern().match(title);
    if (m.hasMatch())
        return s.tx("WorkspaceColors", "Project %1").arg(m.captured(1));
    // The app's own name for a page it added reads in the user's language.
    if (const QRegularExpressionMatch own = projectNamePattern().match(title); own.hasMatch())
        return s.tx("WorkspaceColors", "Project %1").arg(own.captured(1));
    return title;
}

QString tabTitle(const QString &title, const S &s)
{
    if (const QRegularExpressionMatch m = pageNamePattern().match(title); m.hasMatch())
        return s.tx("WorkspaceColors", "Page %1").arg(m.captured(1));
    if (const QRegularExpressionMatch m = projectNamePattern().match(title); m.hasMatch())
        return s.tx("WorkspaceColors", "Project %1").arg(m.captured(1));
    return title;
}

QColor accentFor(const std::optional<quint32> &ownColor, int index)
{
    if (ownColor)
        return QColor::fromRgba(*ownColor);
    const int i = index < 0 ? 0 : index;
    return palette().at(i % palette().size());
}

QString initialOf(const QString &text)
{
    return text.left(firstGraphemeEnd(text)).toUpper();
}

QString cutLabel(const QString &text, int maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(maxUnits);
    qsizetype cut = maxUnits;
    if (!finder.isAtBoundary())
        cut = finder.toPreviousBoundary();
    if (cut <= 0)
        cut = firstGraphemeEnd(text);
    return text.left(cut) + QStringLiteral("…");
}

} // namespace WorkspaceColors

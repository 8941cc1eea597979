#pragma once

#include "utils/text_cut.h"

#include <QLatin1Char>
#include <QSet>
#include <QString>

// Small readings of memo text that the memo's parts share.
namespace MemoText {

inline int lineCount(const QString &text)
{
    return int(text.count(QLatin1Char('\n'))) + 1;
}

inline bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// The form a task's text is remembered and matched in: case and runs of
// white space do not count.
inline QString normalized(const QString &text)
{
    return text.simplified().toLower();
}

// Equal, or one contains the other; an empty text matches nothing.
inline bool textsMatch(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || a.contains(b) || b.contains(a);
}

// A task's text as the log shows it: quoted, cut at 50 characters.
inline QString quoted50(const QString &text)
{
    return QLatin1Char('"') + leftWhole(text, 50) + QLatin1Char('"');
}

// The distinct words of two characters or more of a normalised text.
inline QSet<QString> wordsOf(const QString &normalized)
{
    QSet<QString> words;
    for (const QString &w : normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (w.size() >= 2)
            words.insert(w);
    }
    return words;
}

} // namespace MemoText

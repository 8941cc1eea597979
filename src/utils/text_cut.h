#pragma once

#include <QString>

// Text lengths and cuts count UTF-16 units; a cut must never leave half of a
// surrogate pair, so the pair at the cut is left out whole.
inline QString leftWhole(const QString &text, qsizetype n)
{
    if (text.size() <= n)
        return text;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

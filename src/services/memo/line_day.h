#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What the memo parser's rules read of the day a memo line names, so that a
// reading made elsewhere (the AI analysis') is held to the same standard.
// Defined with the parser.
struct LineDay
{
    // The line names a day the rules cannot place ("20일", "Dec 22",
    // "다음달 수요일") or one that does not exist: a clock time in it has no
    // day of its own.
    bool unplaced = false;
    // When it names a date that does not exist ("2월 30일"), the question
    // back to the user, in the line's language, as the parser asks it.
    std::optional<QString> impossibleDateHint;
};

LineDay readLineDay(const QString &line, const QDateTime &now);

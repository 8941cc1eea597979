#pragma once

#include <QDate>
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
    // The deadline the rules read in the line.
    std::optional<QDate> deadline;
    // The day the line's clock time belongs to ("12/20 발표, 12/18 15:00
    // 리허설": the 18th; "D-3 오후 2시": three days on), when it has one.
    std::optional<QDate> clockDay;
    // The line has a clock time that belongs to no day for certain: two days
    // it cannot be paired with, or a week without a day ("다음 주 오후 2시").
    bool clockBarred = false;
    // The clock time is in the small hours after the night of its day ("밤 1시").
    bool nightAfter = false;
};

LineDay readLineDay(const QString &line, const QDateTime &now);

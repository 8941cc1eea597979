#pragma once

#include <QStringView>
#include <QString>
#include <QDate>
#include <QDateTime>
#include <QHash>

#include <optional>

// Clock reading: clock times, number words read as digits, 자정 and 정오,
// minutes after and before, durations from now, and local times for one parse.
namespace MemoParser {

// Counts written in words, as the digit rules read them.
struct CountsAsDigits
{
    // The text with its counts as digits; none when it holds no such count.
    std::optional<QString> text;
    // A number in words beside an hour or in a date could not be read
    // ("삼월 오십일"): the line's time is not known whole.
    bool unread = false;
};

// "한 시간 후" is "1시간 후", "오전 세시" "오전 3시", "2시간 반 뒤" "2시간 30분
// 뒤", "반 시간" "30분", "아홉시 삼십분" "9시 30분", "십분 뒤" "10분 뒤",
// "삼월 오일" "3월 5일", "in an hour" "in 1 hour", "half an hour" "30
// minutes", "a couple of hours" "2 hours".
CountsAsDigits withCountsAsDigits(QStringView text);

// Local wall-clock times for one parse. Turning a local date and time into
// an instant asks the C library, which re-reads the time-zone file on every
// call; a memo names few distinct days and hours, so each is asked once.
class LocalTimes
{
public:
    explicit LocalTimes(const QDateTime &now)
        : _now(now)
    {
    }

    const QDateTime &now() const { return _now; }

    // A real duration after now ("30분 후"), not a wall-clock step.
    QDateTime later(qint64 seconds)
    {
        const auto found = _later.constFind(seconds);
        if (found != _later.cend())
            return *found;
        const QDateTime result = _now.addSecs(seconds);
        _later.insert(seconds, result);
        return result;
    }

    QDateTime midnight(QDate date) { return at(date, 0, 0); }

    // A time skipped by a clock change falls to the same distance past midnight.
    QDateTime at(QDate date, int hour, int minute)
    {
        const qint64 key = date.toJulianDay() * 1440 + hour * 60 + minute;
        const auto found = _cache.constFind(key);
        if (found != _cache.cend())
            return *found;
        QDateTime result = hour == 0 && minute == 0 ? date.startOfDay() : QDateTime(date, QTime(hour, minute));
        if (!result.isValid())
            result = date.startOfDay().addSecs(hour * 3600 + minute * 60);
        _cache.insert(key, result);
        return result;
    }

private:
    QDateTime _now;
    QHash<qint64, QDateTime> _cache;
    QHash<qint64, QDateTime> _later;
};

// A clock time as the line writes it. An hour without 오전/오후 or am/pm
// ("3시", "at 3") is read as the daytime hour first (1 to 6 in the
// afternoon, 7 to 11 in the morning) and the other half of the day second.
struct ClockTime
{
    int hour = 0;
    int minute = 0;
    std::optional<int> otherHour;
    // "밤 1시": the small hours after the night of the day named.
    bool nightAfter = false;
    // Where the time is written.
    qsizetype start = 0;
};

// The first clock time of a text, 자정 and 정오 included; lists as above.
std::optional<ClockTime> readClockTime(QStringView view, quint32 lists);

// "30분 후", "1시간 30분 뒤", "2h later", "in 2 hours": a duration from now.
// lists: the keyword lists of the line the view lies in.
std::optional<QDateTime> relativeTime(QStringView view, quint32 lists, LocalTimes &times);

} // namespace MemoParser

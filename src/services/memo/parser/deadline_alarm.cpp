#include "services/memo/parser/deadline_alarm.h"

#include "l10n/strings.h"
#include "models/text_space.h"
#include "services/memo/parser/clock_reading.h"
#include "services/memo/parser/day_reading.h"
#include "services/memo/parser/keyword_matcher.h"
#include "services/memo/parser/line_shapes.h"
#include "services/memo/parser/pattern_matcher.h"

#include <QStringView>
#include <QString>
#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <vector>
#include <optional>
#include <utility>

namespace MemoParser {

bool namesUnplacedDay(QStringView text)
{
    static constexpr SyllableSet syllables(u"일주달월년해말초순피날제께레째루틀흘새름");
    return holdsLetterOrAnyOf(text, syllables) && firstMatch(Pattern::unplacedDay, text).hasMatch();
}

namespace {

// Whether the text may hold a count of days from now: every Korean form has
// a syllable of its unit and one of the word after it ("내" not as in
// "내일"), and every English one a word of the day-unit list.
bool mayCountDays(QStringView text, quint32 lists)
{
    if (lists & kDayUnit)
        return true;
    bool unit = false;
    bool after = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && !(unit && after); ++i) {
        switch (text[i].unicode()) {
        case u'일': case u'주': case u'달': case u'월': case u'년': case u'해': case u'루': case u'틀': case u'흘':
        case u'새': case u'레': case u'름':
            unit = true;
            break;
        case u'후': case u'뒤': case u'만': case u'안': case u'전': case u'째': case u'있': case u'지':
            after = true;
            break;
        case u'내':
            after = after || i + 1 == n || text[i + 1] != u'일';
            break;
        default:
            break;
        }
    }
    return unit && after;
}

// Whether a count of days from now ("이틀 뒤", "3일 후", "a week from now")
// stands in the clause of the text between from and to.
bool countsDaysIn(QStringView text, qsizetype from, qsizetype to)
{
    for (PatternMatch m = firstMatch(Pattern::dayCount, text); m.hasMatch(); m = nextMatch(Pattern::dayCount, text, m)) {
        if (m.capturedStart(0) >= to)
            return false;
        if (m.capturedEnd(0) > from)
            return true;
    }
    return false;
}

// The days a text names, in the order the rules read them: each one read
// again with the ones before it blotted out. Only lines with a clock time
// and more than one day word come this far.
std::vector<DayReading> writtenDays(QStringView text, bool hasDigit, quint32 lists, QDate today)
{
    std::vector<DayReading> days;
    QString blotted = text.toString();
    for (int i = 0; i < 6; ++i) {
        const CheckedSubject checked(blotted);
        const DayReading day = readDayIn(blotted, hasDigit, lists, today);
        if (!day.date || day.start < 0 || day.end <= day.start)
            break;
        days.push_back(day);
        for (qsizetype k = day.start; k < day.end; ++k)
            blotted[k] = QChar(0xFFFC);
    }
    return days;
}

bool isClauseEnd(char16_t c)
{
    return c == u',' || c == u';' || c == u'，' || c == u'；' || c == u'、' || c == u'|';
}

// Where the clause around a place of the text starts and ends.
std::pair<qsizetype, qsizetype> clauseAround(QStringView text, qsizetype at)
{
    qsizetype start = at;
    while (start > 0 && !isClauseEnd(text[start - 1].unicode()))
        --start;
    qsizetype end = at;
    while (end < text.size() && !isClauseEnd(text[end].unicode()))
        ++end;
    return {start, end};
}

// Whether two days of the text, the first from its start to its end and
// the second from next on, make a range: "A부터 B", "A~B", "A-B", "from A to
// B", "A through B", "A until B".
bool joinsRange(QStringView text, qsizetype start, qsizetype end, qsizetype next)
{
    const QStringView word = TextSpace::trimmedView(text.sliced(end, next - end));
    if (word.size() == 1)
        return QStringView(u"~∼～〜-–—").contains(word[0]);
    if (word == u"부터")
        return true;
    static constexpr QStringView english[] = {u"till", u"until", u"through", u"thru"};
    for (const QStringView e : english) {
        if (word.compare(e, Qt::CaseInsensitive) == 0)
            return true;
    }
    // "to" only after "from": "move it 12/18 to 12/20" is no range.
    if (word.compare(u"to", Qt::CaseInsensitive) != 0)
        return false;
    const QStringView before = TextSpace::trimmedView(text.first(start));
    return before.size() >= 4 && before.last(4).compare(u"from", Qt::CaseInsensitive) == 0
           && (before.size() == 4 || !isAsciiLetter(before[before.size() - 5].unicode()));
}

// Whether the line moves something from one day to another ("12/18에서
// 12/20으로 변경", "reschedule from Monday to Friday"): its time then belongs
// to the day it moves to, not to a range's start.
bool movesDay(QStringView text)
{
    for (const QStringView word : {u"변경", u"바꿔", u"바꾸", u"바뀜", u"옮겨", u"옮기", u"미뤄", u"미루", u"연기", u"앞당"}) {
        if (text.contains(word))
            return true;
    }
    for (const QStringView word : {u"move", u"resched", u"postpone", u"push", u"change", u"shift"}) {
        if (indexOfAsciiWord(text, word) >= 0)
            return true;
    }
    return false;
}

// A clock time belongs to the day written nearest before it in its clause,
// or right after it when none is written before: "12/20 발표, 12/18 15:00
// 리허설" rehearses on the 18th. A line of two days whose time pairs with
// neither has no clock alarm; "다음 주" alone names no day for one; "D-3"
// names the day three days on.
ClockDay placeClock(QStringView text, const DayReading &day, const ClockTime &clock, bool hasDigit,
                    quint32 lists, QDate today)
{
    if (day.unreadable || day.weekOnly)
        return {std::nullopt, true};
    if (!day.date) {
        if (hasDigit && hasDayCount(text)) {
            const PatternMatch m = firstMatch(Pattern::dDayCount, text);
            if (m.hasMatch())
                return {today.addDays(toNumber(m.capturedView(1)).value_or(0)), false};
        }
        return {};
    }
    // A line with one kind of day word and no written date ("내일 10:30 am")
    // names one day; weekdays are one kind of many days.
    const quint32 dayLists = lists & (kToday | kTomorrow | kDayAfterTomorrow | kWeekday | kThisWeek | kNextWeek);
    const bool oneDayWord = (dayLists & (dayLists - 1)) == 0 && !(dayLists & kWeekday);
    if (oneDayWord && !(hasDigit && containsAnyOf(text, u"/.-년월")))
        return {day.date, false};
    const qsizetype corrected = correctionStart(text, lists);
    const qsizetype offset = corrected >= 0 && day.start >= corrected ? corrected : 0;
    std::vector<DayReading> days = writtenDays(text.sliced(offset), hasDigit, lists, today);
    const bool oneDay = std::all_of(days.begin(), days.end(), [&day](const DayReading &d) { return d.date == day.date; });
    if (oneDay)
        return {day.date, false};
    const auto [clauseStart, clauseEnd] = clauseAround(text, clock.start);
    const DayReading *before = nullptr;
    const DayReading *after = nullptr;
    for (DayReading &d : days) {
        d.start += offset;
        d.end += offset;
        if (d.end <= clock.start && d.start >= clauseStart && (!before || d.end > before->end))
            before = &d;
        if (d.start > clock.start && d.end <= clauseEnd && (!after || d.start < after->start))
            after = &d;
    }
    const DayReading *paired = before ? before : after;
    if (!paired)
        return {std::nullopt, true};
    // "12/18부터 12/20까지 오전 9시", "from Monday to Friday 9am": the time
    // belongs to the start of the range.
    for (bool moved = !movesDay(text); moved;) {
        moved = false;
        for (const DayReading &d : days) {
            if (d.end <= paired->start && joinsRange(text, d.start, d.end, paired->start)) {
                paired = &d;
                moved = true;
                break;
            }
        }
    }
    return {paired->date, false};
}

} // namespace

AlarmReading readAlarm(QStringView text, const DayReading &day, bool hasDigit, quint32 lists, QDate today,
                       LocalTimes *times)
{
    AlarmReading out;
    // Asked only of a line with a time: the search for such words is long.
    const auto unplaced = [&] {
        return day.unreadable || (!day.date && namesUnplacedDay(text));
    };
    // "A 말고 B": B's time, when it has one, stands over A's.
    const qsizetype corrected = correctionStart(text, lists);
    if (times) {
        if (corrected >= 0)
            out.relative = relativeTime(text.sliced(corrected), lists, *times);
        if (!out.relative)
            out.relative = relativeTime(text, lists, *times);
        if (out.relative) {
            // "20일 회의 10분 뒤 알림": a reminder asked for is from now.
            out.unplaced = !(lists & kReminder) && unplaced();
            return out;
        }
    }
    if (corrected >= 0) {
        out.clock = readClockTime(text.sliced(corrected), lists);
        if (out.clock)
            out.clock->start += corrected;
    }
    if (!out.clock)
        out.clock = readClockTime(text, lists);
    if (out.clock) {
        out.unplaced = unplaced();
        if (!out.unplaced)
            out.day = placeClock(text, day, *out.clock, hasDigit, lists, today);
        // A number in words left unread may be part of the time or its day.
        if (lists & kUnreadNumber)
            out.day = {std::nullopt, true};
        // A count of days in the time's clause moves it to a day the rules do
        // not place ("내일 회의, 이틀 뒤 오후 3시 발표"). Without a day read,
        // such a count already left the line unplaced.
        if (!out.unplaced && !out.day.barred && day.date && mayCountDays(text, lists)) {
            const auto [clauseStart, clauseEnd] = clauseAround(text, out.clock->start);
            if (countsDaysIn(text, clauseStart, clauseEnd))
                out.day = {std::nullopt, true};
        }
    }
    return out;
}

std::optional<QDateTime> alarmTime(QStringView text, const DayReading &day, bool hasDigit, quint32 lists,
                                   LocalTimes &times)
{
    const QDateTime &now = times.now();
    const AlarmReading reading = readAlarm(text, day, hasDigit, lists, now.date(), &times);
    if (reading.relative)
        return reading.unplaced ? std::nullopt : reading.relative;
    const std::optional<ClockTime> &clock = reading.clock;
    if (!clock || reading.unplaced || reading.day.barred)
        return std::nullopt;
    const std::optional<QDate> named =
        reading.day.date ? std::optional<QDate>(clock->nightAfter ? reading.day.date->addDays(1) : *reading.day.date)
                         : std::nullopt;
    const QDate base = named.value_or(now.date());
    std::optional<QDateTime> alarm;
    const QDateTime first = times.at(base, clock->hour, clock->minute);
    if (first >= now) {
        alarm = first;
    } else if (clock->otherHour && *clock->otherHour > clock->hour
               && times.at(base, *clock->otherHour, clock->minute) >= now) {
        alarm = times.at(base, *clock->otherHour, clock->minute);
    } else if (!named) {
        alarm = times.at(base.addDays(1), clock->hour, clock->minute);
    }
    if (alarm && named && alarm->date() != *named)
        return std::nullopt;
    return alarm;
}

QString impossibleDateHint(QStringView line, const QString &written)
{
    const bool korean = std::any_of(line.begin(), line.end(), [](QChar c) { return isHangulSyllable(c.unicode()); });
    return S::of(korean).tx("AiParserService", "There is no such date as %1. Which day is meant?").arg(written);
}

} // namespace MemoParser

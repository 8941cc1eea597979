/*
 * Runs lines of memo text through AiParserService and compares the resulting tasks with what a
 * person would mean by them. Most tests are a table plus a checker: the table gives a line,
 * sometimes with the time it is read at, and the checker fixes the shared Clock, parses the line
 * into one task and compares its fields. The two large tables of readings are used twice, row by
 * row for exact results and once more in a loop that checks which day an alarm may fall on.
 * Further tests cover skipped lines, ids, sorting, very long or malformed text and daylight-saving
 * changes. The Clock source and the time zone are process-wide state, so the setup and cleanup
 * slots must put them in place and take them back around the tests.
 */
#include "services/memo/ai_parser_service.h"
#include "services/memo/line_day.h"
#include "test_helpers.h"
#include "utils/clock.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <ctime>

// Failure messages name the enum values.
char *toString(TaskPriority priority)
{
    // QTest frees the returned text with delete[], so it has to be a heap copy from qstrdup. The
    // buffer behind qPrintable dies at the end of this statement and could not be returned itself.
    return qstrdup(qPrintable(printedName(priority)));
}

// The same ownership rule applies as for the priority overload: the caller gets a fresh buffer and
// frees it.
char *toString(TaskCategory category)
{
    return qstrdup(qPrintable(printedName(category)));
}

namespace {

// Friday 13 December 2024, 09:00 local time.
const QDateTime kFriday(QDate(2024, 12, 13), QTime(9, 0));

// Replaces the process-wide time source, so the effect lasts past the calling test until the
// cleanup slot or another call replaces it. A test that needs several moments calls it again
// before each parse.
void fixClock(const QDateTime &now)
{
    // The lambda holds its own copy of the time. A reference would dangle, because callers pass
    // temporaries such as the result of at() and the source is asked long after this function has
    // returned.
    Clock::setSource([now] { return now; });
}

// Builds a wall-clock time in whatever zone is in force when it is called. The daylight-saving
// test depends on this: after it switches the zone, the same numbers mean New York time.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// The one task a single line gives.
TaskItem only(const QString &line)
{
    // Stops the whole run when the line gives no task or several. The QtTest check macros leave
    // the calling function with a plain return, so they cannot be used in a helper that returns a
    // value. Lines that are expected to give nothing must therefore call parseNotes directly.
    const QList<TaskItem> tasks = AiParserService().parseNotes(line);
    if (tasks.size() != 1)
        qFatal("expected one task for %s, got %d", qPrintable(line), int(tasks.size()));
    // Returned by value, so the caller's copy outlives the local list.
    return tasks.first();
}

} // namespace

namespace {

// One line as a user writes it, with the clock it is read at and what it must
// give. Every row is also checked for the rule that holds for all lines: an
// alarm never falls on another day than the deadline, nor before now.
// What kind of alarm a row expects: a clock time on the day the line names,
// a duration from now (rings whatever day the line names), or the small
// hours of the night after the named day ("내일 밤 1시").
enum class Kind { clock, relative, night };

// Rows are filled by position, so the order of the fields is part of the tables below. The last
// two fields have defaults and can be left out, but a row that sets clockDay must also write its
// kind. Only noAlarmOffItsDay reads kind and clockDay; the row-by-row tests compare the deadline
// and the alarm alone.
struct Reading
{
    // Serves both as the row name of the data-driven tests and as the failure message in
    // noAlarmOffItsDay, so it should stay unique across the two tables.
    const char *name;
    QDateTime now;
    QString line;
    QDate deadline;  // invalid: none
    QDateTime alarm; // invalid: none
    // The kind picks which bound noAlarmOffItsDay applies to the alarm. For example, a line due
    // Friday that also asks for a reminder in an hour rings today, which would break the rule for
    // clock times but is right for a relative one.
    Kind kind = Kind::clock;
    // The day a clock alarm belongs to when it is not the deadline's: a line
    // of two days, or a D-day count.
    QDate clockDay = {};
};

// Deadline and alarm are stated separately because one line can give either, both or neither.
// "12/20 발표, 12/18 15:00 리허설" is due on the 20th, the first date read, yet rings on the 18th at
// 15:00, the day its clock time stands beside. A new row whose alarm lies on another day than its
// deadline needs clockDay, or the relative or night kind, or noAlarmOffItsDay fails on it.
QList<Reading> readings()
{
    // At 09:00 on this day afternoon hours still lie ahead, while a morning hour such as 08:00 has
    // passed. "오늘 오전"-like lines and lines without a day can so be told apart: a passed hour gives
    // no alarm on a named day and rolls to the 14th on a line without one.
    const QDateTime fri = kFriday;            // Friday 13 December 2024, 09:00
    // Two days before the Friday, so that "금요일" lies ahead on the 13th. Read on the Friday itself,
    // the same weekday means that very day.
    const QDateTime wed = at(2024, 12, 11, 9); // Wednesday
    // One hour later than the usual Friday, for lines with a bare hour: 3 has passed at 10:00, so
    // "오늘 3시" becomes 15:00 on the same day.
    const QDateTime fri10 = at(2024, 12, 13, 10);
    // Late enough that 14:00 has passed. "오후 2시 치과" then rolls to 14:00 on the 14th, but "오늘 오후 2시
    // 치과" names its day and gets no alarm at all.
    const QDateTime fri16 = at(2024, 12, 13, 16);
    // Seen from this Tuesday, "금요일" is the 18th of the same week and "월요일" is the 21st of the
    // next. A line that names Monday first and Friday second therefore has its later date first,
    // which shows that the deadline follows the order of the text and not of the calendar.
    const QDateTime tue = at(2026, 12, 15, 10);  // Tuesday
    // The same day six hours on. The unplaced midnight line is read at both hours to show that its
    // missing alarm does not depend on the time of day.
    const QDateTime tue16 = at(2026, 12, 15, 16);
    // The last day of its week. "이번 주말" then means this Sunday, the 20th, since the Saturday it
    // would give on a weekday is already over.
    const QDateTime sun = at(2026, 12, 20, 10);
    // A default-constructed QDate is invalid and equals the date of an empty QDateTime, which is
    // how an absent deadline reaches the comparison in lineReadings.
    const QDate none;
    // Invalid as well, and equal to the QDateTime() that the checkers put in place of an absent
    // alarm.
    const QDateTime noAlarm;
    // Read on Friday the 13th, a week without a weekday counts whole weeks: "다음주" gives the 20th
    // and "다다음주" the 27th, while "이번주" gives the Sunday that ends the week, the 15th. With a
    // weekday the week is a Monday-to-Sunday one, so "다음주 월요일" is the 16th, only three days off. A
    // month and day without a year takes the next year that has it, so "2월 29일" lands in 2028. A
    // written year is kept even when it has passed.
    return {
        // The time belongs to the day the line names.
        {"tomorrow afternoon", fri, "내일 오후 3시 팀 회의", QDate(2024, 12, 14), at(2024, 12, 14, 15)},
        {"date then clock", fri, "치과 예약 12/20 15:00", QDate(2024, 12, 20), at(2024, 12, 20, 15)},
        {"next week monday morning", fri, "다음주 월요일 오전 9시", QDate(2024, 12, 16), at(2024, 12, 16, 9)},
        {"full date and clock", fri, "2026-10-01 19:30 저녁 약속", QDate(2026, 10, 1), at(2026, 10, 1, 19, 30)},
        {"today bare hour is afternoon", fri10, "오늘 3시 회의", QDate(2024, 12, 13), at(2024, 12, 13, 15)},
        {"tomorrow bare hour", fri, "내일 3시 회의", QDate(2024, 12, 14), at(2024, 12, 14, 15)},
        {"tomorrow bare morning hour", fri, "내일 7시 기상", QDate(2024, 12, 14), at(2024, 12, 14, 7)},
        {"korean month day and morning", fri, "12월 20일 오전 10시 병원", QDate(2024, 12, 20), at(2024, 12, 20, 10)},
        {"korean date with evening half", fri, "12월 24일 저녁 7시 반 파티", QDate(2024, 12, 24), at(2024, 12, 24, 19, 30)},
        {"dotted full date and afternoon", fri, "2024.12.25 파티 오후 6시", QDate(2024, 12, 25), at(2024, 12, 25, 18)},
        {"date with weekday mark", fri, "12/20(금) 15:00 송년회", QDate(2024, 12, 20), at(2024, 12, 20, 15)},
        {"until tomorrow at six", fri, "내일까지 오후 6시 제출", QDate(2024, 12, 14), at(2024, 12, 14, 18)},
        {"tomorrow morning minutes", fri, "내일 오전 9시 30분 수업", QDate(2024, 12, 14), at(2024, 12, 14, 9, 30)},
        {"tomorrow dawn", fri, "내일 새벽 5시 출발", QDate(2024, 12, 14), at(2024, 12, 14, 5)},
        {"day after tomorrow", fri, "모레 오후 2시 면접", QDate(2024, 12, 15), at(2024, 12, 15, 14)},
        {"english tomorrow 3pm", fri, "Tomorrow 3pm meeting with Jin", QDate(2024, 12, 14), at(2024, 12, 14, 15)},
        {"english tomorrow clock", fri, "tomorrow at 9:30 am gym", QDate(2024, 12, 14), at(2024, 12, 14, 9, 30)},
        {"english today 5pm", fri, "today 5pm report", QDate(2024, 12, 13), at(2024, 12, 13, 17)},
        {"english next monday at 3", fri, "next monday at 3 review", QDate(2024, 12, 16), at(2024, 12, 16, 15)},
        {"english this friday", wed, "this friday 2pm demo", QDate(2024, 12, 13), at(2024, 12, 13, 14)},
        {"english weekday is today", fri, "friday 10am standup", QDate(2024, 12, 13), at(2024, 12, 13, 10)},
        {"english saturday clock", fri, "Saturday brunch 11:30", QDate(2024, 12, 14), at(2024, 12, 14, 11, 30)},
        {"english sunday 7pm", fri, "sunday 7pm dinner", QDate(2024, 12, 15), at(2024, 12, 15, 19)},
        {"english date with year", fri, "12/25/2025 party", QDate(2025, 12, 25), noAlarm},
        // A named day whose time has passed gives no alarm; only a line
        // without a day rolls to tomorrow.
        {"today past afternoon", fri16, "오늘 오후 2시 치과", QDate(2024, 12, 13), noAlarm},
        {"no day past afternoon rolls", fri16, "오후 2시 치과", none, at(2024, 12, 14, 14)},
        {"english today past morning", fri, "today 8am report", QDate(2024, 12, 13), noAlarm},
        {"past date and clock", fri, "2024-03-05 15:00 보고", QDate(2024, 3, 5), noAlarm},
        {"no day dawn rolls", fri, "새벽 5시 출발", none, at(2024, 12, 14, 5)},
        // Weekdays, Korean and English.
        {"this week friday on friday", fri, "이번주 금요일 보고", QDate(2024, 12, 13), noAlarm},
        {"this week friday on wednesday", wed, "이번주 금요일 보고", QDate(2024, 12, 13), noAlarm},
        {"next week monday", fri, "다음주 월요일 미팅", QDate(2024, 12, 16), noAlarm},
        {"next week wednesday evening", fri, "다음 주 수요일 저녁 7시 반 회식", QDate(2024, 12, 18), at(2024, 12, 18, 19, 30)},
        {"week after next", fri, "다다음주 회의", QDate(2024, 12, 27), noAlarm},
        {"week after next tuesday", fri, "다다음주 화요일 발표", QDate(2024, 12, 24), noAlarm},
        {"bare weekday", wed, "금요일 3시 미팅", QDate(2024, 12, 13), at(2024, 12, 13, 15)},
        {"monday from friday", fri, "월요일 9시 회의", QDate(2024, 12, 16), at(2024, 12, 16, 9)},
        {"until tuesday", fri, "화요일까지 과제 제출", QDate(2024, 12, 17), noAlarm},
        {"next week alone", fri, "다음주 회의", QDate(2024, 12, 20), noAlarm},
        {"this week alone", fri, "이번주 회의", QDate(2024, 12, 15), noAlarm},
        {"english next week", fri, "next week review", QDate(2024, 12, 20), noAlarm},
        {"plural weekday is no day", fri, "Mondays are hard", none, noAlarm},
        // Day words are words.
        {"naeil-more is two days", fri, "내일모레 마감", QDate(2024, 12, 15), noAlarm},
        {"my schedule is no tomorrow", fri, "내일정 확인해줘", none, noAlarm},
        {"counted from today", fri, "오늘로부터 한 달 후 오후 3시 정산", none, noAlarm},
        {"from today", fri, "오늘부터 운동 시작 오후 7시", none, noAlarm},
        {"nowadays", fri, "오늘날 트렌드 조사", none, noAlarm},
        {"todays is no today", fri, "todays list", none, noAlarm},
        {"tomorrow with topic particle", fri, "내일은 휴식", QDate(2024, 12, 14), noAlarm},
        {"until today", fri, "오늘까지 보고서 제출", QDate(2024, 12, 13), noAlarm},
        // Numbers that are not dates.
        {"litres", fri, "우유 1.5L 사기", none, noAlarm},
        {"version", fri, "버전 2.1 배포", none, noAlarm},
        {"kilograms", fri, "buy 2.5kg of rice", none, noAlarm},
        {"dotted version", fri, "v1.2.3 release notes", none, noAlarm},
        {"percent", fri, "3.5% 이자 확인", none, noAlarm},
        {"fraction", fri, "1/2 cup sugar", none, noAlarm},
        {"times as much", fri, "매출 1.5배 목표", none, noAlarm},
        {"dotted date with particle", fri, "12.25에 파티", QDate(2024, 12, 25), noAlarm},
        // Written years and impossible dates.
        {"written past year", fri, "2024년 4월 14일 정산", QDate(2024, 4, 14), noAlarm},
        {"written future year", fri, "2025년 4월 14일 발표 오후 2시", QDate(2025, 4, 14), at(2025, 4, 14, 14)},
        {"february 30", fri, "2월 30일 회의 오후 3시", none, noAlarm},
        {"april 31", fri, "4/31 회의", none, noAlarm},
        {"leap day", fri, "2월 29일 정산", QDate(2028, 2, 29), noAlarm},
        {"days later is not placed", fri, "3일 후 오후 2시 발표", none, noAlarm},
        {"next month is not placed", fri, "다음달 3일 오후 2시", none, noAlarm},
        // Minutes and am/pm.
        {"afternoon with minutes", fri, "오후3시30분 미팅", none, at(2024, 12, 13, 15, 30)},
        {"pm before the clock", fri, "PM 3:30 call", none, at(2024, 12, 13, 15, 30)},
        {"spaced pm", fri, "3 pm dentist", none, at(2024, 12, 13, 15)},
        {"at an hour", fri, "at 3 pick up kids", none, at(2024, 12, 13, 15)},
        {"project manager is no time", fri, "PM 2명 채용 공고", none, noAlarm},
        {"night hour", fri, "밤 11시 운동", none, at(2024, 12, 13, 23)},
        {"noon", fri, "오후 12시 점심", none, at(2024, 12, 13, 12)},
        {"midnight", fri, "오전 12시 알람", none, at(2024, 12, 14, 0)},
        {"10:30 pm", fri, "10:30 pm 정리", none, at(2024, 12, 13, 22, 30)},
        // Durations from now.
        {"in two hours", fri, "in 2 hours call mom", none, at(2024, 12, 13, 11)},
        {"in thirty minutes", fri, "in 30 minutes stretch", none, at(2024, 12, 13, 9, 30)},
        {"plural hours from now", fri, "2 hours from now deploy", none, at(2024, 12, 13, 11)},
        {"exam is no hour", fri, "D-3 시험", none, noAlarm},
        {"a dotted number before a word", fri, "read 2.5 chapters", none, noAlarm},
        {"hour with particle", fri, "3시에 전화", none, at(2024, 12, 13, 15)},
        {"one minute", fri, "1분 후 물 마시기", none, at(2024, 12, 13, 9, 1)},
        {"hours and minutes", fri, "1시간 30분 후 회의", none, at(2024, 12, 13, 10, 30)},
        // A day-like word the rules cannot place: no clock alarm today or tomorrow.
        {"bare day of month", fri10, "20일 오후 3시 회의", none, noAlarm},
        {"coming day of month", fri, "오는 15일 오후 3시", none, noAlarm},
        {"day of month with particle", fri, "15일에 오후 3시 미팅", none, noAlarm},
        {"month without a day", fri, "3월 오후 2시 설명회", none, noAlarm},
        {"that day", fri, "그날 오후 3시 회의", none, noAlarm},
        {"the day before", fri, "전날 저녁 8시 짐 싸기", none, noAlarm},
        {"yesterday korean", fri, "어제 오후 5시 통화 정리", none, noAlarm},
        {"third week", fri, "셋째 주 토요일 오전 10시 봉사", none, noAlarm},
        {"last friday korean", fri, "마지막 금요일 오후 6시 회식", none, noAlarm},
        {"english month day", fri, "flight to Busan Dec 22 at 7:40", none, noAlarm},
        {"english day month", fri, "meeting 22 December 10:00", none, noAlarm},
        {"english ordinal day", fri, "the 20th at 3pm dinner", none, noAlarm},
        {"short weekday", fri, "dinner reservation sat 7:00 pm", none, noAlarm},
        {"short weekday with dot", fri, "Fri. 3pm standup", none, noAlarm},
        {"english weekend", fri, "weekend brunch 11am", none, noAlarm},
        {"english yesterday", fri, "yesterday 5pm call notes", none, noAlarm},
        // Words that change a day read: no date unless the whole phrase is read.
        {"next month wednesday", fri, "다음달 수요일 회의", none, noAlarm},
        {"next month first saturday", fri, "다음달 첫째 토요일 오전 10시", none, noAlarm},
        {"this month friday", fri, "이번 달 금요일 오후 3시", none, noAlarm},
        {"past friday", wed, "지난 금요일 회의록 정리", none, noAlarm},
        {"previous week monday", fri, "저번 주 월요일 10시 회의 정리", none, noAlarm},
        {"first monday", fri, "첫 월요일 오전 10시 회의", none, noAlarm},
        {"last week friday", fri, "지난주 금요일 오후 3시 회의록", none, noAlarm},
        {"last week of the month friday", fri, "마지막 주 금요일 오후 3시", none, noAlarm},
        {"this year friday", fri, "올해 금요일 오후 3시", none, noAlarm},
        {"english next month", fri, "next month friday 3pm review", none, noAlarm},
        {"english last friday", wed, "last friday 3pm notes", none, noAlarm},
        {"english last friday in capitals", wed, "LAST FRIDAY 3pm notes", none, noAlarm},
        {"long s folds to s", wed, "la\u017Ft friday 3pm notes", none, noAlarm},
        {"next year with a blank", fri, "다음 해 금요일 오후 3시", none, noAlarm},
        {"order is no week", fri, "금요일 마지막 주문 오후 3시", QDate(2024, 12, 13), at(2024, 12, 13, 15)},
        {"second child is no week", fri, "둘째 하원 오후 4시", none, at(2024, 12, 13, 16)},
        // Years written as words or two digits.
        {"two-digit year ahead", fri, "25년 3월 1일 발표", QDate(2025, 3, 1), noAlarm},
        {"two-digit year past", fri, "23년 3월 1일 회고", QDate(2023, 3, 1), noAlarm},
        {"this year stays this year", fri, "올해 1월 3일 정산", QDate(2024, 1, 3), noAlarm},
        {"this year with clock", fri, "올해 12월 20일 오후 3시 송년회", QDate(2024, 12, 20), at(2024, 12, 20, 15)},
        {"next year with clock", fri, "내년 1월 3일 오전 10시 시무식", QDate(2025, 1, 3), at(2025, 1, 3, 10)},
        {"next year leap day that is not", fri, "내년 2월 29일 정산", none, noAlarm},
        {"day after tomorrow english", fri, "day after tomorrow 3pm dentist", QDate(2024, 12, 15), at(2024, 12, 15, 15)},
        // Clock words.
        {"night one is after midnight", fri, "밤 1시 배포", none, at(2024, 12, 14, 1)},
        {"night twelve is midnight", fri, "밤 12시 알람", none, at(2024, 12, 14, 0)},
        {"tomorrow night two", fri, "내일 밤 2시 서버 점검", QDate(2024, 12, 14), at(2024, 12, 15, 2), Kind::night},
        {"night five is still night", fri, "밤 5시 기상", none, at(2024, 12, 14, 5)},
        {"minutes to the hour", fri, "오후 3시 10분 전 출발", none, at(2024, 12, 13, 14, 50)},
        {"minutes to a bare hour", fri, "3시 10분 전 도착", none, at(2024, 12, 13, 14, 50)},
        {"minutes to with a day", fri, "내일 오전 9시 5분 전 집합", QDate(2024, 12, 14), at(2024, 12, 14, 8, 55)},
        {"minutes after an hour are its minutes", fri, "9시 10분후 회의", none, at(2024, 12, 13, 9, 10)},
        {"afternoon minutes then after", fri, "오후 3시 10분 후 통화", none, at(2024, 12, 13, 15, 10)},
        {"hours then minutes later stays relative", fri, "1시간 10분 후 통화", none, at(2024, 12, 13, 10, 10)},
        // Quantities are not dates.
        {"hours of study", fri, "3.5시간 공부하기", none, noAlarm},
        {"days of leave", fri, "1.5일 휴가", none, noAlarm},
        {"money after a blank", fri, "12.5 만원 입금", none, noAlarm},
        {"weight fraction", fri, "체중 3/4 감량", none, noAlarm},
        {"trial phase", fri, "임상 2/3상 결과 확인", none, noAlarm},
        {"cup fraction", fri, "설탕 3/4컵", none, noAlarm},
        {"slash date until", fri, "12/20까지 제출", QDate(2024, 12, 20), noAlarm},
        {"dotted date then meeting", fri, "12.20 회의 오후 2시", QDate(2024, 12, 20), at(2024, 12, 20, 14)},
        // A duration from now is kept whatever day the line names.
        {"relative beside a weekday", wed, "금요일까지 보고서 제출 1시간 뒤 알림", QDate(2024, 12, 13),
         at(2024, 12, 11, 10), Kind::relative},
        {"english relative beside a weekday", wed, "Submit report by Friday, remind me in 2 hours",
         QDate(2024, 12, 13), at(2024, 12, 11, 11), Kind::relative},
        {"relative beside tomorrow", fri, "내일 회의 30분 후 알림", QDate(2024, 12, 14), at(2024, 12, 13, 9, 30),
         Kind::relative},
        // A duration is not from now beside a day the rules cannot place,
        // unless the line asks for a reminder.
        {"relative beside an unplaced day", fri, "20일 회의 10분 뒤 알림", none, at(2024, 12, 13, 9, 10),
         Kind::relative},
        {"duration beside an unplaced day", fri, "20일 회의 10분 뒤 시작", none, noAlarm},
        {"minutes after midnight of an unplaced day", tue, "매달 말일 자정 10분 후", none, noAlarm},
        {"minutes after midnight of an unplaced day later on", tue16, "매달 말일 자정 10분 후", none, noAlarm},
        // Tuesday 15 December 2026: a clock time belongs to its own day.
        {"slash dates, time with the second", tue, "12/20 발표, 12/18 15:00 리허설", QDate(2026, 12, 20),
         at(2026, 12, 18, 15), Kind::clock, QDate(2026, 12, 18)},
        {"korean dates, time with the second", tue, "12월 20일 발표, 12월 18일 오후 3시 리허설", QDate(2026, 12, 20),
         at(2026, 12, 18, 15), Kind::clock, QDate(2026, 12, 18)},
        {"tomorrow then friday with time", tue, "내일 발표, 금요일 오후 3시 회식", QDate(2026, 12, 16),
         at(2026, 12, 18, 15), Kind::clock, QDate(2026, 12, 18)},
        {"time with the first of two dates", tue, "12/18 15:00 리허설, 12/20 발표", QDate(2026, 12, 18),
         at(2026, 12, 18, 15)},
        {"time before its day in the clause", tue, "오후 3시 금요일 회식, 내일 발표", QDate(2026, 12, 16),
         at(2026, 12, 18, 15), Kind::clock, QDate(2026, 12, 18)},
        {"two weekdays, time with the second", tue, "월요일 보고, 금요일 오후 3시 회식", QDate(2026, 12, 21),
         at(2026, 12, 18, 15), Kind::clock, QDate(2026, 12, 18)},
        {"time in a clause of no day", tue, "12/20 발표 12/18 리허설, 오후 3시", QDate(2026, 12, 20), noAlarm},
        // Weekends are weekends; a week alone names no day for a time.
        {"next weekend", tue, "다음 주말 캠핑", QDate(2026, 12, 26), noAlarm},
        {"next weekend with time", tue, "다음 주말 오후 2시 등산", QDate(2026, 12, 26), at(2026, 12, 26, 14)},
        {"next week's weekend", tue, "다음주 주말 여행", QDate(2026, 12, 26), noAlarm},
        {"next week's weekend spaced", tue, "다음 주 주말 여행", QDate(2026, 12, 26), noAlarm},
        {"next weekend tight", tue, "다음주말 대청소", QDate(2026, 12, 26), noAlarm},
        {"this weekend", tue, "이번 주말 오전 10시 청소", QDate(2026, 12, 19), at(2026, 12, 19, 10)},
        {"this weekend on its sunday", sun, "이번 주말 정리", QDate(2026, 12, 20), noAlarm},
        {"during next week with time", tue, "다음 주 중 오후 2시 통화", QDate(2026, 12, 22), noAlarm},
        {"this week with time", tue, "이번 주 오후 3시 회의", QDate(2026, 12, 20), noAlarm},
        // A D-day count places a time.
        {"D-3 with afternoon", tue, "D-3 오후 2시 발표", none, at(2026, 12, 18, 14), Kind::clock, QDate(2026, 12, 18)},
        {"D-1 with afternoon", tue, "D-1 오후 3시 제출", none, at(2026, 12, 16, 15), Kind::clock, QDate(2026, 12, 16)},
        {"D-3 with clock", tue, "D-3 15:00 발표", none, at(2026, 12, 18, 15), Kind::clock, QDate(2026, 12, 18)},
        // Midnight and noon with a duration.
        {"minutes after tomorrow's midnight", tue, "내일 자정 10분 후 배포", QDate(2026, 12, 16), at(2026, 12, 16, 0, 10)},
        {"minutes after midnight", tue16, "자정 10분 후 배포", none, at(2026, 12, 16, 0, 10)},
        {"half an hour before noon", tue, "정오 30분 전 출발", none, at(2026, 12, 15, 11, 30)},
        // The day before or after a day read.
        {"the day before next tuesday", tue, "다음 주 화요일의 전날 오후 11시 30분", QDate(2026, 12, 21),
         at(2026, 12, 21, 23, 30)},
        {"the day after a date", tue, "12/20 이튿날 오전 9시 정리", QDate(2026, 12, 21), at(2026, 12, 21, 9)},
        {"the next day after tomorrow", tue, "내일 다음 날 오후 2시 회의", QDate(2026, 12, 17), at(2026, 12, 17, 14)},
        {"the day before of no day", tue, "내일 회의, 발표 전날 오후 3시 리허설", none, noAlarm},
        // Counts in words.
        {"an hour in words", tue, "한 시간 후 알림", none, at(2026, 12, 15, 11), Kind::relative},
        {"two hours in words", tue, "두 시간 뒤 전화", none, at(2026, 12, 15, 12), Kind::relative},
        {"two and a half hours", tue, "2시간 반 후 알림", none, at(2026, 12, 15, 12, 30), Kind::relative},
        {"an hour and a half", tue, "1시간 반 뒤 알림", none, at(2026, 12, 15, 11, 30), Kind::relative},
        {"an hour and a half in words", tue, "한 시간 반 뒤 알림", none, at(2026, 12, 15, 11, 30), Kind::relative},
        {"half an hour in korean", tue, "반 시간 후 출발", none, at(2026, 12, 15, 10, 30), Kind::relative},
        {"in an hour", tue, "in an hour call mom", none, at(2026, 12, 15, 11), Kind::relative},
        {"in half an hour", tue, "in half an hour stretch", none, at(2026, 12, 15, 10, 30), Kind::relative},
        {"a couple of hours", tue, "check the oven in a couple of hours", none, at(2026, 12, 15, 12), Kind::relative},
        {"hour in words", tue, "내일 오전 세시 배포", QDate(2026, 12, 16), at(2026, 12, 16, 3)},
        {"eleven in words", tue, "오후 열한시 정리", none, at(2026, 12, 15, 23)},
        {"temporary is no hour", tue, "한시적 할인 확인", none, noAlarm},
        {"a café name is no hour", tue, "세시봉 공연 예매", none, noAlarm},
        // Years, past dates and corrections.
        {"two-digit year of the last century", tue, "99년 3월 1일 기록 정리", QDate(1999, 3, 1), noAlarm},
        {"two-digit year ahead nearest", tue, "30년 3월 1일 만기", QDate(2030, 3, 1), noAlarm},
        {"last may third", tue, "지난 5월 3일 회의록 정리", QDate(2026, 5, 3), noAlarm},
        {"last december twentieth", tue, "지난 12/20 영수증 정리", QDate(2025, 12, 20), noAlarm},
        {"not tomorrow but the day after", tue, "내일이 아니라 모레", QDate(2026, 12, 17), noAlarm},
        {"not the morning but the afternoon", tue, "내일 오전 3시가 아니라 내일 오후 3시로 바꿔", QDate(2026, 12, 16),
         at(2026, 12, 16, 15)},
        {"not tomorrow but the day after with time", tue, "내일 말고 모레 오후 2시", QDate(2026, 12, 17),
         at(2026, 12, 17, 14)},
        {"correction of the time only", tue, "내일 오전 9시 말고 오후 4시 통화", QDate(2026, 12, 16), at(2026, 12, 16, 16)},
        {"not only keeps the first day", tue, "내일 발표뿐 아니라 모레 오후 2시 리허설도", QDate(2026, 12, 16),
         at(2026, 12, 17, 14), Kind::clock, QDate(2026, 12, 17)},
        {"do not forget is no correction of the day", tue, "내일 잊지 말고 오후 3시 약 먹기", QDate(2026, 12, 16),
         at(2026, 12, 16, 15)},
    };
}

// Lines read as a person means them, on Tuesday 15 December 2026 at 10:00:
// days counted in words, numbers in words, ranges, reminders asked for, and
// the English forms the Korean ones have. A count of days from now, in
// words or digits, is a day the rules do not place: such a line has no
// deadline and no clock alarm.
QList<Reading> meantReadings()
{
    // The hour matters for times without a morning or afternoon word. At 10:00 "열한시 십오분" still
    // lies ahead and stays 11:15, while "아홉시삼십분" has passed and becomes 21:30 the same day. Months
    // behind this date move to the next year, so "삼월 오일" is 5 March 2027.
    const QDateTime tue = at(2026, 12, 15, 10);
    // Also the expected deadline of the lines that count days from now, since such a count is a
    // day the rules do not place.
    const QDate none;
    // Expected wherever a clock time stands beside a day that cannot be placed. Ringing today or
    // tomorrow at that hour would be a wrong guess, so "이틀 뒤 오후 3시 발표" must stay silent although
    // 15:00 is readable.
    const QDateTime noAlarm;
    // A range and a move look alike but pair the time differently. "12/18~12/20 오후 2시 세미나" rings
    // on the 18th, the start, while "12/18에서 12/20으로 변경 오후 3시" keeps the 18th as its deadline and
    // rings on the 20th. The word beside a duration decides too: "20일 회의 10분 뒤 알림" asks for a
    // reminder and rings at 10:10, but with "시작" in its place there is no alarm. An ordinal after
    // "by" is the next such day, so the 25th is this month and the 14th is 14 January 2027.
    return {
        // Days counted in words.
        {"two days later in words", tue, "이틀 뒤 오후 3시 발표", none, noAlarm},
        {"two days after in words", tue, "이틀 후 오전 11시", none, noAlarm},
        {"three days in words", tue, "사흘 뒤 오후 2시", none, noAlarm},
        {"four days in words", tue, "나흘 뒤 오후 2시", none, noAlarm},
        {"a week in words", tue, "일주일 후 오후 2시", none, noAlarm},
        {"two days in words with a clock", tue, "이틀 뒤 15:00", none, noAlarm},
        {"one day in words", tue, "하루 뒤 오후 3시", none, noAlarm},
        {"a week in words past hour", tue, "일주일 뒤 오전 9시 점검", none, noAlarm},
        {"a week from now", tue, "a week from now 9am review", none, noAlarm},
        {"half a month in words", tue, "보름 뒤 오전 10시 마감", none, noAlarm},
        {"five days in words", tue, "닷새 뒤 오후 4시 납품", none, noAlarm},
        {"six days in words", tue, "엿새 후 10:30 점검", none, noAlarm},
        {"seven days in words", tue, "이레 뒤 오후 1시", none, noAlarm},
        {"eight days in words", tue, "여드레 뒤 오후 5시", none, noAlarm},
        {"nine days in words", tue, "아흐레 뒤 오전 11시", none, noAlarm},
        {"ten days in words", tue, "열흘 뒤 오후 2시 결산", none, noAlarm},
        {"a month in words", tue, "한 달 후 오후 3시 정산", none, noAlarm},
        {"three days in sino words", tue, "삼일 후 오후 2시 발표", none, noAlarm},
        {"two days before in words", tue, "이틀 전 오후 3시 회의 정리", none, noAlarm},
        {"three days in digits", tue, "3일 후 오후 2시", none, noAlarm},
        {"two weeks in digits", tue, "2주 후 오후 2시 점검", none, noAlarm},
        {"in two days in digits", tue, "in 2 days at 3pm", none, noAlarm},
        {"in two days", tue, "in two days at 3pm", none, noAlarm},
        {"a fortnight", tue, "a fortnight from now 10am check-in", none, noAlarm},
        {"in a fortnight", tue, "dentist in a fortnight at 4pm", none, noAlarm},
        {"in a week", tue, "in a week at 11am retro", none, noAlarm},
        {"two days later", tue, "two days later 4pm follow-up", none, noAlarm},
        {"count beside tomorrow", tue, "내일 회의, 이틀 뒤 오후 3시 발표", QDate(2026, 12, 16), noAlarm},
        {"digit count beside tomorrow", tue, "내일 회의, 3일 후 오후 2시 발표", QDate(2026, 12, 16), noAlarm},
        {"english count beside tomorrow", tue, "tomorrow standup, a week from now 9am review", QDate(2026, 12, 16),
         noAlarm},
        {"count in another clause", tue, "내일 오후 3시 회의, 이틀 뒤 보고서", QDate(2026, 12, 16),
         at(2026, 12, 16, 15)},
        {"count with a reminder asked", tue, "이틀 뒤 발표 30분 후 알림", none, at(2026, 12, 15, 10, 30),
         Kind::relative},
        // Numbers in words, read whole.
        {"month and day in words", tue, "삼월 오일 오전 아홉시 삼십분", QDate(2027, 3, 5), at(2027, 3, 5, 9, 30)},
        {"minutes in words", tue, "열한시 십오분", none, at(2026, 12, 15, 11, 15)},
        {"thirty minutes in words", tue, "여섯시 삼십분", none, at(2026, 12, 15, 18, 30)},
        {"minutes to in words", tue, "다섯시 십분전", none, at(2026, 12, 15, 16, 50)},
        {"temporary cut is no hour", tue, "유류세 한시 인하 방침", none, noAlarm},
        {"temporary opening is no hour", tue, "한시 운영 매장 확인", none, noAlarm},
        {"one in the afternoon", tue, "오후 한시 회의", none, at(2026, 12, 15, 13)},
        {"one o'clock with a particle", tue, "한시에 점심 약속", none, at(2026, 12, 15, 13)},
        {"one thirty tomorrow", tue, "내일 한시 반 회의", QDate(2026, 12, 16), at(2026, 12, 16, 13, 30)},
        {"afternoon minutes in words", tue, "오후 세시 이십오분 통화", none, at(2026, 12, 15, 15, 25)},
        {"minutes attached to the hour", tue, "아홉시삼십분 회의", none, at(2026, 12, 15, 21, 30)},
        {"ten minutes later in words", tue, "십분 뒤 알림", none, at(2026, 12, 15, 10, 10), Kind::relative},
        {"thirty minutes later in words", tue, "삼십 분 후 출발", none, at(2026, 12, 15, 10, 30), Kind::relative},
        {"october in words", tue, "시월 삼일 오후 2시 행사", QDate(2027, 10, 3), at(2027, 10, 3, 14)},
        {"june twenty-first in words", tue, "유월 이십일일 오후 3시", QDate(2027, 6, 21), at(2027, 6, 21, 15)},
        {"the tenth in words", tue, "삼월 십일 오전 10시 미팅", QDate(2027, 3, 10), at(2027, 3, 10, 10)},
        {"day in words after a digit month", tue, "3월 오일 오후 2시", QDate(2027, 3, 5), at(2027, 3, 5, 14)},
        {"minutes out of range in words", tue, "오후 세시 칠십분 통화", none, noAlarm},
        {"month out of range in words", tue, "십오월 오후 3시", none, noAlarm},
        {"month in words without a day", tue, "삼월 오후 2시 설명회", none, noAlarm},
        {"sorting is no minutes", tue, "서류 구분 후 정리", none, noAlarm},
        {"sorting after an hour is no minutes", tue, "오후 2시 구분 작업", none, at(2026, 12, 15, 14)},
        {"this person after an hour is no minutes", tue, "3시 이분과 미팅", none, at(2026, 12, 15, 15)},
        {"carried over is no february", tue, "이월 상품 오후 3시 세일", none, at(2026, 12, 15, 15)},
        {"february with its day in words", tue, "이월 십사일 오후 3시", QDate(2027, 2, 14), at(2027, 2, 14, 15)},
        // Ranges: the time belongs to the start.
        {"slash date range", tue, "12/18부터 12/20까지 오전 9시 워크숍", QDate(2026, 12, 18), at(2026, 12, 18, 9)},
        {"weekday range", tue, "월요일부터 금요일까지 오전 9시 회의", QDate(2026, 12, 21), at(2026, 12, 21, 9)},
        {"tilde range", tue, "12/18~12/20 오후 2시 세미나", QDate(2026, 12, 18), at(2026, 12, 18, 14)},
        {"dash range", tue, "12/18 - 12/20 10:30 training", QDate(2026, 12, 18), at(2026, 12, 18, 10, 30)},
        {"korean date range", tue, "12월 18일부터 12월 20일까지 오후 3시 전시", QDate(2026, 12, 18),
         at(2026, 12, 18, 15)},
        {"english weekday range", tue, "from Monday to Friday 9am standup", QDate(2026, 12, 21), at(2026, 12, 21, 9)},
        {"english weekday through", tue, "Monday through Friday 8am gym", QDate(2026, 12, 21), at(2026, 12, 21, 8)},
        // A day moved to another is no range: the time is the new day's.
        {"moved to another date", tue, "12/18에서 12/20으로 변경 오후 3시", QDate(2026, 12, 18),
         at(2026, 12, 20, 15), Kind::clock, QDate(2026, 12, 20)},
        {"english move to another date", tue, "move dentist 12/18 to 12/20 3pm", QDate(2026, 12, 18),
         at(2026, 12, 20, 15), Kind::clock, QDate(2026, 12, 20)},
        {"english reschedule from a day to another", tue, "reschedule from Monday to Friday 3pm", QDate(2026, 12, 21),
         at(2026, 12, 18, 15), Kind::clock, QDate(2026, 12, 18)},
        // A reminder asked for with a duration keeps it.
        {"reminder beside a day of the month", tue, "20일 회의 10분 뒤 알림", none, at(2026, 12, 15, 10, 10),
         Kind::relative},
        {"reminder asked in another word", tue, "오는 18일 발표 1시간 뒤 알려줘", none, at(2026, 12, 15, 11),
         Kind::relative},
        {"english reminder beside a month day", tue, "Dec 22 flight, remind me in 30 minutes", none,
         at(2026, 12, 15, 10, 30), Kind::relative},
        {"duration without a reminder", tue, "20일 회의 10분 뒤 시작", none, noAlarm},
        // English forms that Korean has.
        {"noon tomorrow", tue, "noon tomorrow lunch with Sam", QDate(2026, 12, 16), at(2026, 12, 16, 12)},
        {"tomorrow at noon", tue, "tomorrow at noon lunch", QDate(2026, 12, 16), at(2026, 12, 16, 12)},
        {"next weekend at noon", tue, "Team lunch next weekend at noon", QDate(2026, 12, 26), at(2026, 12, 26, 12)},
        {"minutes after midnight", tue, "Check backups 30 minutes after midnight", none, at(2026, 12, 16, 0, 30)},
        {"by the 25th", tue, "Pay rent by the 25th", QDate(2026, 12, 25), noAlarm},
        {"this weekend", tue, "this weekend brunch", QDate(2026, 12, 19), noAlarm},
        {"at midday", tue, "lunch at midday", none, at(2026, 12, 15, 12)},
        {"an hour before noon", tue, "an hour before noon standup", none, at(2026, 12, 15, 11)},
        {"bare midnight is no time", tue, "midnight deploy", none, noAlarm},
        {"afternoon is no noon", tue, "afternoon walk", none, noAlarm},
        {"by a passed day", tue, "Pay rent by the 14th", QDate(2027, 1, 14), noAlarm},
        {"due the 31st", tue, "report due the 31st", QDate(2026, 12, 31), noAlarm},
        {"by the 20th at 3pm", tue, "by the 20th at 3pm send invoices", QDate(2026, 12, 20), at(2026, 12, 20, 15)},
        {"ordinal without by stays unplaced", tue, "the 20th at 3pm dinner", none, noAlarm},
        {"ordinal of next month", tue, "by the 25th next month renew", none, noAlarm},
        {"an ordinal floor is no day", tue, "meet by the 2nd floor elevator", none, noAlarm},
        {"due a passed day at noon", tue, "rent due the 3rd at noon", QDate(2027, 1, 3), at(2027, 1, 3, 12)},
    };
}

} // namespace

// QTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, and init and cleanup run around each row of it, not once
// per test function. A row can therefore move the clock without the next row noticing. A loop
// inside a single slot gets no such reset and has to set the clock itself.
class TestAiParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows are read on a Seoul clock, as the users who write them keep.
    void initTestCase() { _seoul = std::make_unique<TimeZoneScope>("Asia/Seoul"); }
    // Ends the zone scope while the test run is still finishing, instead of leaving it to the
    // destruction of the test object.
    void cleanupTestCase() { _seoul.reset(); }
    // Gives each row the Friday clock, so tests that never mention a time still read their lines
    // at a known one. Tests with a "now" column override it.
    void init() { fixClock(kFriday); }
    // Drops the fixed time even after a failed check, because QTest calls this slot whatever the
    // outcome of the row.
    void cleanup() { Clock::setSource({}); }

    void lineFields_data();
    void lineFields();
    void deadlines_data();
    void deadlines();
    void alarmTimes_data();
    void alarmTimes();
    void lineReadings_data();
    void lineReadings();
    void daysAsMeant_data();
    void daysAsMeant();
    // Has no _data slot because it needs the kind and the clock day, which are not columns of the
    // reading tables.
    void noAlarmOffItsDay();
    void clarification_data();
    void clarification();
    void prefixesAndCompletion_data();
    void prefixesAndCompletion();
    void linesThatGiveNoTask_data();
    void linesThatGiveNoTask();
    void headersCountForLineIndexes();
    void crlfLineEnds();
    void blankTextGivesNothing_data();
    void blankTextGivesNothing();
    void idsAreFreshUuids();
    void order();
    void largeMemoIsSortedAndStable();
    void compareTasks_data();
    void compareTasks();
    void oversizedLines();
    void surrogatesInLongLines();
    void clockChangesKeepWallTime();

private:
    // Held by pointer so that the zone is entered in initTestCase and left in cleanupTestCase, not
    // for as long as the object lives.
    std::unique_ptr<TimeZoneScope> _seoul;
};

// Covers what a line gives besides its dates and times: the D-day number, the category and the
// priority. The deadline itself is checked elsewhere, but its distance shows up here as the D-day.
void TestAiParser::lineFields_data()
{
    QTest::addColumn<QString>("line");
    // A QVariant column can be empty, which keeps "no D-day" apart from a D-day of 0. Both occur
    // in the rows.
    QTest::addColumn<QVariant>("dDay");  // invalid: none
    QTest::addColumn<TaskCategory>("category");
    QTest::addColumn<TaskPriority>("priority");

    using C = TaskCategory;
    using P = TaskPriority;
    // With no special word in the line, the count alone sets the priority: 3 days is urgent, 5 and
    // 7 are deadline, and 10 is scheduled.
    QTest::newRow("D-3 class") << "D-3 발표 준비" << QVariant(3) << C::classwork << P::urgent;
    QTest::newRow("D-5 class") << "D-5 발표 준비" << QVariant(5) << C::classwork << P::deadline;
    QTest::newRow("D-10 class") << "D-10 발표" << QVariant(10) << C::classwork << P::scheduled;
    QTest::newRow("lower d without dash") << "d3 보고" << QVariant(3) << C::general << P::urgent;
    // The first "d" is followed by a dash but no digit, so it is no count and the reading must go
    // on to "d5".
    QTest::newRow("first d match") << "d-x d5 정리" << QVariant(5) << C::general << P::deadline;
    QTest::newRow("D-0") << "D-0 런칭" << QVariant(0) << C::startup << P::urgent;
    // The number is larger than a signed 64-bit integer holds, so the line ends up with no D-day
    // and gets the priority of an undated one.
    QTest::newRow("dDay past 64 bits") << "D-99999999999999999999 발표" << QVariant() << C::classwork << P::today;
    // Category keywords match inside longer words: "birthday" contains "ir" and so counts as
    // investment.
    QTest::newRow("ir in birthday") << "birthday gift" << QVariant() << C::investment << P::today;
    // When keywords of two categories meet, a fixed order decides and not their place in the line.
    // "창업" stands first here, yet the class keyword wins; in the next row startup wins over
    // investment.
    QTest::newRow("class before startup") << "창업 수업 듣기" << QVariant() << C::classwork << P::today;
    QTest::newRow("startup before investment") << "스타트업 투자 정리" << QVariant() << C::startup << P::today;
    QTest::newRow("upper-case keyword") << "PPT 만들기" << QVariant() << C::classwork << P::today;
    QTest::newRow("urgent word") << "보고서 제출하기" << QVariant() << C::general << P::urgent;
    // An urgent word outweighs the distance: 30 days alone would be scheduled.
    QTest::newRow("urgent over far D-day") << "D-30 꼭 챙기기" << QVariant(30) << C::general << P::urgent;
    QTest::newRow("someday") << "언젠가 여행 가기" << QVariant() << C::general << P::someday;
    QTest::newRow("someday english") << "eventually learn piano" << QVariant() << C::general << P::someday;
    QTest::newRow("nothing special") << "장보기 목록 정리" << QVariant() << C::general << P::today;
    // No count is written here. The D-day comes from the deadline that the day word gives, 0 for
    // today and 1 for tomorrow.
    QTest::newRow("today keyword deadline") << "오늘 장보기" << QVariant(0) << C::general << P::urgent;
    QTest::newRow("tomorrow") << "내일 치과 예약" << QVariant(1) << C::general << P::urgent;
    QTest::newRow("next week") << "다음 주 회의 준비" << QVariant(7) << C::general << P::deadline;
    // From 5 March to 13 December 2024 is 283 days, and a passed date counts negative. It is
    // urgent by itself, but the two rows after it show that a today or someday word in the line
    // takes over.
    QTest::newRow("past date") << "2024-03-05 보고" << QVariant(-283) << C::general << P::urgent;
    QTest::newRow("past date with today word") << "2024-03-05 오늘 보고" << QVariant(-283) << C::general << P::today;
    QTest::newRow("past date with someday word") << "2024-03-05 언젠가 보고" << QVariant(-283) << C::general << P::someday;
}

// Uses the Friday clock from init, on which the day counts of the rows are based.
void TestAiParser::lineFields()
{
    QFETCH(QString, line);
    QFETCH(QVariant, dDay);
    QFETCH(TaskCategory, category);
    QFETCH(TaskPriority, priority);

    const TaskItem task = only(line);
    // Comparing presence first keeps the dereference below from reading an empty optional, since a
    // failed QCOMPARE returns at once.
    QCOMPARE(task.dDay.has_value(), dDay.isValid());
    if (dDay.isValid())
        QCOMPARE(*task.dDay, dDay.toLongLong());
    QCOMPARE(task.category, category);
    QCOMPARE(task.priority, priority);
    // Holds because no row has blanks at its ends; prefixesAndCompletion covers trimming.
    QCOMPARE(task.rawText, line);
    QVERIFY(!task.needsClarification);
    QVERIFY(!task.isCompleted);
}

// Covers which date wins, which year an unwritten one takes and what the distance does to the
// priority.
void TestAiParser::deadlines_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QDate>("deadline");  // invalid: none
    QTest::addColumn<TaskPriority>("priority");

    // Middle of the week, for "이번주": the Sunday that ends it is the 15th, four days away.
    const QDateTime wednesday = at(2024, 12, 11, 9);
    // The week-ending day itself, where "this week" must not shrink to today.
    const QDateTime sunday = at(2024, 12, 15, 9);
    using P = TaskPriority;
    QTest::newRow("12/25 before") << kFriday << "12/25 파티 준비" << QDate(2024, 12, 25) << P::scheduled;
    // One day after the date has passed, so the same text moves to 2025. The 12.13 row below marks
    // the other side of the limit: a date that is today is kept and not pushed a year on.
    QTest::newRow("12/25 after") << at(2024, 12, 26, 9) << "12/25 파티 준비" << QDate(2025, 12, 25) << P::scheduled;
    QTest::newRow("12.13 is today") << kFriday << "12.13 정리" << QDate(2024, 12, 13) << P::urgent;
    QTest::newRow("korean month day") << kFriday << "12월 25일 파티" << QDate(2024, 12, 25) << P::scheduled;
    QTest::newRow("korean month day tight") << kFriday << "1월3일 세배" << QDate(2025, 1, 3) << P::scheduled;
    // Day 30 lies within the usual range of days but February has none, so the line is marked
    // unclear to ask about it. In "13/45" the month itself is out of range, which is read as no
    // date at all and raises no question.
    QTest::newRow("2/30 is no date and asks") << kFriday << "2/30 정리" << QDate() << P::unclear;
    QTest::newRow("month 13 is no date") << kFriday << "13/45 정리" << QDate() << P::today;
    // A slash pair that cannot be a date must not end the search: the Korean date after it is
    // still found, 7 days off and hence deadline.
    QTest::newRow("bad slash date falls to korean")
        << kFriday << "13/45 그리고 12월 20일" << QDate(2024, 12, 20) << P::deadline;
    // 20 days away would be scheduled; the urgent word "제출" lifts it.
    QTest::newRow("full date") << kFriday << "2025.01.02 제출" << QDate(2025, 1, 2) << P::urgent;
    QTest::newRow("impossible full date") << kFriday << "2024-13-45 보고" << QDate() << P::today;
    // A date with its year written wins over a day word, even when the word comes first.
    QTest::newRow("full date over keywords") << kFriday << "내일 2025/02/01" << QDate(2025, 2, 1) << P::scheduled;
    // The search may start inside a run of digits: the last four of "12024" are taken as the year.
    // The date has passed by then, which makes the line urgent.
    QTest::newRow("five digit year") << kFriday << "12024-1-2 x" << QDate(2024, 1, 2) << P::urgent;
    QTest::newRow("this week wednesday") << wednesday << "이번주 회의" << QDate(2024, 12, 15) << P::deadline;
    // On a Sunday "this week" gives the following Sunday, 7 days on, and not the day itself.
    QTest::newRow("this week sunday") << sunday << "this week review" << QDate(2024, 12, 22) << P::deadline;
    QTest::newRow("this week friday") << kFriday << "금주 마감" << QDate(2024, 12, 15) << P::urgent;
    QTest::newRow("today over tomorrow") << kFriday << "내일 말고 오늘" << QDate(2024, 12, 13) << P::urgent;
    QTest::newRow("no date") << kFriday << "책 읽기" << QDate() << P::today;
}

// Checks the deadline, the day count and the priority together, since the latter two follow from
// the first.
void TestAiParser::deadlines()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, line);
    QFETCH(QDate, deadline);
    QFETCH(TaskPriority, priority);

    // Must come before the parse, because parseNotes takes no time argument and reads the Clock.
    fixClock(now);
    const TaskItem task = only(line);
    QCOMPARE(task.deadline.has_value(), deadline.isValid());
    if (deadline.isValid()) {
        // A deadline is the start of its day, never the time written in the line. startOfDay asks
        // for the first moment of that date, which need not be 00:00 in zones that change clocks
        // at midnight.
        QCOMPARE(*task.deadline, deadline.startOfDay());
        // Counts calendar days and ignores the hour: from Friday 09:00 to the start of Saturday is
        // 1 although only 15 hours lie between.
        QCOMPARE(*task.dDay, now.date().daysTo(deadline));
    }
    QCOMPARE(task.priority, priority);
    // Date expressions stay in the title.
    QCOMPARE(task.displayText, line);
}

// Covers the limits of durations and the rules by which a written hour becomes a moment that has
// not passed.
void TestAiParser::alarmTimes_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QDateTime>("alarm");  // invalid: none

    // 16:00 is past the 15:00 of the row that uses it, so that line has to roll to the next day.
    const QDateTime afternoon = at(2024, 12, 13, 16);
    QTest::newRow("hours and minutes") << kFriday << "1시간 30분 후 회의" << at(2024, 12, 13, 10, 30);
    QTest::newRow("minutes") << kFriday << "30분 후 전화" << at(2024, 12, 13, 9, 30);
    QTest::newRow("2h later") << kFriday << "call back 2h later" << at(2024, 12, 13, 11);
    QTest::newRow("minutes any case") << kFriday << "ping 5 MINUTES LATER" << at(2024, 12, 13, 9, 5);
    QTest::newRow("min from now") << kFriday << "90 min from now" << at(2024, 12, 13, 10, 30);
    QTest::newRow("hr") << kFriday << "3hr 뒤 출발" << at(2024, 12, 13, 12);
    QTest::newRow("full-width blanks") << kFriday << QString::fromUtf8("회의\u30001시간\u3000후")
                                       << at(2024, 12, 13, 10);
    // 0 minutes is below the accepted range, which voids only that duration. The search goes on to
    // the hours: 09:00 plus 5 hours is 14:00.
    QTest::newRow("minutes out of range, hours next") << kFriday << "0분 후 또는 5시간 후" << at(2024, 12, 13, 14);
    // One minute over the 1440 of a day, the longest duration accepted. The 24-hour compound
    // further down reaches exactly 1440 and is kept.
    QTest::newRow("1441 minutes") << kFriday << "1441분 후" << QDateTime();
    QTest::newRow("25 hours") << kFriday << "25시간 후" << QDateTime();
    QTest::newRow("minutes past 64 bits") << kFriday << "99999999999999999999분 후" << QDateTime();
    // These hours times 60 give 9223372036854775860, just over the signed 64-bit maximum of
    // 9223372036854775807. The product must be caught before it wraps. The 30 minutes are then
    // read alone and give 09:30.
    QTest::newRow("hours that would overflow") << kFriday << "153722867280912931시간 30분 후"
                                               << at(2024, 12, 13, 9, 30);
    QTest::newRow("24h compound") << kFriday << "24시간 0분 후" << at(2024, 12, 14, 9);
    // The hour equals the present moment. That still counts as not passed, so the alarm stays in
    // the morning.
    QTest::newRow("today at hour") << kFriday << "오늘 9시 회의" << at(2024, 12, 13, 9);
    // 8 has passed at 09:00, and without a morning word the hour may also mean the evening, so it
    // becomes 20:00 the same day. The next row says "오전", which rules the evening out and leaves
    // no alarm.
    QTest::newRow("today at past hour is the evening") << kFriday << "오늘 8시 회의" << at(2024, 12, 13, 20);
    QTest::newRow("today at a past morning hour") << kFriday << "오늘 오전 8시 회의" << QDateTime();
    QTest::newRow("afternoon") << kFriday << "오후 3시 미팅" << at(2024, 12, 13, 15);
    QTest::newRow("afternoon passed") << afternoon << "오후 3시 미팅" << at(2024, 12, 14, 15);
    QTest::newRow("afternoon 0 is no hour") << kFriday << "오후 0시" << QDateTime();
    // Twelve in the morning is 00:00, not 12:00. Today's midnight is over, so it is the one that
    // starts the 14th.
    QTest::newRow("morning 12 is midnight") << kFriday << "오전 12시" << at(2024, 12, 14, 0);
    QTest::newRow("morning 10") << kFriday << "오전10시 병원" << at(2024, 12, 13, 10);
    QTest::newRow("10:30 pm") << kFriday << "10:30 pm" << at(2024, 12, 13, 22, 30);
    // The 12 of an AM time turns into hour 0 and keeps its minutes: 00:15. With PM the 12 stays as
    // it is instead of becoming 24.
    QTest::newRow("12:15 am") << kFriday << "12:15 AM 알람" << at(2024, 12, 14, 0, 15);
    QTest::newRow("12:00 pm stays noon") << kFriday << "12:00 PM 점심" << at(2024, 12, 13, 12);
    QTest::newRow("korean suffix") << kFriday << "7:05 오후 저녁" << at(2024, 12, 13, 19, 5);
    // A clock written with minutes is taken as it stands: 8:05 has passed and moves to tomorrow
    // morning, where a bare "8시" beside "오늘" would have become the evening.
    QTest::newRow("clock passed") << kFriday << "8:05 출근" << at(2024, 12, 14, 8, 5);
    QTest::newRow("alarm on the deadline's day") << kFriday << "내일 15:00 회의" << at(2024, 12, 14, 15);
    // The match begins at the second digit, because "123" is no hour but "23:45" is a valid clock.
    QTest::newRow("first clock match inside digits") << kFriday << "123:45" << at(2024, 12, 13, 23, 45);
    QTest::newRow("minute 60") << kFriday << "10:60" << QDateTime();
    QTest::newRow("no time") << kFriday << "회의 준비" << QDateTime();
}

// Reads each line twice, once through the whole parser and once through the alarm function alone.
void TestAiParser::alarmTimes()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, line);
    QFETCH(QDateTime, alarm);

    fixClock(now);
    const TaskItem task = only(line);
    QCOMPARE(task.alarmDateTime.has_value(), alarm.isValid());
    if (alarm.isValid())
        QCOMPARE(*task.alarmDateTime, alarm);
    // This function is handed the time, while the parser takes it from the Clock. Both get the
    // same moment here, so any difference between them lies in the reading. An absent alarm
    // becomes an invalid QDateTime, which equals the empty cell of the row.
    QCOMPARE(AiParserService::extractAlarmTime(line, now).value_or(QDateTime()), alarm);
}

namespace {

// Must be called from a _data slot, since QTest adds columns and rows to the table of the test
// function being prepared. The values have to be streamed in the order and with the exact types of
// the columns.
void addReadingRows(const QList<Reading> &rows)
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QDate>("deadline");
    QTest::addColumn<QDateTime>("alarm");
    for (const Reading &r : rows)
        QTest::newRow(r.name) << r.now << r.line << r.deadline << r.alarm;
}

} // namespace

void TestAiParser::lineReadings_data()
{
    addReadingRows(readings());
}

// Also run by daysAsMeant on its own table, so the column names fetched here are shared by both.
void TestAiParser::lineReadings()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, line);
    QFETCH(QDate, deadline);
    QFETCH(QDateTime, alarm);

    fixClock(now);
    const TaskItem task = only(line);
    // An absent deadline turns into an invalid date. One comparison thus covers both presence and
    // value, without dereferencing an empty optional.
    QCOMPARE(task.deadline.value_or(QDateTime()).date(), deadline);
    QCOMPARE(task.alarmDateTime.value_or(QDateTime()), alarm);
    // The AI analysis reads a line's alarm the same way.
    QCOMPARE(AiParserService::extractAlarmTime(line, now).value_or(QDateTime()), alarm);
}

void TestAiParser::daysAsMeant_data()
{
    addReadingRows(meantReadings());
}

// QFETCH looks a column up by name in the row now running, so the other checker can be called as a
// plain function. It works because both tables are built by addReadingRows, and a failure inside
// it is recorded against this row.
void TestAiParser::daysAsMeant()
{
    lineReadings();
}

// Checks a rule instead of exact results: wherever an alarm comes out, it must lie on a day its
// line allows. Since it compares with the parsed deadline and not the expected one, it still
// catches a parser and a row that drift apart together. The first line that breaks the rule ends
// the test, with its name as the message.
void TestAiParser::noAlarmOffItsDay()
{
    for (const Reading &r : readings() + meantReadings()) {
        // init ran just once for this whole loop, so the clock has to be moved for each line.
        fixClock(r.now);
        const TaskItem task = only(r.line);
        // The AI analysis drops a clock alarm of the model's by the same
        // reading: a day the rules cannot place gives none.
        if (readLineDay(r.line, r.now).unplaced)
            QVERIFY2(!task.alarmDateTime || r.kind == Kind::relative, r.name);
        // A line without an alarm has nothing further to check; the row-by-row tests decide
        // whether it should have had one.
        if (!task.alarmDateTime)
            continue;
        const QDateTime alarm = *task.alarmDateTime;
        // Equality is allowed, because an hour that is striking right now is kept as today's.
        QVERIFY2(alarm >= r.now, r.name);
        switch (r.kind) {
        // The end is included: a duration of 24 hours is the longest accepted and lands exactly
        // one day on.
        case Kind::relative:
            // A duration from now: within the day that follows.
            QVERIFY2(alarm <= r.now.addDays(1), r.name);
            break;
        // The night after a day reaches into the next date. "내일 밤 2시" read on the 13th has its
        // deadline on the 14th and rings on the 15th at 02:00. Requiring an hour before 6 keeps a
        // daytime alarm on the wrong date from passing as a night. The deadline is tested first,
        // so a missing one fails the check instead of being dereferenced.
        case Kind::night:
            QVERIFY2(task.deadline && alarm.date() == task.deadline->date().addDays(1) && alarm.time().hour() < 6,
                     r.name);
            break;
        // With a clock day given, the reading of the line must name the same day as the alarm;
        // this also covers "D-3 오후 2시", which has no deadline to compare with. The bound for a
        // line without a day is strict, because an alarm a full day away would mean that the same
        // hour today, equal to now, had been skipped.
        case Kind::clock:
            // Each clock alarm on the day the line pairs it with; a line of
            // two days checks that day, never just the first one read.
            if (r.clockDay.isValid())
                QVERIFY2(alarm.date() == r.clockDay && readLineDay(r.line, r.now).clockDay == r.clockDay, r.name);
            else if (task.deadline)
                QVERIFY2(alarm.date() == task.deadline->date(), r.name);
            else // a line that names no day rings within the day that follows
                QVERIFY2(alarm < r.now.addDays(1), r.name);
            break;
        }
    }
}

// Covers which lines are too short or too vague to act on, and the question each of them raises.
void TestAiParser::clarification_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("hint");  // null: no clarification

    // The expected hints are the exact texts shown to the user, so a change of wording has to be
    // made here too.
    QTest::newRow("two letters") << "ab" << "무슨 내용인지 더 적어주세요";
    QTest::newRow("one digit") << "7" << "무슨 내용인지 더 적어주세요";
    QTest::newRow("mixed short") << "a가" << "무슨 내용인지 더 적어주세요";
    // Length is not judged the same for all scripts: two Hangul syllables can be a full word and
    // raise no question, while two Latin letters do.
    QTest::newRow("two hangul") << "수업" << QString();
    // Four Latin characters get a milder question than two, and five get none. The next rows show
    // that a known keyword such as "due" or "PPT" lifts the question from a short line.
    QTest::newRow("ascii four") << "abc1" << "이게 뭔지 좀 더 알려주세요";
    QTest::newRow("urgent word") << "due" << QString();
    QTest::newRow("class word") << "PPT1" << QString();
    QTest::newRow("five letters") << "abcde" << QString();
    QTest::newRow("question") << "이거 뭐지?" << "확인이 필요한 항목이에요";
    // The line is both short and a question; the question mark decides which hint is given.
    QTest::newRow("short question") << "ab?" << "확인이 필요한 항목이에요";
    // Length is judged after the box is taken off, so what counts is the single "x".
    QTest::newRow("checkbox leaves little") << "[ ] x" << "무슨 내용인지 더 적어주세요";
    // A date that does not exist is named back, in the line's language.
    QTest::newRow("february 30") << "2월 30일 마감" << "2월 30일은(는) 달력에 없는 날짜예요. 어느 날인가요?";
    QTest::newRow("april 31 slash") << "4/31 회의" << "4/31은(는) 달력에 없는 날짜예요. 어느 날인가요?";
    QTest::newRow("full date") << "2024-02-30 보고" << "2024-02-30은(는) 달력에 없는 날짜예요. 어느 날인가요?";
    // The year word belongs to the date that is quoted back, because it is what makes the day
    // impossible: 2025 has no 29 February.
    QTest::newRow("next year's leap day")
        << "내년 2월 29일 정산" << "내년 2월 29일은(는) 달력에 없는 날짜예요. 어느 날인가요?";
    QTest::newRow("english") << "report due 2/30" << "There is no such date as 2/30. Which day is meant?";
    QTest::newRow("month out of range is no date to ask about") << "13/45 정리" << QString();
}

// Compares both the hint and its effect on the priority.
void TestAiParser::clarification()
{
    QFETCH(QString, line);
    QFETCH(QString, hint);
    // The AI analysis asks about a date that does not exist in the same words.
    const bool noSuchDate = hint.contains(QStringLiteral("달력에 없는")) || hint.contains(QStringLiteral("no such date"));
    // The day reading gives a hint only for an impossible date. For the other questions, which
    // concern the length or the question mark, it must give none, although the parser still asks.
    QCOMPARE(readLineDay(line, Clock::now()).impossibleDateHint,
             noSuchDate ? std::optional<QString>(hint) : std::nullopt);
    const TaskItem task = only(line);
    // Tests for a null string and not an empty one, as a null cell is how the table says that no
    // question is expected.
    QCOMPARE(task.needsClarification, !hint.isNull());
    QCOMPARE(task.clarificationHint.has_value(), !hint.isNull());
    if (!hint.isNull()) {
        QCOMPARE(*task.clarificationHint, hint);
        // The unclear priority and a pending question go together in both directions; the other
        // branch checks that a line without a question never gets it.
        QCOMPARE(task.priority, TaskPriority::unclear);
    } else {
        QVERIFY(task.priority != TaskPriority::unclear);
    }
}

// Covers the marks taken off the front of a line and which of them count as done.
void TestAiParser::prefixesAndCompletion_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("displayText");
    QTest::addColumn<bool>("completed");

    QTest::newRow("checked box") << "[x] 보고서 제출" << "보고서 제출" << true;
    QTest::newRow("checked capital") << "[V] 보고서" << "보고서" << true;
    QTest::newRow("check emoji") << "✅ 장보기" << "장보기" << true;
    QTest::newRow("check mark") << "✓장보기" << "장보기" << true;
    QTest::newRow("boxed check mark") << "[✓] 장보기" << "장보기" << true;
    // The marks are taken off in a fixed order, box before bullet. Once the bullet is gone the box
    // is not looked for again, so it stays in the text and the task is not completed.
    QTest::newRow("bullet before box") << "- [x] a" << "[x] a" << false;
    QTest::newRow("open box") << "[ ] 장보기" << "장보기" << false;
    // Box, bullet, number and open square are each taken off once, in just this order. The run of
    // blanks inside the text then shrinks to one.
    QTest::newRow("every prefix once") << "[ ] • 1) ☐ 과제   제출" << "과제 제출" << false;
    QTest::newRow("numbering") << "12. 우유 사기" << "우유 사기" << false;
    QTest::newRow("numbering without blank") << "3)우유" << "우유" << false;
    // A number with a dot is a list number only when no digit follows directly; otherwise the
    // title would lose its "1.". A closing bracket needs no blank after it, as the row above
    // shows.
    QTest::newRow("decimal is no numbering") << "1.5kg 사기" << "1.5kg 사기" << false;
    QTest::newRow("bullet only once") << "- - 우유" << "- 우유" << false;
    QTest::newRow("blanks collapse") << QString::fromUtf8("회의\u3000\u3000준비\t자료") << "회의 준비 자료" << false;
    // The emoji takes two UTF-16 units, so it is not the single character a box may hold. The
    // bracket is part of the text.
    QTest::newRow("box of two units is text") << "[😀] 웃기" << "[😀] 웃기" << false;
}

void TestAiParser::prefixesAndCompletion()
{
    QFETCH(QString, line);
    QFETCH(QString, displayText);
    QFETCH(bool, completed);
    // The added blanks must vanish from both the raw and the shown text. Marks, by contrast, stay
    // in the raw text and leave only the shown one.
    const TaskItem task = only(QStringLiteral("  ") + line + QStringLiteral("  "));
    QCOMPARE(task.rawText, line);
    QCOMPARE(task.displayText, displayText);
    QCOMPARE(task.isCompleted, completed);
}

// Separates headers, frames and rules from lines that merely resemble them.
void TestAiParser::linesThatGiveNoTask_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("givesTask");

    QTest::newRow("bracket header") << "[오늘 할 일]" << false;
    QTest::newRow("hash header") << "## 이번주" << false;
    QTest::newRow("dash frame") << "-- 메모 --" << false;
    QTest::newRow("equals frame") << "===주간===" << false;
    QTest::newRow("spaced separator") << "= = =" << false;
    QTest::newRow("long separator") << "*-*-*-*" << false;
    // A frame counts as one even when nothing but a blank is inside.
    QTest::newRow("frame around blank") << "-- --" << false;
    // Here a mark is taken off and no text is left, so the line is dropped instead of giving an
    // untitled task.
    QTest::newRow("only a box") << "[ ]" << false;
    QTest::newRow("only a bullet") << "•" << false;
    QTest::newRow("two dashes are a bullet and a dash") << "--" << true;
    // A frame needs the same sign at both ends. With the end missing or different, the line is an
    // ordinary task.
    QTest::newRow("open frame") << "-- 메모" << true;
    QTest::newRow("mixed frame") << "-- 메모 ==" << true;
    QTest::newRow("bracket then text") << "[a] 장보기" << true;
    QTest::newRow("spaced dashes with text") << "- - 메모 - -" << true;
}

void TestAiParser::linesThatGiveNoTask()
{
    QFETCH(QString, line);
    QFETCH(bool, givesTask);
    // Calls the parser directly, because only() would abort the run on the lines that give
    // nothing.
    QCOMPARE(AiParserService().parseNotes(line).size(), givesTask ? 1 : 0);
}

void TestAiParser::headersCountForLineIndexes()
{
    // Counted from 0, the two tasks stand at 5 and 8: four header or rule lines and an empty one
    // come first, then a rule and a line of blanks lie between them. Skipped lines must keep their
    // numbers, or an index would no longer point at its line in the memo.
    const QString memo = QStringLiteral("[오늘 할 일]\n## 이번주\n-- 메모 --\n= = =\n\n장보기 목록\n---\n   \n세탁소 들르기");
    const QList<TaskItem> tasks = AiParserService().parseNotes(memo);
    QCOMPARE(tasks.size(), 2);
    QCOMPARE(tasks.at(0).lineIndex, 5);
    QCOMPARE(tasks.at(0).rawText, QStringLiteral("장보기 목록"));
    QCOMPARE(tasks.at(1).lineIndex, 8);
}

// Windows line ends must neither leave a carriage return in the text nor add to the line count.
void TestAiParser::crlfLineEnds()
{
    const QList<TaskItem> tasks =
        AiParserService().parseNotes(QStringLiteral("장보기 목록\r\n\r\n오후 3시 회의\r\n"));
    // A wrong size returns here, before at() is asked for an element that is not there.
    QCOMPARE(tasks.size(), 2);
    QCOMPARE(tasks.at(0).rawText, QStringLiteral("장보기 목록"));
    QCOMPARE(tasks.at(0).lineIndex, 0);
    QCOMPARE(tasks.at(1).rawText, QStringLiteral("오후 3시 회의"));
    // The empty line between the two still counts, so the second task has index 2 and not 1.
    QCOMPARE(tasks.at(1).lineIndex, 2);
    QCOMPARE(*tasks.at(1).alarmDateTime, at(2024, 12, 13, 15));
}

void TestAiParser::blankTextGivesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    // Besides the ASCII blanks these are the ideographic space, the no-break space and the byte
    // order mark, which all have to count as nothing.
    QTest::newRow("blanks and line ends") << QString::fromUtf8(" \n\t\r\n\u3000\u00a0\ufeff\n");
    QTest::newRow("only headers") << "# a\n[b]\n---";
}

void TestAiParser::blankTextGivesNothing()
{
    QFETCH(QString, text);
    QVERIFY(AiParserService().parseNotes(text).isEmpty());
}

void TestAiParser::idsAreFreshUuids()
{
    // The fixed 4 is the version digit and the set 8, 9, a, b is the variant of a random UUID. The
    // anchors demand that the id is nothing else, so braces, capitals or a trailing line end fail.
    static const QRegularExpression uuidV4(
        QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
    const QString memo = QStringLiteral("회의 준비\n회의 준비");
    QSet<QString> ids;
    // Two equal lines parsed twice give four tasks. Their ids may depend neither on the text nor
    // on the line index, so the set must reach four.
    for (const TaskItem &task : AiParserService().parseNotes(memo) + AiParserService().parseNotes(memo)) {
        QVERIFY2(uuidV4.match(task.id).hasMatch(), qPrintable(task.id));
        ids.insert(task.id);
    }
    QCOMPARE(ids.size(), 4);
}

// Checks the complete order: first by priority, then by day count with undated tasks last, then by
// place in the memo.
void TestAiParser::order()
{
    const QString memo = QStringLiteral(
        "장보기 목록\n"        // 0 today, no dDay
        "언젠가 여행 가기\n"   // 1 someday
        "D-10 발표\n"          // 2 scheduled 10
        "세탁소 들르기\n"      // 3 today, no dDay
        "D-20 발표\n"          // 4 scheduled 20
        "보고서 제출\n"        // 5 urgent, no dDay
        "D-2 준비물\n"         // 6 urgent 2
        "ab\n"                 // 7 unclear
        "D-9 논문\n"           // 8 scheduled 9
        "D-9 세미나\n"         // 9 scheduled 9 (equal: line order)
        "D-2 서류");           // 10 urgent 2 (equal: line order)
    QList<int> lines;
    for (const TaskItem &task : AiParserService().parseNotes(memo))
        lines.append(task.lineIndex);
    // The urgent tasks lead with 6 and 10, both 2 days off and so in line order, then the undated
    // 5. The undated today tasks 0 and 3 follow, then the scheduled ones at 9, 9, 10 and 20 days,
    // the someday task and last the unclear one.
    QCOMPARE(lines, (QList<int>{6, 10, 5, 0, 3, 8, 9, 2, 4, 1, 7}));
}

// Uses enough tasks with equal keys that an unstable sort would be likely to show.
void TestAiParser::largeMemoIsSortedAndStable()
{
    const QStringList kinds = {
        QStringLiteral("D-%1 발표"), QStringLiteral("장보기 %1"), QStringLiteral("%1/28 제출"),
        QStringLiteral("언젠가 %1"), QStringLiteral("x%1?"), QStringLiteral("# 머리 %1"),
        QStringLiteral("오늘 %1시"), QString(),
    };
    QStringList lines;
    for (int i = 0; i < 400; ++i) {
        // 7 and 8 share no factor, so each run of 8 lines uses every kind once, in mixed order. In
        // 400 lines each kind occurs 50 times, and the six kinds that give a task make the 300
        // expected at the end.
        const QString &kind = kinds.at((i * 7) % kinds.size());
        // The blank kind has no place marker, and arg() would print a warning for it. Taking the
        // remainder by 13 repeats the numbers, which creates the equal keys this test needs.
        lines.append(kind.isEmpty() ? kind : kind.arg(i % 13));
    }
    const QList<TaskItem> tasks = AiParserService().parseNotes(lines.join(QLatin1Char('\n')));

    QSet<int> seen;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        // Guards against a task that the sort duplicated, which would also hide a lost one from
        // the count.
        QVERIFY(!seen.contains(tasks.at(i).lineIndex));
        seen.insert(tasks.at(i).lineIndex);
        if (i == 0)
            continue;
        const TaskItem &before = tasks.at(i - 1);
        const TaskItem &after = tasks.at(i);
        const int order = AiParserService::compareTasks(before, after);
        // Neighbours must be in strict order or, when they compare equal, in line order. This is
        // what stability means here, because compareTasks may call two dated tasks equal whatever
        // their lines are.
        QVERIFY(order < 0 || (order == 0 && before.lineIndex < after.lineIndex));
    }
    QCOMPARE(tasks.size(), 300);  // every line but the headers and the blank ones
}

// Priorities are given as their plain numbers, so these rows depend on the order in which the enum
// declares its values: lower sorts first.
void TestAiParser::compareTasks_data()
{
    QTest::addColumn<int>("priorityA");
    QTest::addColumn<QVariant>("dDayA");
    QTest::addColumn<int>("lineA");
    QTest::addColumn<int>("priorityB");
    QTest::addColumn<QVariant>("dDayB");
    QTest::addColumn<int>("lineB");
    QTest::addColumn<int>("sign");

    // The task with the far smaller day count still comes second, since the day count matters only
    // within one priority.
    QTest::newRow("priority first") << 0 << QVariant(30) << 9 << 1 << QVariant(1) << 0 << -1;
    QTest::newRow("smaller dDay") << 3 << QVariant(8) << 9 << 3 << QVariant(12) << 0 << -1;
    QTest::newRow("negative dDay first") << 0 << QVariant(-5) << 9 << 0 << QVariant(0) << 0 << -1;
    // Two dated tasks with the same count compare equal although their lines differ. Undated ones
    // are told apart by line, as the row for line order shows.
    QTest::newRow("equal dDays") << 0 << QVariant(2) << 9 << 0 << QVariant(2) << 0 << 0;
    QTest::newRow("dated before undated") << 2 << QVariant() << 0 << 2 << QVariant(0) << 9 << 1;
    QTest::newRow("line order") << 2 << QVariant() << 3 << 2 << QVariant() << 1 << 1;
    QTest::newRow("same task") << 5 << QVariant() << 3 << 5 << QVariant() << 3 << 0;
    // Subtracting these two counts would overflow and could turn the sign around, so the
    // comparison must not be done by a difference.
    QTest::newRow("extreme dDays") << 0 << QVariant(std::numeric_limits<qint64>::min()) << 0 << 0
                                   << QVariant(std::numeric_limits<qint64>::max()) << 0 << -1;
}

// Sets just the three fields that the comparison is tested on and leaves the others at their
// defaults.
void TestAiParser::compareTasks()
{
    QFETCH(int, priorityA);
    QFETCH(QVariant, dDayA);
    QFETCH(int, lineA);
    QFETCH(int, priorityB);
    QFETCH(QVariant, dDayB);
    QFETCH(int, lineB);
    QFETCH(int, sign);

    TaskItem a;
    a.priority = TaskPriority(priorityA);
    a.lineIndex = lineA;
    if (dDayA.isValid())
        a.dDay = dDayA.toLongLong();
    TaskItem b;
    b.priority = TaskPriority(priorityB);
    b.lineIndex = lineB;
    if (dDayB.isValid())
        b.dDay = dDayB.toLongLong();

    // Only the sign of the result has a meaning, so it is reduced to -1, 0 or 1 before the check.
    const auto signOf = [](int n) { return (n > 0) - (n < 0); };
    QCOMPARE(signOf(AiParserService::compareTasks(a, b)), sign);
    // Swapping the arguments must turn the sign around. A comparison that breaks this has no valid
    // order to sort by.
    QCOMPARE(signOf(AiParserService::compareTasks(b, a)), -sign);
}

void TestAiParser::oversizedLines()
{
    // Long runs must neither overflow a number nor fall off a backtracking
    // cliff into a wrong "no match".
    const QString digits(100000, QLatin1Char('7'));
    // The count is far too large and is dropped, but that must not spoil the rest of the line: the
    // 30 minutes are still read and give 09:30.
    TaskItem task = only(QStringLiteral("D-") + digits + QStringLiteral(" 30분 후"));
    QVERIFY(!task.dDay);
    QCOMPARE(*task.alarmDateTime, at(2024, 12, 13, 9, 30));

    const QString blanks(100000, QLatin1Char(' '));
    // One hour and thirty minutes make 90 minutes, hence 10:30, even with 100000 blanks in each
    // gap. In the shown text each gap shrinks to a single blank.
    task = only(QStringLiteral("1") + blanks + QStringLiteral("시간") + blanks + QStringLiteral("30") + blanks
                + QStringLiteral("분") + blanks + QStringLiteral("후"));
    QCOMPARE(*task.alarmDateTime, at(2024, 12, 13, 10, 30));
    QCOMPARE(task.displayText, QStringLiteral("1 시간 30 분 후"));

    QString repeated;
    for (int i = 0; i < 10000; ++i)
        repeated += QStringLiteral("오후 3시 ");
    // With ten thousand times to choose from, the result is the same as for one: 15:00 today.
    task = only(repeated);
    QCOMPARE(*task.alarmDateTime, at(2024, 12, 13, 15));

    // An hour count that fits no integer gives no alarm, and the second run of digits after it
    // must not be taken for one either.
    task = only(digits + QStringLiteral("시간 후 ") + digits);
    QVERIFY(!task.alarmDateTime);
    QVERIFY(!task.dDay);
}

void TestAiParser::surrogatesInLongLines()
{
    // A line is checked as UTF-16 once; pieces of it and the copies the
    // rules read must still match as the whole line does, and a line that
    // is no UTF-16 must match nothing rather than be read unchecked.
    fixClock(at(2026, 12, 15, 10));
    // Lies outside the basic plane and so takes two UTF-16 units, which a reading that cuts a line
    // in pieces could split.
    const QString emoji = QStringLiteral("\U0001F600");
    QString line;
    for (int i = 0; i < 2000; ++i)
        line += emoji + QStringLiteral(" 자정 10분 후 ");
    // At 10:00 today's midnight is over, so the next one is meant: 00:00 on the 16th plus 10
    // minutes.
    QCOMPARE(only(line).alarmDateTime, std::optional(at(2026, 12, 16, 0, 10)));
    // The emoji stands right where the correction cuts the line. The day given up is the 16th and
    // the one kept is the 17th, at 14:00.
    QCOMPARE(only(QStringLiteral("내일 말고") + emoji + QStringLiteral(" 모레 오후 2시")).alarmDateTime,
             std::optional(at(2026, 12, 17, 14)));
    // Tests the pairing of a time with the day in its own clause: the 18th, not the 20th that
    // comes first.
    QCOMPARE(only(emoji + QStringLiteral(" 12/20 발표, ") + emoji + QStringLiteral(" 12/18 15:00 리허설")).alarmDateTime,
             std::optional(at(2026, 12, 18, 15)));
    // Tests a range with an emoji before its time. The alarm belongs to the start of the range,
    // Monday the 21st.
    QCOMPARE(only(emoji + QStringLiteral(" 월요일부터 금요일까지 ") + emoji + QStringLiteral(" 오전 9시")).alarmDateTime,
             std::optional(at(2026, 12, 21, 9)));

    // The first half of a surrogate pair without its second half, which makes any line holding it
    // invalid UTF-16.
    const QChar lone(char16_t(0xD83D));
    // Both lines would give an alarm without the stray unit. It is put once at the end and once at
    // the start, so its place does not matter.
    QVERIFY(!only(QStringLiteral("오후 3시 회의 ") + lone).alarmDateTime);
    QVERIFY(!only(lone + QStringLiteral(" 30분 후 전화")).alarmDateTime);
}

void TestAiParser::clockChangesKeepWallTime()
{
    // Days are calendar days and hours are wall-clock hours, also across a
    // daylight-saving change: "tomorrow" is midnight, "8 o'clock" is 08:00.
    const QByteArray oldTz = qgetenv("TZ");
    // Replaces the Seoul zone of the suite for this test alone.
    qputenv("TZ", "America/New_York");
    // The C library keeps the zone it read before, so it has to be told to look at the variable
    // again.
    tzset();
    // A failed check or a skip returns from the middle of the function, so the zone is put back by
    // a guard and not by code at the end. Otherwise the tests after this one would run on New York
    // time.
    const auto restore = qScopeGuard([&oldTz] {
        // A null array means that the variable was not set at all, which differs from set but
        // empty, so it is removed again and not written back as an empty value.
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    });
    // At noon on this day New York keeps summer time, 4 hours behind UTC. Any other offset means
    // that the zone could not be loaded, and the checks below would fail for a reason that has
    // nothing to do with the parser.
    if (QDateTime(QDate(2024, 3, 10), QTime(12, 0)).offsetFromUtc() != -4 * 3600)
        QSKIP("no time-zone data for America/New_York");

    fixClock(at(2024, 3, 10, 9));  // the day clocks jump from 02:00 to 03:00
    TaskItem task = only(QStringLiteral("내일 회의"));
    QCOMPARE(*task.deadline, at(2024, 3, 11));
    // The day from midnight to midnight has just 23 hours here. Dividing the seconds between by
    // 86400 would give 0.
    QCOMPARE(*task.dDay, 1);

    fixClock(at(2024, 3, 9, 9));
    task = only(QStringLiteral("오전 8시 회의"));
    // 08:00 on the 9th has passed, so the alarm moves to the 10th. Adding 24 hours instead of a
    // calendar day would give 09:00, because one hour is missing that night.
    QCOMPARE(*task.alarmDateTime, at(2024, 3, 10, 8));
    fixClock(at(2024, 3, 10, 1, 30));
    task = only(QStringLiteral("60분 후"));  // a real hour later
    // 02:00 to 03:00 does not exist on this day, so an hour after 01:30 reads 03:30 on the clock.
    QCOMPARE(*task.alarmDateTime, at(2024, 3, 10, 3, 30));

    // A Sunday with 25 hours. "이번주" gives the Sunday after it, the 10th, and the distance must be
    // exactly 7 days despite the extra hour.
    fixClock(at(2024, 11, 3, 9));  // the day clocks fall back from 02:00 to 01:00
    task = only(QStringLiteral("이번주 정리"));
    QCOMPARE(*task.deadline, at(2024, 11, 10));
    QCOMPARE(*task.dDay, 7);

    // Days counted over the change stay calendar days at the written hour.
    fixClock(at(2026, 10, 30, 10));  // a Friday; clocks fall back on 1 November
    task = only(QStringLiteral("D-3 오후 2시 발표"));
    // Three times 24 hours from Friday 14:00 would end at 13:00 on Monday, after the clocks fall
    // back. The written hour has to win.
    QCOMPARE(*task.alarmDateTime, at(2026, 11, 2, 14));
    task = only(QStringLiteral("다음 주말 오후 2시 등산"));
    // Friday 30 October belongs to the week that ends on 1 November, so the next weekend starts on
    // Saturday the 7th.
    QCOMPARE(*task.deadline, at(2026, 11, 7));
    QCOMPARE(*task.alarmDateTime, at(2026, 11, 7, 14));
    fixClock(at(2026, 11, 1, 0, 30));
    task = only(QStringLiteral("두 시간 뒤 전화"));  // two real hours: 01:30 the second time
    // 01:30 occurs twice on this day, so at() could not say which one is meant. The expected value
    // is therefore built by adding 7200 real seconds to 00:30.
    QCOMPARE(*task.alarmDateTime, at(2026, 11, 1, 0, 30).addSecs(7200));
}

// Creates a main function with a core application and no GUI, so the tests also run without a
// display.
QTEST_GUILESS_MAIN(TestAiParser)
#include "test_ai_parser.moc"

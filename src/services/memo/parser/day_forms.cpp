/*
 * Keeps a table of regular expression fragments for day-like words, each tagged with a kind, and
 * joins them into one alternation for the caller to compile. The macros above the table are
 * spliced into its rows by string literal concatenation, so a change to one reaches each row that
 * uses it. The fragments hold no capturing groups, so a caller's own group numbers stay as they
 * are when the result is embedded. English words are written in lower case and match "Dec 22" only
 * when the caller compiles without regard to case.
 */
#include "services/memo/parser/day_forms.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace MemoParser {

namespace {

struct DayForm
{
    const char *pattern;  // any case; "\s" stands for the blank class
    // A row has one kind, but one text may meet several: "다음 달 20일" matches changesDay by "다음 달"
    // and names by "20일".
    DayFormKind kind;
    const char *example;
};

constexpr DayFormKind kNames = DayFormKind::names;

constexpr DayFormKind kChangesDay = DayFormKind::changesDay;

constexpr DayFormKind kCountsDays = DayFormKind::countsDays;

#define WEEKDAY_KO "[월화수목금토일]요일"

// The lookaheads keep 주 from matching inside a longer word: "지난주에" passes because 에 is a listed
// particle, "지난 주문" does not.
#define WEEK_KO "주(?:말|차|(?![가-힣])|(?=에|의|는|엔|까지))"

// Full names only; short ones such as "fri" have a row of their own.
#define WEEKDAY_EN "(?:mon|tues|wednes|thurs|fri|satur|sun)day"

// In "a few days" the first branch takes "a", fails at "few", and the engine falls back to the
// longer branch.
#define COUNT_EN "(?:an?|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|several|(?:a\\s++)?few" \
                 "|(?:a\\s++)?couple(?:\\s++of)?)"

// It has no letter guards, so each row using it must add them.
#define MONTH_EN "(?:january|february|march|april|may|june|july|august|september|october|november|december" \
                 "|jan|feb|mar|apr|jun|jul|aug|sept?|oct|nov|dec)"

// Lookbehinds stop a match from starting inside a number: in "1.5일 후" the 1 is followed by a dot
// and the 5 is barred by it. March and May are left out of the bare month branch, so "may call" is
// no day while "may 5" is.
const DayForm kDayForms[] = {
    // Korean.
    {"(?<![0-9.])[0-9]++\\s*+(?:일|주일?|달|개월|년)\\s*+(?:후|뒤|만에|이내|안에|내)", kCountsDays, "3일 후, 2주 뒤, 1년 안에"},
    {"(?:한|두|세|네|몇)\\s*+(?:주일?|달|개월|해)\\s*+(?:후|뒤|만에|이내|안에)", kCountsDays, "한 달 후, 두 주 뒤"},
    // Days counted in words, native and Sino-Korean.
    {"(?<![가-힣])(?:하루|이틀|사흘|나흘|닷새|엿새|이레|여드레|아흐레|열흘|보름)\\s*+"
     "(?:후|뒤|만에|이내|안에|내|전|째|있다가|지나)"
     "|(?<![가-힣])(?:[일이삼사오육칠팔구]?십[일이삼사오육칠팔구]?|[일이삼사오육칠팔구])\\s*+(?:일|주일?|개월|년)\\s*+"
     "(?:후|뒤|만에|이내|안에|내|전)",
     kCountsDays, "이틀 뒤, 보름 후, 일주일 뒤, 삼 일 후"},
    // A day of the month without its month; not "3일간", "20 일정".
    {"(?<![0-9.:/\\-])[0-9]{1,2}\\s*+일(?![가-힣])"
     "|(?<![0-9.:/\\-])[0-9]{1,2}\\s*+일(?=에|까지|부터|오전|오후|저녁|밤|아침|새벽|낮|쯤|경|은|는|이|의|날|마감|전|자|로|엔)",
     kNames, "20일, 오는 15일에, 3일까지"},
    // A month without its day; not "3 월요일".
    {"(?<![0-9])[0-9]{1,2}\\s*+월(?!\\s*+[0-9])(?!요일)", kNames, "3월, 12월 말"},
    {"주말|월말|월초|연말|연초|말일|초순|중순|하순|글피|그날|전날|다음\\s*+날|이튿날|당일|어제|그저께|그제|모레", kNames,
     "주말, 월말, 그날, 전날, 어제"},
    {"다음\\s*+달|담달|이번\\s*+달|지난\\s*+달|저번\\s*+달|올해|금년|내년|작년|다음\\s*+해", kChangesDay,
     "다음달, 이번 달, 지난달, 올해, 내년"},
    {"(?:지난|저번)\\s*+(?:" WEEK_KO "|" WEEKDAY_KO ")", kChangesDay, "지난주, 지난 금요일, 저번 주"},
    {"(?:첫|둘|두|셋|세|넷|네|다섯|[0-9]{1,2})\\s*+(?:번\\s*+)?째\\s*+(?:" WEEK_KO "|" WEEKDAY_KO "|날)"
     "|첫\\s*+(?:" WEEK_KO "|" WEEKDAY_KO ")",
     kChangesDay, "첫째 주, 둘째 토요일, 2번째 주, 첫 월요일"},
    {"마지막\\s*+(?:" WEEK_KO "|날|" WEEKDAY_KO ")", kChangesDay, "마지막 주, 마지막 금요일"},
    // English.
    {"(?<![a-z])(?:next|this|last)\\s++(?:month|year)(?![a-z])", kChangesDay, "next month, this year"},
    {"(?<![a-z])last\\s++(?:week|weekend|night|" WEEKDAY_EN ")(?![a-z])", kChangesDay, "last friday, last week"},
    {"(?<![a-z])(?:weekend|yesterday|(?:the\\s++)?(?:day|night)\\s++before|the\\s++next\\s++day"
     "|end\\s++of\\s++(?:the\\s++)?(?:week|month|year))(?![a-z])",
     kNames, "weekend, yesterday, the day before"},
    {"(?<![a-z])in\\s++[0-9]++\\s*+(?:days?|weeks?|months?|years?)(?![a-z])"
     "|(?<![0-9])[0-9]++\\s*+(?:days?|weeks?|months?|years?)\\s++(?:later|from\\s++now)(?![a-z])",
     kCountsDays, "in 3 days, 2 weeks later"},
    {"(?<![a-z])(?:in|within|after)\\s++" COUNT_EN "\\s++(?:days?|weeks?|months?|years?)(?![a-z])"
     "|(?<![a-z])" COUNT_EN "\\s++(?:days?|weeks?|months?|years?)\\s++(?:later|from\\s++(?:now|today|tomorrow)|ago|hence)(?![a-z])"
     "|(?<![a-z])fortnights?(?![a-z])",
     kCountsDays, "in two days, a week from now, a fortnight"},
    {"(?<![a-z])" MONTH_EN "\\.?\\s*+[0-9]{1,2}(?![0-9:])"
     "|(?<![0-9])[0-9]{1,2}(?:st|nd|rd|th)?\\s*+(?:of\\s++)?" MONTH_EN "(?![a-z])"
     "|(?<![a-z])(?:january|february|april|june|july|august|september|october|november|december)(?![a-z])",
     kNames, "Dec 22, 22 December, in October"},
    {"(?<![a-z0-9])[0-9]{1,2}(?:st|nd|rd|th)(?![a-z])", kNames, "the 20th"},
    {"(?<![a-z])(?:mon|tue|tues|wed|thu|thur|thurs|fri|sat|sun)\\.?(?![a-z])", kNames, "sat, Fri."},
};

#undef WEEKDAY_KO

#undef WEEK_KO

#undef WEEKDAY_EN

#undef MONTH_EN

#undef COUNT_EN

} // namespace

QString joinedDayForms(std::optional<DayFormKind> only)
{
    QStringList parts;
    for (const DayForm &form : kDayForms) {
        // The literals are UTF-8 bytes; a class such as [가-힣] works only once decoded to UTF-16.
        if (!only || form.kind == *only)
            parts.append(QStringLiteral("(?:") + QString::fromUtf8(form.pattern) + QLatin1Char(')'));
    }
    // No group encloses the whole, so a caller adding text around it must wrap it first. A kind
    // without rows would give an empty pattern, which matches any text.
    return parts.join(QLatin1Char('|'));
}

} // namespace MemoParser

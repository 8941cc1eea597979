#include "services/memo/ai_parser_service.h"
#include "services/memo/line_day.h"

#include "l10n/strings.h"
#include "models/text_space.h"
#include "utils/clock.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringView>
#include <QtEndian>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <mutex>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Keywords. They are matched by plain containment in the lower-cased text
// (so "birthday" contains "ir"); one automaton finds every list that occurs
// in a single pass over the line, instead of ninety-odd substring searches.

enum KeywordList : quint32 {
    kToday = 1 << 0,
    kTomorrow = 1 << 1,
    kThisWeek = 1 << 2,
    kNextWeek = 1 << 3,
    kUrgent = 1 << 4,
    kClass = 1 << 5,
    kStartup = 1 << 6,
    kInvestment = 1 << 7,
    kSomeday = 1 << 8,
    kDayAfterTomorrow = 1 << 9,
    kWeekday = 1 << 10,
    kNumberWord = 1 << 11,
    kClockWord = 1 << 12,
    kCorrection = 1 << 13,
    kDayShift = 1 << 14,
    kReminder = 1 << 15,
    // Not a keyword list: set by the rule text when a number written in
    // words beside a time or a date could not be read whole.
    kUnreadNumber = 1 << 16,
    kWeekend = 1 << 17,
    kDayUnit = 1 << 18,
    kByDay = 1 << 19,
};

struct KeywordTable
{
    KeywordList list;
    std::initializer_list<const char16_t *> words;
};

const KeywordTable kKeywordTables[] = {
    {kToday, {u"오늘", u"투데이", u"today", u"지금"}},
    {kTomorrow, {u"내일", u"tomorrow", u"래일"}},
    {kThisWeek, {u"이번주", u"이번 주", u"this week", u"금주"}},
    {kNextWeek, {u"다음주", u"다음 주", u"next week", u"차주"}},
    {kUrgent, {u"급한", u"급함", u"긴급", u"마감", u"제출", u"deadline", u"due", u"asap", u"빨리",
               u"지금당장", u"오늘까지", u"당장", u"시급", u"마감임박", u"꼭", u"필수", u"반드시"}},
    {kClass, {u"수업", u"과제", u"레포트", u"리포트", u"시험", u"중간고사", u"기말고사", u"발표",
              u"ppt", u"교수", u"학교", u"강의", u"출석", u"퀴즈", u"텀프로젝트", u"팀프로젝트",
              u"조별", u"논문", u"세미나", u"실습", u"학점"}},
    {kStartup, {u"창업", u"공모전", u"해커톤", u"대회", u"피칭", u"pitch", u"사업계획", u"비즈니스",
                u"스타트업", u"startup", u"아이디어", u"프로토타입", u"mvp", u"앱개발", u"서비스",
                u"런칭", u"베타", u"데모데이"}},
    {kInvestment, {u"투자", u"펀딩", u"funding", u"ir", u"투자유치", u"밸류에이션", u"vc", u"엔젤",
                   u"시드", u"라운드", u"매출", u"재무", u"사업비", u"지원금", u"보조금", u"정부지원"}},
    {kSomeday, {u"언젠가", u"나중에", u"시간되면", u"여유되면", u"someday", u"eventually"}},
    // Not keyword lists of their own: they only say that a day word may be
    // in the line, so that lines without one skip the search for it.
    {kDayAfterTomorrow, {u"모레"}},
    {kWeekday, {u"요일", u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday", u"sunday"}},
    // A count written in words before an hour or a minute ("한 시간 후",
    // "오전 세시", "2시간 반 뒤", "in an hour"): the line is read with the
    // count as digits.
    {kNumberWord, {u"한시", u"한 시", u"한분", u"한 분",
                   u"두시", u"두 시", u"두분", u"두 분",
                   u"세시", u"세 시", u"세분", u"세 분",
                   u"네시", u"네 시", u"네분", u"네 분",
                   u"다섯시", u"다섯 시", u"다섯분", u"다섯 분",
                   u"여섯시", u"여섯 시", u"여섯분", u"여섯 분",
                   u"일곱시", u"일곱 시", u"일곱분", u"일곱 분",
                   u"여덟시", u"여덟 시", u"여덟분", u"여덟 분",
                   u"아홉시", u"아홉 시", u"아홉분", u"아홉 분",
                   u"열시", u"열 시", u"열분", u"열 분",
                   u"반 시간", u"반시간", u"시간 반", u"시간반", u"an hour", u"couple of hours"}},
    {kClockWord, {u"자정", u"정오", u"noon", u"midday", u"midnight"}},
    // "내일이 아니라 모레", "오전 말고 오후": what follows stands over what came before.
    {kCorrection, {u"아니라", u"말고"}},
    {kDayShift, {u"전날", u"다음날", u"다음 날", u"이튿날"}},
    // The line asks for a reminder: a duration in it is from now, whatever day it names.
    {kReminder, {u"알림", u"알려", u"리마인", u"remind"}},
    // English words a weekend or a count of days needs ("wee", since the
    // patterns' case folding reads the Kelvin sign as "k").
    {kWeekend, {u"weekend"}},
    {kDayUnit, {u"day", u"wee", u"month", u"year", u"fortnight"}},
    // The words before a day of the month in English ("by the 25th").
    {kByDay, {u"by", u"due", u"until", u"till", u"before"}},
};

// Sino-Korean numbers before minutes and months ("삼십분", "십 분", "삼월",
// "유월") and after a month ("3월 오일"): the line is read with them as
// digits too. Each syllable that can end or start such a number, with the
// unit, with or without a blank.
constexpr char16_t kSinoDigits[] = u"일이삼사오육칠팔구십";

// Aho-Corasick over UTF-16 code units: linear in the line, whatever it holds.
class KeywordMatcher
{
public:
    KeywordMatcher()
    {
        _nodes.emplace_back();
        for (const KeywordTable &table : kKeywordTables) {
            for (const char16_t *word : table.words)
                insert(QStringView(word), table.list);
        }
        for (const QChar digit : QStringView(kSinoDigits)) {
            for (const QStringView unit : {QStringView(u"분"), QStringView(u" 분"), QStringView(u"월"), QStringView(u" 월")})
                insert(QString(QString(digit) + unit.toString()), kNumberWord);
            // A day in words after a month in digits: "3월 오일".
            insert(QString(u"월" + QString(digit)), kNumberWord);
            insert(QString(u"월 " + QString(digit)), kNumberWord);
        }
        insert(u"유월", kNumberWord);
        insert(u"시월", kNumberWord);
        link();
        _rootChildren.assign(0x10000, -1);
        for (const auto &[c, next] : _nodes[0].children)
            _rootChildren[c] = next;
        _folded.assign(0x10000, 0);
        for (char32_t c = 0; c < 0x10000; ++c) {
            char16_t f = char16_t(c);
            if (f >= u'A' && f <= u'Z')
                f += u'a' - u'A';
            else if (f == 0x212A)
                f = u'k';
            if (_alphabet[f])
                _folded[c] = f;
        }
    }

    // Scans the text as if lower-cased. Keywords hold only lower-case ASCII,
    // blanks and Hangul, so the only case mappings that can complete one are
    // A-Z and the Kelvin sign (to "k"); every other letter lower-cases to
    // something no keyword contains. That spares a full Unicode toLower of
    // each line.
    // Also says whether the text holds an ASCII digit or a surrogate, to
    // spare the rules a second pass.
    quint32 scan(QStringView text, bool &hasDigit, bool &hasSurrogate) const
    {
        quint32 found = 0;
        int state = 0;
        bool digit = false;
        bool surrogate = false;
        for (const QChar ch : text) {
            digit = digit || (ch.unicode() >= u'0' && ch.unicode() <= u'9');
            const char16_t c = _folded[ch.unicode()];
            // A character no keyword holds sends every state back to the root.
            if (!c) {
                surrogate = surrogate || (ch.unicode() & 0xF800) == 0xD800;
                state = 0;
                continue;
            }
            int next = step(state, c);
            while (next < 0 && state != 0) {
                state = _nodes[state].fail;
                next = step(state, c);
            }
            state = next < 0 ? 0 : next;
            found |= _nodes[state].lists;
        }
        hasDigit = digit;
        hasSurrogate = surrogate;
        return found;
    }

private:
    struct Node
    {
        std::vector<std::pair<char16_t, int>> children;  // sorted by code unit
        int fail = 0;
        quint32 lists = 0;
    };

    // Most characters are read at the root, which looks them up in a table.
    int step(int state, char16_t c) const { return state == 0 ? _rootChildren[c] : child(state, c); }

    int child(int state, char16_t c) const
    {
        const auto &children = _nodes[state].children;
        const auto it = std::lower_bound(children.begin(), children.end(), c,
                                         [](const auto &entry, char16_t key) { return entry.first < key; });
        return it != children.end() && it->first == c ? it->second : -1;
    }

    void insert(QStringView word, quint32 list)
    {
        int state = 0;
        for (const QChar ch : word) {
            const char16_t c = ch.unicode();
            _alphabet.set(c);
            int next = child(state, c);
            if (next < 0) {
                next = int(_nodes.size());
                _nodes.emplace_back();
                auto &children = _nodes[state].children;
                children.insert(std::lower_bound(children.begin(), children.end(), std::make_pair(c, 0)),
                                {c, next});
            }
            state = next;
        }
        _nodes[state].lists |= list;
    }

    // Breadth-first, so every failure target is complete before it is used.
    void link()
    {
        std::vector<int> queue;
        for (const auto &[c, next] : _nodes[0].children)
            queue.push_back(next);
        for (size_t head = 0; head < queue.size(); ++head) {
            const int state = queue[head];
            for (const auto &[c, next] : _nodes[state].children) {
                int fail = _nodes[state].fail;
                int target = child(fail, c);
                while (target < 0 && fail != 0) {
                    fail = _nodes[fail].fail;
                    target = child(fail, c);
                }
                _nodes[next].fail = target < 0 ? 0 : target;
                _nodes[next].lists |= _nodes[_nodes[next].fail].lists;
                queue.push_back(next);
            }
        }
    }

    std::vector<Node> _nodes;
    std::bitset<0x10000> _alphabet;
    std::vector<int> _rootChildren;
    // Each code unit as the scan reads it (lower-cased as above), or 0 when no
    // keyword holds it.
    std::vector<char16_t> _folded;
};

const KeywordMatcher &keywords()
{
    static const KeywordMatcher matcher;
    return matcher;
}

// ---------------------------------------------------------------------------
// Patterns. Memo rules count U+3000 and the other Unicode blanks as "\s" and
// only ASCII digits as digits, so both are spelled out; case-insensitive
// words are spelled as [aA] classes so that no Unicode case folding (such as
// the Kelvin sign for "k") widens them. Runs of digits and blanks are matched
// possessively, and a number that starts a pattern may not start inside a
// longer number: neither changes which text matches first, but together they
// keep every search linear in the line, even for a line of 100,000 digits.

enum class Pattern {
    koreanFullDate,
    specificDate,
    monthDay,
    koreanMonthDay,
    dDay,
    hoursMinutesLater,
    minutesLater,
    hoursLater,
    inLater,
    koreanWeekday,
    englishWeekday,
    koreanMeridiemHour,
    meridiemFirst,
    clockTime,
    hourMeridiem,
    koreanHour,
    atHour,
    yearMonthDay,
    weekend,
    dDayCount,
    afterNoonOrMidnight,
    englishWeekend,
    englishNoonOrMidnight,
    ordinalDay,
    unplacedDay,
    dayModifier,
    dayCount,
    count
};

#define AFTER_WORDS "(?:뒤|후|[fF][rR][oO][mM] [nN][oO][wW]|[lL][aA][tT][eE][rR])"
#define AM_PM "(?:[aA]|[pP])\\.?[mM]\\.?"

// In Pattern order; "\s" stands for the blank class.
const char *const kPatternSources[int(Pattern::count)] = {
    // koreanFullDate: 2025년 4월 14일
    "(?<![0-9])([0-9]{4})\\s*+년\\s*+([0-9]{1,2})\\s*+월\\s*+([0-9]{1,2})\\s*+일",
    // specificDate: 2024-12-25, 2024.12.25
    "([0-9]{4})[/.\\-]([0-9]{1,2})[/.\\-]([0-9]{1,2})",
    // monthDay: 12/25, 12.25, 12/25/2025; never a piece of "1.2.3"
    "(?<![0-9.])([0-9]{1,2})[/.]([0-9]{1,2})(?:[/.]([0-9]{4}))?(?![0-9]|[/.][0-9])",
    // koreanMonthDay: 12월 25일
    "(?<![0-9])([0-9]{1,2})월\\s*+([0-9]{1,2})(?![0-9])",
    // dDay: D-3, d3
    "[Dd]-?([0-9]++)",
    // hoursMinutesLater: 1시간 30분 후
    "(?<![0-9])([0-9]++)\\s*+시간\\s*+([0-9]++)\\s*+분\\s*+(?:뒤|후)",
    // minutesLater: 30분 뒤, 5 min later
    "(?<![0-9])([0-9]++)\\s*+(?:분|[mM][iI][nN](?:[uU][tT][eE][sS]?)?)\\s*+" AFTER_WORDS,
    // hoursLater: 2시간 후, 2h from now, 2 hours later
    "(?<![0-9])([0-9]++)\\s*+(?:시간|[hH](?:[oO][uU][rR][sS]?|[rR][sS]?)?)\\s*+" AFTER_WORDS,
    // inLater: in 2 hours, in 30 min
    "(?<![A-Za-z])[iI][nN]\\s++([0-9]++)\\s*+(?:([hH](?:[oO][uU][rR][sS]?|[rR][sS]?)?)"
    "|[mM][iI][nN](?:[uU][tT][eE][sS]?|[sS])?)(?![A-Za-z])",
    // koreanWeekday: 금요일, 이번주 금요일, 다음 주 월요일
    "(?:(다다음\\s*+주|다음\\s*+주|이번\\s*+주|차주|금주)\\s*+)?([월화수목금토일])요일",
    // englishWeekday (any case): friday, this friday, next monday
    "(?<![a-z])(?:(this|next|coming)\\s++)?(mon|tues|wednes|thurs|fri|satur|sun)day(?![a-z])",
    // koreanMeridiemHour: 오후 3시, 오후3시30분, 저녁 7시 반, 오후 3:30
    "(오전|오후|아침|저녁|밤|새벽|낮)\\s*+([0-9]{1,2})\\s*+"
    "(?:시(?!간)(?:\\s*+([0-9]{1,2})\\s*+분|\\s*+(반))?|:([0-9]{2}))",
    // meridiemFirst: PM 3:30, am 9
    "(?<![A-Za-z])(" AM_PM ")\\s*+([0-9]{1,2})(?::([0-9]{2}))?(?![0-9])",
    // clockTime: 10:30 pm
    "([0-9]{1,2}):([0-9]{2})\\s*+(오전|오후|" AM_PM ")?",
    // hourMeridiem: 3pm, 3 p.m.
    "(?<![0-9:.])([0-9]{1,2})\\s*+(" AM_PM ")(?![A-Za-z])",
    // koreanHour: 3시, 15시 30분, 3시 반, 3시에; not "D-3 시험" or "3시간"
    "(?<![0-9\\-])([0-9]{1,2})시(?=$|[^가-힣]|에|까지|부터|반|쯤|경|정각|전|후|엔|도|는|이|로)"
    "(?:\\s*+([0-9]{1,2})\\s*+분|\\s*+(반))?",
    // atHour: at 3
    "(?<![A-Za-z])[aA][tT]\\s++([0-9]{1,2})(?![0-9:.])",
    // yearMonthDay: 올해 3월 1일, 내년 2월 28일, 25년 3월 1일
    "(?<![0-9])(올해|금년|이번\\s*+해|내년|다음\\s*+해|[0-9]{2}\\s*+년)\\s*+([0-9]{1,2})\\s*+월\\s*+([0-9]{1,2})\\s*+일",
    // weekend: 이번 주말, 다음주 주말, 다음주말
    "(?<![가-힣])(다다음|다음|이번)\\s*+주(?:\\s*+주)?\\s*+말(?!일)",
    // dDayCount: D-3, as a count of days for a clock time
    "(?<![A-Za-z0-9])[Dd]-([0-9]{1,4})(?![0-9])",
    // afterNoonOrMidnight: 자정 10분 후, 정오 1시간 전, 정오
    "(자정|정오)\\s*+(?:([0-9]{1,2})\\s*+시간\\s*+)?(?:([0-9]{1,4})\\s*+분\\s*+)?(뒤|후|전)?",
    // englishWeekend (any case): this weekend, next weekend
    "(?<![a-z])(this|next)\\s++weekend(?![a-z])",
    // englishNoonOrMidnight (any case): noon, at midday, 30 minutes after
    // midnight, an hour before noon
    "(?<![a-z0-9])(?:(?:([0-9]{1,2})\\s*+(?:hours?|hrs?|h)\\s*+)?(?:(?:and\\s++)?([0-9]{1,4})\\s*+(?:minutes?|mins?)\\s*+)?"
    "(after|past|before|to)\\s++(?:the\\s++)?)?(noon|midday|midnight)(?![a-z])",
    // ordinalDay (any case): by the 25th, due the 3rd at noon; not "the 25th
    // of May", "by the 2nd floor"
    "(?<![a-z])(?:by|due|until|till|before)\\s++(?:the\\s++)?([0-9]{1,2})(?:st|nd|rd|th)(?![a-z0-9])"
    "(?=\\s*+(?:$|(?!\\s)[^a-z]|(?:at|for|and|or|please|latest|noon|midnight|morning|afternoon|evening|night|eod)(?![a-z])))",
    // unplacedDay, dayModifier and dayCount: joined from the tables below
    nullptr,
    nullptr,
    nullptr,
};

// Day-like words that the rules above cannot place on the calendar. A line
// that holds one and no day the rules read gets no clock alarm: "20일 오후
// 3시" is not today at 15:00. The words marked as changing a day also void
// a weekday or a month and day the rules did read ("다음달 수요일" is not this
// week's Wednesday), unless a written year was read with them.
// A count of days from now ("이틀 뒤", "3일 후", "a week from now") is one of
// them too, and stronger: a clock time beside it belongs to that later day,
// so it gets no clock alarm even when the line also names a day the rules
// read ("내일 회의, 이틀 뒤 오후 3시 발표").
enum class DayFormKind { names, changesDay, countsDays };

struct DayForm
{
    const char *pattern;  // any case; "\s" stands for the blank class
    DayFormKind kind;
    const char *example;
};

constexpr DayFormKind kNames = DayFormKind::names;
constexpr DayFormKind kChangesDay = DayFormKind::changesDay;
constexpr DayFormKind kCountsDays = DayFormKind::countsDays;

#define WEEKDAY_KO "[월화수목금토일]요일"
// "주" as the week ("지난주", "첫째 주에"), not a word that starts with it ("주문").
#define WEEK_KO "주(?:말|차|(?![가-힣])|(?=에|의|는|엔|까지))"
#define WEEKDAY_EN "(?:mon|tues|wednes|thurs|fri|satur|sun)day"
#define COUNT_EN "(?:an?|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|several|(?:a\\s++)?few" \
                 "|(?:a\\s++)?couple(?:\\s++of)?)"
#define MONTH_EN "(?:january|february|march|april|may|june|july|august|september|october|november|december" \
                 "|jan|feb|mar|apr|jun|jul|aug|sept?|oct|nov|dec)"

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

// All the forms, or only those of one kind.
QString joinedDayForms(std::optional<DayFormKind> only)
{
    QStringList parts;
    for (const DayForm &form : kDayForms) {
        if (!only || form.kind == *only)
            parts.append(QStringLiteral("(?:") + QString::fromUtf8(form.pattern) + QLatin1Char(')'));
    }
    return parts.join(QLatin1Char('|'));
}

// Patterns whose English words match in any case.
bool isCaseless(Pattern which)
{
    return which == Pattern::englishWeekday || which == Pattern::unplacedDay || which == Pattern::dayModifier
           || which == Pattern::dayCount || which == Pattern::englishWeekend
           || which == Pattern::englishNoonOrMidnight || which == Pattern::ordinalDay;
}

#undef AFTER_WORDS
#undef AM_PM

// The patterns are compiled and matched the way QRegularExpression does it
// (UTF mode, JIT, invalid UTF-16 never matched, a larger JIT stack when the
// default one runs out), so every pattern reads the same. Calling PCRE2 here
// saves the per-call match object, context and captures list, which cost more
// than the match itself on a short line.
struct CompiledPattern
{
    pcre2_code_16 *code = nullptr;
    int groups = 0;
};

constexpr int kMaxGroups = 8;

CompiledPattern compile(Pattern which)
{
    const QString blank = QString::fromLatin1(TextSpace::kPatternSpaceClass);
    QString text = which == Pattern::unplacedDay   ? joinedDayForms(std::nullopt)
                   : which == Pattern::dayModifier ? joinedDayForms(DayFormKind::changesDay)
                   : which == Pattern::dayCount    ? joinedDayForms(DayFormKind::countsDays)
                                                   : QString::fromUtf8(kPatternSources[int(which)]);
    text.replace(QStringLiteral("\\s"), blank);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    CompiledPattern compiled;
    compiled.code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(text.utf16()), size_t(text.size()),
                                     PCRE2_UTF | (isCaseless(which) ? PCRE2_CASELESS : 0), &error, &errorOffset,
                                     nullptr);
    Q_ASSERT_X(compiled.code, "AiParserService", "a pattern does not compile");
    pcre2_jit_compile_16(compiled.code, PCRE2_JIT_COMPLETE);
    uint32_t groups = 0;
    pcre2_pattern_info_16(compiled.code, PCRE2_INFO_CAPTURECOUNT, &groups);
    Q_ASSERT(groups < uint32_t(kMaxGroups));
    compiled.groups = int(groups);
    return compiled;
}

// Each pattern is compiled when first used: some serve only rare lines.
const CompiledPattern &pattern(Pattern which)
{
    static std::array<CompiledPattern, size_t(Pattern::count)> patterns;
    static std::array<std::once_flag, size_t(Pattern::count)> compiled;
    std::call_once(compiled[size_t(which)], [which] { patterns[size_t(which)] = compile(which); });
    return patterns[size_t(which)];
}

// Whether a text is well-formed UTF-16: every high surrogate followed by a
// low one, and no low one alone.
bool isValidUtf16(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if ((c & 0xF800) != 0xD800)
            continue;
        if (c >= 0xDC00 || i + 1 == n || (text[i + 1].unicode() & 0xFC00) != 0xDC00)
            return false;
        ++i;
    }
    return true;
}

// A text checked once as well-formed UTF-16, for as long as this lives on
// its thread: the rules match many patterns against one line, often again
// and again from later offsets, and checking the whole subject at each of
// those calls made a long line quadratic. A piece of it that does not cut a
// surrogate pair is well-formed too.
class CheckedSubject
{
public:
    // plain: the text is known to hold no surrogate, so it needs no check.
    explicit CheckedSubject(QStringView text, bool plain = false)
        : _begin(text.utf16())
        , _end(text.utf16() + text.size())
        , _valid(plain || isValidUtf16(text))
        , _outer(innermost())
    {
        innermost() = this;
    }
    ~CheckedSubject() { innermost() = _outer; }
    CheckedSubject(const CheckedSubject &) = delete;
    CheckedSubject &operator=(const CheckedSubject &) = delete;

    // Whether the text is known to be well-formed; when it lies in no
    // checked text, or cuts a pair, it is not known.
    static bool knownValid(QStringView text)
    {
        const char16_t *begin = text.utf16();
        const char16_t *end = begin + text.size();
        for (const CheckedSubject *s = innermost(); s; s = s->_outer) {
            if (!s->_valid || begin < s->_begin || end > s->_end)
                continue;
            return text.isEmpty()
                   || ((text.front().unicode() & 0xFC00) != 0xDC00 && (text.back().unicode() & 0xFC00) != 0xD800);
        }
        return false;
    }

private:
    static const CheckedSubject *&innermost()
    {
        thread_local const CheckedSubject *top = nullptr;
        return top;
    }

    const char16_t *_begin;
    const char16_t *_end;
    bool _valid;
    const CheckedSubject *_outer;
};

// One thread's match data and JIT stack, kept across matches.
class MatchScratch
{
public:
    MatchScratch()
        : _data(pcre2_match_data_create_16(kMaxGroups, nullptr))
        , _context(pcre2_match_context_create_16(nullptr))
    {
        pcre2_jit_stack_assign_16(_context, &MatchScratch::stackOf, this);
    }
    ~MatchScratch()
    {
        pcre2_match_context_free_16(_context);
        pcre2_match_data_free_16(_data);
        if (_stack)
            pcre2_jit_stack_free_16(_stack);
    }
    MatchScratch(const MatchScratch &) = delete;
    MatchScratch &operator=(const MatchScratch &) = delete;

    // The match's result as pcre2_match gives it.
    int run(const pcre2_code_16 *code, QStringView text, qsizetype offset)
    {
        static const char16_t empty = 0;
        const auto subject = reinterpret_cast<PCRE2_SPTR16>(text.utf16() ? text.utf16() : &empty);
        // A text checked once, or one without surrogates, is valid UTF-16,
        // which PCRE2 would check again at more cost; any other text is left
        // to its check.
        const bool valid = CheckedSubject::knownValid(text)
                           || std::none_of(text.begin(), text.end(),
                                           [](QChar c) { return (c.unicode() & 0xF800) == 0xD800; });
        const uint32_t options = valid ? PCRE2_NO_UTF_CHECK : 0;
        int result = pcre2_match_16(code, subject, size_t(text.size()), size_t(offset), options, _data, _context);
        if (result == PCRE2_ERROR_JIT_STACKLIMIT && !_stack) {
            // The default JIT stack is 32K; a long run of digits or blanks can need more.
            _stack = pcre2_jit_stack_create_16(32 * 1024, 512 * 1024, nullptr);
            result = pcre2_match_16(code, subject, size_t(text.size()), size_t(offset), options, _data, _context);
        }
        return result;
    }
    const PCRE2_SIZE *offsets() const { return pcre2_get_ovector_pointer_16(_data); }

private:
    static pcre2_jit_stack_16 *stackOf(void *self) { return static_cast<MatchScratch *>(self)->_stack; }

    pcre2_match_data_16 *_data;
    pcre2_match_context_16 *_context;
    pcre2_jit_stack_16 *_stack = nullptr;
};

// A match's place and groups, read as PatternMatch reads them: a
// group that took no part starts and ends at -1 and captures a null text.
class PatternMatch
{
public:
    PatternMatch(Pattern which, QStringView text, qsizetype offset)
        : _text(text)
    {
        _spans.fill(-1);
        if (offset < 0 || offset > text.size())
            return;
        thread_local MatchScratch scratch;
        const CompiledPattern &compiled = pattern(which);
        const int result = scratch.run(compiled.code, text, offset);
        if (result <= 0)
            return;
        _matched = true;
        const PCRE2_SIZE *offsets = scratch.offsets();
        for (int i = 0; i < 2 * result; ++i)
            _spans[size_t(i)] = offsets[i] == PCRE2_UNSET ? -1 : qsizetype(offsets[i]);
    }

    bool hasMatch() const { return _matched; }
    qsizetype capturedStart(int group) const { return _spans[size_t(2 * group)]; }
    qsizetype capturedEnd(int group) const { return _spans[size_t(2 * group + 1)]; }
    qsizetype capturedLength(int group) const { return capturedEnd(group) - capturedStart(group); }
    QStringView capturedView(int group) const
    {
        const qsizetype start = capturedStart(group);
        return start < 0 ? QStringView() : _text.sliced(start, capturedLength(group));
    }
    QString captured(int group) const { return capturedView(group).toString(); }

private:
    QStringView _text;
    std::array<qsizetype, 2 * kMaxGroups> _spans;
    bool _matched = false;
};

PatternMatch firstMatch(Pattern which, QStringView text)
{
    return PatternMatch(which, text, 0);
}

// The match after the previous one. Unlike a global match iterator, which
// searches for the next match as soon as it hands one out, this searches
// only when asked: most loops stop at their first match. No pattern matches
// the empty text, so the search goes on where the previous match ended.
PatternMatch nextMatch(Pattern which, QStringView text, const PatternMatch &previous)
{
    return PatternMatch(which, text, previous.capturedEnd(0));
}

// A digit run as a number; a run too long for 64 bits is no number.
std::optional<qint64> toNumber(QStringView digits)
{
    // The runs the patterns capture are short: read them here rather than
    // through the locale-aware conversion, which costs more than the match.
    if (!digits.isEmpty() && digits.size() <= 18) {
        qint64 n = 0;
        bool allDigits = true;
        for (const QChar ch : digits) {
            const char16_t c = ch.unicode();
            if (c < u'0' || c > u'9') {
                allDigits = false;
                break;
            }
            n = n * 10 + (c - u'0');
        }
        if (allDigits)
            return n;
    }
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// ---------------------------------------------------------------------------
// Line shapes.

bool isLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype skipSpaces(QStringView s, qsizetype i)
{
    while (i < s.size() && TextSpace::isPatternSpace(s[i].unicode()))
        ++i;
    return i;
}

// "---", "= = =", "****": at least three of "-", "=", "*" once the blanks are gone.
bool isSeparator(QStringView line)
{
    qsizetype marks = 0;
    for (const QChar ch : line) {
        const char16_t c = ch.unicode();
        if (c == u' ')
            continue;
        if (c != u'-' && c != u'=' && c != u'*')
            return false;
        ++marks;
    }
    return marks >= 3;
}

// A title framed by two or more of the same mark on both sides ("-- 메모 --").
// The middle is optional blanks, some text without line ends, optional
// blanks; when the middle holds only line ends, a spare frame mark can stand
// in for the text ("---\r--").
bool isFramedTitle(QStringView s, char16_t mark)
{
    const qsizetype n = s.size();
    qsizetype lead = 0;
    while (lead < n && s[lead] == mark)
        ++lead;
    if (lead < 2)
        return false;
    if (lead == n)
        return n >= 5;
    qsizetype trail = 0;
    while (trail < n - lead && s[n - 1 - trail] == mark)
        ++trail;
    if (trail < 2)
        return false;

    const QStringView middle = s.sliced(lead, n - lead - trail);
    const qsizetype textStart = skipSpaces(middle, 0);
    if (textStart == middle.size()) {
        const bool hasNonLineEnd = std::any_of(middle.begin(), middle.end(),
                                               [](QChar c) { return !isLineEnd(c.unicode()); });
        return hasNonLineEnd || lead > 2 || trail > 2;
    }
    qsizetype textEnd = middle.size();
    while (TextSpace::isPatternSpace(middle[textEnd - 1].unicode()))
        --textEnd;
    return std::none_of(middle.begin() + textStart, middle.begin() + textEnd,
                        [](QChar c) { return isLineEnd(c.unicode()); });
}

// "[오늘 할 일]", "-- 메모 --", "== 주간 ==", "# 이번주".
bool isSectionHeader(QStringView line)
{
    const qsizetype n = line.size();
    if (n == 0)
        return false;
    const char16_t first = line[0].unicode();
    if (first == u'#')
        return true;
    if (first == u'[') {
        return n >= 3 && line[n - 1] == u']'
               && std::none_of(line.begin() + 1, line.end() - 1, [](QChar c) { return isLineEnd(c.unicode()); });
    }
    if (first == u'-' || first == u'=')
        return isFramedTitle(line, first);
    return false;
}

// "[x] …", "[✓] …", "✅ …", "✓ …". A bullet before the box ("- [x] a") does not count.
bool isCompletedLine(QStringView line)
{
    if (line.startsWith(u'✅') || line.startsWith(u'✓'))
        return true;
    const qsizetype i = skipSpaces(line, 0);
    if (line.size() - i < 3 || line[i] != u'[' || line[i + 2] != u']')
        return false;
    const char16_t mark = line[i + 1].unicode();
    return mark == u'x' || mark == u'X' || mark == u'✓' || mark == u'✅' || mark == u'v' || mark == u'V';
}

// Drops, in this order and each at most once, a checkbox "[ ]", a bullet,
// a numbering "1." or "1)", and a leading check mark.
QStringView withoutPrefixes(QStringView line)
{
    qsizetype i = skipSpaces(line, 0);
    if (line.size() - i >= 3 && line[i] == u'[' && !isLineEnd(line[i + 1].unicode()) && line[i + 2] == u']')
        i = skipSpaces(line, i + 3);
    else
        i = 0;

    if (i < line.size()) {
        const char16_t c = line[i].unicode();
        if (c == u'•' || c == u'-' || c == u'*')
            i = skipSpaces(line, i + 1);
    }

    // A number directly followed by another digit ("12.25 파티", "2024.12.25",
    // "1.5kg") is a date or a quantity, not a list number, so it stays.
    qsizetype digitsEnd = i;
    while (digitsEnd < line.size() && isAsciiDigit(line[digitsEnd].unicode()))
        ++digitsEnd;
    if (digitsEnd > i && digitsEnd < line.size() && (line[digitsEnd] == u'.' || line[digitsEnd] == u')')
        && !(digitsEnd + 1 < line.size() && isAsciiDigit(line[digitsEnd + 1].unicode())))
        i = skipSpaces(line, digitsEnd + 1);

    if (i < line.size()) {
        const char16_t c = line[i].unicode();
        if (c == u'✅' || c == u'✓' || c == u'⬜' || c == u'☐' || c == u'☑')
            i = skipSpaces(line, i + 1);
    }
    return TextSpace::trimmedView(line.sliced(i));
}

// Every run of blanks becomes one " ".
// Whether collapseSpaces would change the text.
bool hasBlankToCollapse(QStringView text)
{
    bool previousBlank = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u' ') {
            if (previousBlank)
                return true;
            previousBlank = true;
        } else if (TextSpace::isPatternSpace(c)) {
            return true;
        } else {
            previousBlank = false;
        }
    }
    return false;
}

QString collapseSpaces(QStringView text)
{
    if (!hasBlankToCollapse(text))
        return text.toString();
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    bool inRun = false;
    for (const QChar ch : text) {
        if (TextSpace::isPatternSpace(ch.unicode())) {
            if (!inRun)
                *to++ = u' ';
            inRun = true;
        } else {
            *to++ = ch;
            inRun = false;
        }
    }
    out.truncate(to - out.constData());
    return out;
}

bool isAllHangulSyllables(QStringView s)
{
    return !s.isEmpty()
           && std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

bool isAllAsciiAlnum(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar ch) {
        const char16_t c = ch.unicode();
        return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

// A version-4 UUID from 128 random bits. Task ids only need to be unique,
// and every analysis makes a new one per line, so the bits come from the
// seeded process-wide generator rather than the system source, which costs
// a CPU random instruction per word (QUuid::createUuid spends more there than
// the rest of a line's parse), and a parse asks it once for all its tasks:
// each call takes the generator's lock. The id is written straight into its
// string: QUuid::toString goes through a byte array and a second allocation.
// The two hex digits of every byte, so that an id is written a byte at a time.
constexpr std::array<std::array<char16_t, 2>, 256> kHexPairs = [] {
    constexpr char16_t hex[] = u"0123456789abcdef";
    std::array<std::array<char16_t, 2>, 256> pairs{};
    for (size_t b = 0; b < 256; ++b)
        pairs[b] = {hex[b >> 4], hex[b & 0x0F]};
    return pairs;
}();

QString newTaskId(const quint32 *words)
{
    uchar bytes[16];
    for (int i = 0; i < 4; ++i)
        qToLittleEndian(words[i], bytes + 4 * i);
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    QString id(36, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(id.data());
    const auto put = [&out, &bytes](int from, int to) {
        for (int i = from; i < to; ++i) {
            *out++ = kHexPairs[bytes[i]][0];
            *out++ = kHexPairs[bytes[i]][1];
        }
    };
    put(0, 4);
    *out++ = u'-';
    put(4, 6);
    *out++ = u'-';
    put(6, 8);
    *out++ = u'-';
    put(8, 10);
    *out++ = u'-';
    put(10, 16);
    return id;
}

// ---------------------------------------------------------------------------
// Dates and times.

bool isHangulSyllable(char16_t c)
{
    return c >= 0xAC00 && c <= 0xD7A3;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A plain loop: QStringView::contains(QChar) would take the character as a
// one-letter string and start a substring search for each one of the text.
bool containsAnyOf(QStringView text, QStringView chars)
{
    for (const QChar c : text) {
        for (const QChar wanted : chars) {
            if (c == wanted)
                return true;
        }
    }
    return false;
}

// Cheap tests run before a pattern, each true whenever the pattern can match
// (and sometimes when it cannot): a search by the pattern engine costs far
// more than one pass over a short line, and most lines hold no date or time.

// Whether a mark of marks follows `digits` ASCII digits in a row and, when
// digitAfter, comes right before one: "2024-" of "2024-12-25", "12/2" of
// "12/25", "10:3" of "10:30", "3월" of "3월 1일".
bool hasMarkAfterDigits(QStringView text, QStringView marks, int digits, bool digitAfter)
{
    int run = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (isAsciiDigit(c)) {
            ++run;
            continue;
        }
        if (run >= digits && containsAnyOf(QStringView(&c, 1), marks) && (!digitAfter || (i + 1 < n && isAsciiDigit(text[i + 1].unicode()))))
            return true;
        run = 0;
    }
    return false;
}

// Where a lower-case ASCII word stands in the text in any ASCII case, from
// `from` on; -1 when nowhere. The patterns spell their words as [aA]
// classes, so no other case mapping counts (a search in any case by Qt
// would also fold the Kelvin sign, and costs several times more).
qsizetype indexOfAsciiWord(QStringView text, QStringView word, qsizetype from = 0)
{
    const qsizetype last = text.size() - word.size();
    const char16_t first = word.front().unicode();
    const bool firstIsLetter = first >= u'a' && first <= u'z';
    for (qsizetype at = from; at <= last; ++at) {
        // The first letter in either case: the other bit patterns that give
        // the same value under | 0x20 are no ASCII letters.
        const char16_t c = text[at].unicode();
        if (firstIsLetter ? char16_t(c | 0x20) != first : c != first)
            continue;
        qsizetype k = 1;
        for (; k < word.size(); ++k) {
            const char16_t c = text[at + k].unicode();
            const char16_t w = word[k].unicode();
            if (c != w && !(w >= u'a' && w <= u'z' && c == w - (u'a' - u'A')))
                break;
        }
        if (k == word.size())
            return at;
    }
    return -1;
}

// Whether an ASCII word (any case) is followed by one blank or more and a
// digit: "at 3", "in 2 hours".
bool hasWordThenNumber(QStringView text, QStringView word)
{
    for (qsizetype at = indexOfAsciiWord(text, word); at >= 0; at = indexOfAsciiWord(text, word, at + 1)) {
        const qsizetype blanksEnd = skipSpaces(text, at + word.size());
        if (blanksEnd > at + word.size() && blanksEnd < text.size() && isAsciiDigit(text[blanksEnd].unicode()))
            return true;
    }
    return false;
}

// Whether "D" or "d" comes right before a digit, or before "-" and a digit: "D-3", "d3".
bool hasDayCount(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'D' && c != u'd')
            continue;
        const qsizetype digit = text[i + 1] == u'-' ? i + 2 : i + 1;
        if (digit < n && isAsciiDigit(text[digit].unicode()))
            return true;
    }
    return false;
}

// Where "am", "pm", "a.m." or "p.m." (any case) stands by a number: the
// number after it ("PM 3:30") or before it ("3 pm"), as the two patterns
// that read them need.
struct MeridiemPlaces
{
    bool numberAfter = false;
    bool numberBefore = false;
};

MeridiemPlaces meridiemPlaces(QStringView text)
{
    MeridiemPlaces out;
    const qsizetype n = text.size();
    for (qsizetype i = 1; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'm' && c != u'M')
            continue;
        qsizetype k = i - 1;
        if (text[k] == u'.' && k > 0)
            --k;
        const char16_t mark = text[k].unicode();
        if (mark != u'a' && mark != u'A' && mark != u'p' && mark != u'P')
            continue;
        qsizetype after = i + 1;
        if (after < n && text[after] == u'.')
            ++after;
        after = skipSpaces(text, after);
        if (after < n && isAsciiDigit(text[after].unicode()))
            out.numberAfter = true;
        while (k > 0 && TextSpace::isPatternSpace(text[k - 1].unicode()))
            --k;
        if (k > 0 && isAsciiDigit(text[k - 1].unicode()))
            out.numberBefore = true;
    }
    return out;
}

// Whether a word that makes a duration end "from now" can be in the text:
// "뒤", "후", "later", "from now".
bool hasAfterWord(QStringView text)
{
    return containsAnyOf(text, u"뒤후") || indexOfAsciiWord(text, u"later") >= 0
           || indexOfAsciiWord(text, u"from now") >= 0;
}

// A Sino-Korean number at text[i] ("오", "십오", "삼십", "이십오"), with how
// many characters it takes.
struct SinoNumber
{
    int value = 0;
    qsizetype length = 0;
};

std::optional<SinoNumber> sinoNumberAt(QStringView text, qsizetype i)
{
    const auto digitAt = [text](qsizetype k) {
        static constexpr QStringView digits = u"일이삼사오육칠팔구";
        if (k >= text.size())
            return 0;
        for (qsizetype d = 0; d < digits.size(); ++d) {
            if (text[k] == digits[d])
                return int(d) + 1;
        }
        return 0;
    };
    qsizetype k = i;
    int value = digitAt(k);
    if (value)
        ++k;
    if (k < text.size() && text[k] == u'십') {
        value = std::max(value, 1) * 10;
        ++k;
        if (const int unit = digitAt(k)) {
            value += unit;
            ++k;
        }
    } else if (!value) {
        return std::nullopt;
    }
    return SinoNumber{value, k - i};
}

// The character before the blanks that end before i, or 0; at its index.
char16_t previousNonBlank(QStringView text, qsizetype i, qsizetype *at = nullptr)
{
    while (i > 0 && TextSpace::isPatternSpace(text[i - 1].unicode()))
        --i;
    if (at)
        *at = i - 1;
    return i > 0 ? text[i - 1].unicode() : 0;
}

// Whether an hour of the clock ends right before i, blanks aside: "9시",
// "아홉시", "열한 시".
bool afterHourWord(QStringView text, qsizetype i)
{
    qsizetype hour = -1;
    if (previousNonBlank(text, i, &hour) != u'시' || hour < 1)
        return false;
    const char16_t c = text[hour - 1].unicode();
    return isAsciiDigit(c) || isHangulSyllable(c) || TextSpace::isPatternSpace(c);
}

bool startsWithAnyOf(QStringView text, std::initializer_list<QStringView> words)
{
    return std::any_of(words.begin(), words.end(), [text](QStringView w) { return text.startsWith(w); });
}

// "한시" is also a word of its own ("유류세 한시 인하": for a limited time).
// It is one o'clock only where a time is plainly meant: a part of the day
// or a day before it ("오후 한시", "내일 한시"), or after it what follows an
// hour ("한시에", "한시 반", "한시 삼십분"), a number, or nothing.
bool oneIsAnHour(QStringView text, qsizetype at, qsizetype hourEnd)
{
    if (text.sliced(hourEnd).startsWith(u"간"))
        return true; // "한 시간"
    static const std::initializer_list<QStringView> followers = {
        u"반", u"에", u"까지", u"부터", u"쯤", u"경", u"정각", u"전", u"후", u"엔", u"이후", u"이전", u"분"};
    if (startsWithAnyOf(text.sliced(hourEnd), followers))
        return true;
    const qsizetype next = skipSpaces(text, hourEnd);
    if (next == text.size() || !isHangulSyllable(text[next].unicode()))
        return true;
    if (startsWithAnyOf(text.sliced(next), followers))
        return true;
    if (const std::optional<SinoNumber> minutes = sinoNumberAt(text, next)) {
        if (text.sliced(skipSpaces(text, next + minutes->length)).startsWith(u"분"))
            return true;
    }
    qsizetype before = at;
    while (before > 0 && TextSpace::isPatternSpace(text[before - 1].unicode()))
        --before;
    const QStringView head = text.first(before);
    for (const QStringView word : {u"오전", u"오후", u"아침", u"점심", u"저녁", u"밤", u"새벽", u"낮", u"오늘", u"내일", u"모레"}) {
        if (head.endsWith(word))
            return true;
    }
    return false;
}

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
CountsAsDigits withCountsAsDigits(QStringView text)
{
    struct Native
    {
        const char16_t *word;
        const char16_t *digits;
    };
    // Longest first: "열한" before "열", "한".
    static const Native natives[] = {{u"열한", u"11"}, {u"열두", u"12"}, {u"다섯", u"5"}, {u"여섯", u"6"},
                                     {u"일곱", u"7"},  {u"여덟", u"8"},  {u"아홉", u"9"}, {u"한", u"1"},
                                     {u"두", u"2"},    {u"세", u"3"},    {u"네", u"4"},   {u"열", u"10"}};
    struct English
    {
        const char16_t *words;
        const char16_t *digits;
    };
    static const English english[] = {{u"half an hour", u"30 minutes"},
                                      {u"a couple of hours", u"2 hours"},
                                      {u"an hour", u"1 hour"}};
    QString out;
    bool changed = false;
    qsizetype copied = 0;
    const auto replace = [&](qsizetype from, qsizetype to, QStringView with) {
        if (!changed)
            out.reserve(text.size() + 8);
        changed = true;
        out.append(text.sliced(copied, from - copied));
        out.append(with);
        copied = to;
    };
    bool unread = false;
    const auto digitsOf = [](int n) { return QString::number(n); };
    // A Sino-Korean number read as minutes after an hour or before "뒤"/"후",
    // as a month, or as the day after a month; where the next character
    // to read is, or i when there is none here.
    const auto sinoCount = [&](qsizetype i, bool wordStart) -> qsizetype {
        const QStringView rest = text.sliced(i);
        std::optional<SinoNumber> number;
        if (wordStart && (rest.startsWith(u"유월") || rest.startsWith(u"시월")))
            number = SinoNumber{rest.startsWith(u"유") ? 6 : 10, 1};
        else
            number = sinoNumberAt(text, i);
        if (!number)
            return i;
        const qsizetype unit = skipSpaces(text, i + number->length);
        const QStringView after = text.sliced(unit);
        // "이분", "구분" and "이월" are also words of their own ("this person",
        // "sorting", "carried over").
        const bool ambiguous = number->length == 1 && (rest.startsWith(u"이") || rest.startsWith(u"구"));
        if (after.startsWith(u"분")) {
            if (ambiguous)
                return i;
            const qsizetype next = skipSpaces(text, unit + 1);
            const bool later = wordStart && startsWithAnyOf(text.sliced(next), {u"뒤", u"후"});
            if (!afterHourWord(text, i) && !later)
                return i;
            if (number->value > 59) {
                unread = true;
                return i;
            }
            replace(i, unit, digitsOf(number->value));
            return unit;
        }
        if (!wordStart)
            return i;
        if (after.startsWith(u"월") && !after.startsWith(u"월요일")) {
            // A month: alone ("삼월에", "시월 말") or with its day.
            const qsizetype dayAt = skipSpaces(text, unit + 1);
            const bool alone = unit + 1 == text.size() || !isHangulSyllable(text[unit + 1].unicode())
                               || startsWithAnyOf(after.sliced(1), {u"에", u"말", u"초", u"중", u"까지", u"부터",
                                                                     u"의", u"은", u"는", u"엔"});
            std::optional<SinoNumber> day = sinoNumberAt(text, dayAt);
            if (day && !text.sliced(dayAt + day->length).startsWith(u"일")
                && text[dayAt + day->length - 1] == u'일' && day->length > 1) {
                // "십일" is the tenth, not eleven and a missing "일".
                day = SinoNumber{day->value - 1, day->length - 1};
            }
            const bool withDay = day && text.sliced(dayAt + day->length).startsWith(u"일");
            if ((!alone || ambiguous) && !withDay)
                return i;
            if (number->value > 12 || (withDay && day->value > 31)) {
                unread = true;
                return i;
            }
            replace(i, unit, digitsOf(number->value));
            if (!withDay)
                return unit;
            replace(dayAt, dayAt + day->length, digitsOf(day->value));
            return dayAt + day->length;
        }
        if (after.startsWith(u"일") && previousNonBlank(text, i) == u'월') {
            // The day after a month written in digits: "3월 오일".
            std::optional<SinoNumber> day = number;
            if (day->length > 1 && text[i + day->length - 1] == u'일' && !text.sliced(i + day->length).startsWith(u"일"))
                day = SinoNumber{day->value - 1, day->length - 1};
            if (day->value > 31) {
                unread = true;
                return i;
            }
            replace(i, i + day->length, digitsOf(day->value));
            return i + day->length;
        }
        return i;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // "2시간 반 뒤", "한 시간 반": half an hour more.
        if (c == u'간' && i > 0 && text[i - 1] == u'시') {
            const qsizetype half = skipSpaces(text, i + 1);
            if (half < text.size() && text[half] == u'반'
                && (half + 1 == text.size() || !isHangulSyllable(text[half + 1].unicode()))) {
                qsizetype number = i - 1;
                while (number > 0 && TextSpace::isPatternSpace(text[number - 1].unicode()))
                    --number;
                const bool counted = number > 0
                                     && (isAsciiDigit(text[number - 1].unicode())
                                         || isHangulSyllable(text[number - 1].unicode()));
                if (counted) {
                    replace(i + 1, half + 1, u" 30분");
                    i = half;
                }
            }
            continue;
        }
        if (isHangulSyllable(c)) {
            const bool wordStart = !(i > 0 && isHangulSyllable(text[i - 1].unicode()));
            if (const qsizetype end = sinoCount(i, wordStart); end > i) {
                i = end - 1;
                continue;
            }
            if (!wordStart)
                continue;
            const QStringView rest = text.sliced(i);
            if (rest.startsWith(u"반")) {
                const qsizetype unit = skipSpaces(text, i + 1);
                if (text.sliced(unit).startsWith(u"시간")) {
                    replace(i, unit + 2, u"30분");
                    i = unit + 1;
                }
                continue;
            }
            for (const Native &n : natives) {
                const QStringView word(n.word);
                if (!rest.startsWith(word))
                    continue;
                const qsizetype unit = skipSpaces(text, i + word.size());
                const QStringView after = text.sliced(unit);
                if (after.startsWith(u"시") && word == u"한" && !oneIsAnHour(text, i, unit + 1))
                    break;
                if (after.startsWith(u"시") || after.startsWith(u"분")) {
                    replace(i, unit, QStringView(n.digits));
                    i = unit - 1;
                }
                break;
            }
            continue;
        }
        if ((c == u'a' || c == u'A' || c == u'h' || c == u'H') && !(i > 0 && isAsciiLetter(text[i - 1].unicode()))) {
            for (const English &e : english) {
                const QStringView words(e.words);
                const qsizetype end = i + words.size();
                if (end <= text.size() && text.sliced(i, words.size()).compare(words, Qt::CaseInsensitive) == 0
                    && (end == text.size() || !isAsciiLetter(text[end].unicode()))) {
                    replace(i, end, QStringView(e.digits));
                    i = end - 1;
                    break;
                }
            }
        }
    }
    CountsAsDigits result;
    result.unread = unread;
    if (changed) {
        out.append(text.sliced(copied));
        result.text = std::move(out);
    }
    return result;
}

// A calendar date only when it exists: "2월 30일" or "2024-13-45" names a
// day the user did not mean, so it gives none rather than a day in March.
std::optional<QDate> realDate(qint64 year, qint64 month, qint64 day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const QDate date{int(year), int(month), int(day)};
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// What a line says about its day.
struct DayReading
{
    std::optional<QDate> date;
    // The line names a day that the rules cannot place ("2월 30일",
    // "다음달 3일", "오늘로부터 한 달 후"): a clock time in it has no day.
    bool unreadable = false;
    // "오늘"/"today" as a word of its own, for the priority.
    bool today = false;
    // The day came with its year written out ("2025-03-01", "내년 3월 1일").
    bool yearWritten = false;
    // The day came from a word for a day near today ("내일", "모레").
    bool nearWord = false;
    // A date as written that does not exist ("2월 30일"), to ask about.
    QString impossible;
    // Only a week was named ("다음 주", "이번 주 중"): a deadline, no day for a clock time.
    bool weekOnly = false;
    // Where the day is written in the text, when it was read.
    qsizetype start = -1;
    qsizetype end = -1;
};

// Month and day without a year: this year's date, or next year's when this
// year's has passed. A month or day out of range gives nothing, so the next
// rule may try; a date that does not exist in that year is unreadable.
bool readMonthDay(qint64 month, qint64 day, std::optional<qint64> year, QDate today, QStringView written,
                  DayReading &out, bool past = false)
{
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    if (past && !year) {
        // "지난 5월 3일": the last such day before today.
        for (int y = today.year(); !out.date && y >= today.year() - 8; --y) {
            const std::optional<QDate> date = realDate(y, month, day);
            if (date && *date < today)
                out.date = date;
        }
    } else if (year) {
        out.date = realDate(*year, month, day);
        out.yearWritten = true;
    } else {
        out.date = realDate(today.year(), month, day);
        if (!out.date || *out.date < today)
            out.date = realDate(today.year() + 1, month, day);
        if (!out.date && month == 2 && day == 29) {
            // The next 29 February may be years away; it still is that date.
            for (int y = today.year() + 2; !out.date && y <= today.year() + 8; ++y)
                out.date = realDate(y, 2, 29);
        }
    }
    out.unreadable = !out.date;
    if (!out.date)
        out.impossible = written.toString();
    return true;
}

// A date with its year that is no day of the calendar: "2024-02-30" is
// unreadable, and one whose month and day are in range is worth asking about.
void readFullDate(qint64 year, qint64 month, qint64 day, QStringView written, DayReading &out)
{
    out.date = realDate(year, month, day);
    out.yearWritten = true;
    out.unreadable = !out.date;
    if (!out.date && month >= 1 && month <= 12 && day >= 1 && day <= 31)
        out.impossible = written.toString();
}

// Whether a Korean word ends at this point of the text: nothing or no
// syllable follows, or a particle does ("3.5시간을", "12.5 만원씩").
bool koreanWordEnds(QStringView rest, bool particles)
{
    if (rest.isEmpty() || !isHangulSyllable(rest[0].unicode()))
        return true;
    if (!particles)
        return false;
    static constexpr QStringView kParticles[] = {u"을", u"를", u"이", u"가", u"은", u"는", u"의", u"에", u"로",
                                                 u"으로", u"만", u"씩", u"도", u"과", u"와", u"짜리", u"어치",
                                                 u"정도", u"까지", u"동안", u"째"};
    for (const QStringView particle : kParticles) {
        if (rest.startsWith(particle))
            return true;
    }
    return false;
}

// A Korean unit as a whole word at the start of rest. After a blank the
// unit must stand alone: "12.20 회의" is a meeting, not 12.2 times.
bool startsWithUnit(QStringView rest, bool attached, std::initializer_list<QStringView> units)
{
    for (const QStringView u : units) {
        if (rest.startsWith(u) && koreanWordEnds(rest.sliced(u.size()), attached))
            return true;
    }
    return false;
}

// "1.5L", "2.5 kg", "3/4 cup", "1.5배", "3.5시간", "12.5 만원", "2/3상",
// "3/4 감량": a quantity, not a date. dotted: the number is written with a
// dot, which a decimal is, so more units count ("1.5일" is a day and a half).
bool followedByUnit(QStringView text, qsizetype end, bool dotted)
{
    if (end >= text.size())
        return false;
    const char16_t next = text[end].unicode();
    if (isAsciiLetter(next) || next == u'%')
        return true;
    static constexpr QStringView koreanUnits[] = {u"배", u"리터", u"킬로", u"키로", u"그램", u"미터", u"센치",
                                                  u"센티", u"인분", u"퍼센트", u"프로", u"개", u"잔", u"병", u"컵"};
    const QStringView rest = text.sliced(end);
    for (const QStringView unit : koreanUnits) {
        if (rest.startsWith(unit))
            return true;
    }
    // Money and amounts, also after a blank: "12.5 만원 입금", "3/4 감량".
    const qsizetype word = skipSpaces(text, end);
    const QStringView spaced = text.sliced(word);
    const bool attached = word == end;
    if (startsWithUnit(spaced, attached, {u"만원", u"원", u"천원", u"억", u"달러", u"감량", u"증량", u"정도", u"만큼", u"이상",
                                u"이하", u"스푼", u"큰술", u"작은술"}))
        return true;
    if (dotted
        && startsWithUnit(spaced, attached, {u"시간", u"일", u"분", u"초", u"개월", u"년", u"만", u"천", u"번", u"명",
                                             u"권", u"장", u"점", u"살", u"층"}))
        return true;
    // "2/3상", "1/2쯤": a fraction written against a word. A date takes a
    // particle or a word of the day there ("12/25까지", "12/25오후").
    if (!dotted && attached && isHangulSyllable(next)) {
        static constexpr QStringView dayFollowers[] = {
            u"까지", u"에", u"부터", u"일", u"오전", u"오후", u"저녁", u"밤", u"아침", u"새벽", u"낮", u"쯤", u"경",
            u"은", u"는", u"이", u"가", u"의", u"로", u"으로", u"엔", u"마감", u"전", u"후", u"중", u"날", u"자", u"제출",
            u"안", u"내", u"요일", u"하루", u"당일", u"점심"};
        for (const QStringView follower : dayFollowers) {
            if (rest.startsWith(follower))
                return false;
        }
        return true;
    }
    if (attached)
        return false;
    qsizetype wordEnd = word;
    while (wordEnd < text.size() && isAsciiLetter(text[wordEnd].unicode()))
        ++wordEnd;
    static constexpr QStringView englishUnits[] = {u"kg", u"g", u"mg", u"l", u"ml", u"km", u"m", u"cm", u"mm",
                                                   u"lb", u"lbs", u"oz", u"cup", u"cups", u"gb", u"mb", u"tb",
                                                   u"x", u"times", u"percent", u"liters", u"litres", u"pounds"};
    const QStringView unit = text.sliced(word, wordEnd - word);
    for (const QStringView known : englishUnits) {
        if (unit.size() == known.size() && unit.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return text.sliced(word).startsWith(u'%');
}

// Whether an ASCII digit is followed by "st", "nd", "rd" or "th" in any case.
bool hasOrdinalSuffix(QStringView text)
{
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (!isAsciiDigit(text[i - 1].unicode()))
            continue;
        const char16_t a = char16_t(text[i].unicode() | 0x20);
        const char16_t b = char16_t(text[i + 1].unicode() | 0x20);
        if ((a == u's' && b == u't') || (a == u'n' && b == u'd') || (a == u'r' && b == u'd') || (a == u't' && b == u'h'))
            return true;
    }
    return false;
}

// "v2.1", "버전 2.1", "version 1.2": a version number, not a date.
bool precededByVersion(QStringView text, qsizetype start)
{
    if (start > 0 && isAsciiLetter(text[start - 1].unicode()))
        return true;
    qsizetype end = start;
    while (end > 0 && TextSpace::isPatternSpace(text[end - 1].unicode()))
        --end;
    const QStringView before = text.first(end);
    static constexpr QStringView words[] = {u"버전", u"version", u"ver", u"ver.", u"v", u"release", u"릴리즈"};
    for (const QStringView w : words) {
        if (before.endsWith(w, Qt::CaseInsensitive)
            && (before.size() == w.size() || !isAsciiLetter(before[before.size() - w.size() - 1].unicode())))
            return true;
    }
    return false;
}

// How a day word is used where it stands.
enum class WordUse { none, day, anchor };

// A Korean day word stands on its own when no syllable comes before it and
// what follows is not a syllable or starts with a particle or a part of the
// day: "내일까지", "오늘 오후", but not "내일정" (내 일정) or "다다음주".
// "오늘부터", "오늘로부터" count from that day to another one.
WordUse koreanWordUse(QStringView text, qsizetype at, qsizetype length, bool anyFollower)
{
    if (at > 0 && isHangulSyllable(text[at - 1].unicode()))
        return WordUse::none;
    const QStringView rest = text.sliced(at + length);
    if (rest.isEmpty() || !isHangulSyllable(rest[0].unicode()))
        return WordUse::day;
    static constexpr QStringView anchors[] = {u"부터", u"로부터", u"으로부터", u"에서부터"};
    for (const QStringView anchor : anchors) {
        if (rest.startsWith(anchor))
            return WordUse::anchor;
    }
    if (anyFollower)
        return WordUse::day;
    static constexpr QStringView followers[] = {
        u"까지", u"은", u"는", u"이", u"가", u"도", u"에", u"의", u"중", u"만", u"안", u"내", u"쯤", u"엔",
        u"오전", u"오후", u"아침", u"점심", u"저녁", u"밤", u"새벽", u"낮", u"당장", u"바로", u"꼭", u"필", u"마감",
        u"제출", u"할"};
    for (const QStringView follower : followers) {
        if (rest.startsWith(follower))
            return WordUse::day;
    }
    return WordUse::none;
}

// An English day word stands between non-letters: "today", not "todays".
WordUse englishWordUse(QStringView text, qsizetype at, qsizetype length)
{
    const qsizetype end = at + length;
    if ((at > 0 && isAsciiLetter(text[at - 1].unicode())) || (end < text.size() && isAsciiLetter(text[end].unicode())))
        return WordUse::none;
    return WordUse::day;
}

struct DayWord
{
    WordUse use = WordUse::none;
    qsizetype at = -1;
    qsizetype length = 0;
};

// The strongest use of any of the words in the text: a day wins over an anchor.
DayWord findDayWord(QStringView text, std::initializer_list<QStringView> words, bool anyFollower = false)
{
    DayWord found;
    for (const QStringView w : words) {
        const bool english = isAsciiLetter(w[0].unicode());
        const Qt::CaseSensitivity cs = english ? Qt::CaseInsensitive : Qt::CaseSensitive;
        for (qsizetype at = text.indexOf(w, 0, cs); at >= 0; at = text.indexOf(w, at + 1, cs)) {
            const WordUse use = english ? englishWordUse(text, at, w.size())
                                        : koreanWordUse(text, at, w.size(), anyFollower);
            if (use == WordUse::day)
                return {use, at, w.size()};
            if (use == WordUse::anchor)
                found = {use, at, w.size()};
        }
    }
    return found;
}

// A named weekday: "금요일" and "this friday" are the coming one (today
// included); "이번주 금요일" is this Monday-to-Sunday week's; "다음주 월요일"
// and "next monday" are next week's; "다다음주" the week after.
std::optional<QDate> readWeekday(QStringView text, QDate today, qsizetype &start, qsizetype &end)
{
    const int todayNumber = today.dayOfWeek(); // Monday 1 .. Sunday 7
    const auto weekOf = [&](int weekday, int weeksAhead) {
        return today.addDays(weekday - todayNumber + 7 * weeksAhead);
    };
    const auto coming = [&](int weekday) { return today.addDays((weekday - todayNumber + 7) % 7); };

    if (text.contains(u"요일")) {
        static const QString weekdays = QStringLiteral("월화수목금토일");
        for (PatternMatch m = firstMatch(Pattern::koreanWeekday, text); m.hasMatch();
             m = nextMatch(Pattern::koreanWeekday, text, m)) {
            start = m.capturedStart(0);
            end = m.capturedEnd(0);
            if (start > 0 && isHangulSyllable(text[start - 1].unicode()))
                continue;
            const int weekday = int(weekdays.indexOf(m.capturedView(2))) + 1;
            QString prefix = m.captured(1);
            prefix.remove(u' ');
            if (prefix.isEmpty())
                return coming(weekday);
            if (prefix.startsWith(u"다다음"))
                return weekOf(weekday, 2);
            if (prefix.startsWith(u"다음") || prefix == u"차주")
                return weekOf(weekday, 1);
            return weekOf(weekday, 0);
        }
    }
    const PatternMatch m = firstMatch(Pattern::englishWeekday, text);
    if (m.hasMatch()) {
        static const QStringList stems = {QStringLiteral("mon"),   QStringLiteral("tues"),  QStringLiteral("wednes"),
                                          QStringLiteral("thurs"), QStringLiteral("fri"),   QStringLiteral("satur"),
                                          QStringLiteral("sun")};
        const int weekday = int(stems.indexOf(m.captured(2).toLower())) + 1;
        start = m.capturedStart(0);
        end = m.capturedEnd(0);
        if (m.captured(1).compare(QLatin1String("next"), Qt::CaseInsensitive) == 0)
            return weekOf(weekday, 1);
        return coming(weekday);
    }
    return std::nullopt;
}

// "지난 5월 3일", "저번 12/20": a day already past.
bool afterPastWord(QStringView text, qsizetype start)
{
    qsizetype end = start;
    while (end > 0 && TextSpace::isPatternSpace(text[end - 1].unicode()))
        --end;
    const QStringView before = text.first(end);
    return (before.endsWith(u"지난") || before.endsWith(u"저번"))
           && (end == 2 || !isHangulSyllable(before[end - 3].unicode()));
}

// The first "M/D" that is a date: not a decimal with a unit ("1.5L"), not a
// piece of a version ("버전 2.1", "1.2.3").
bool readSlashDate(QStringView text, QDate today, DayReading &out)
{
    for (PatternMatch m = firstMatch(Pattern::monthDay, text); m.hasMatch();
         m = nextMatch(Pattern::monthDay, text, m)) {
        const bool dotted = text[m.capturedStart(1) + m.capturedLength(1)] == u'.';
        if (followedByUnit(text, m.capturedEnd(0), dotted) || (dotted && precededByVersion(text, m.capturedStart(0))))
            continue;
        // "read 2.5 chapters": English writes no date with a dot.
        const qsizetype next = skipSpaces(text, m.capturedEnd(0));
        if (dotted && next < text.size() && isAsciiLetter(text[next].unicode()))
            continue;
        const qint64 month = toNumber(m.capturedView(1)).value_or(0);
        const qint64 day = toNumber(m.capturedView(2)).value_or(0);
        const std::optional<qint64> year =
            m.capturedLength(3) > 0 ? toNumber(m.capturedView(3)) : std::optional<qint64>();
        // Out of range ("13/45") is no date; the Korean form may still give one.
        out.start = m.capturedStart(0);
        out.end = m.capturedEnd(0);
        return readMonthDay(month, day, year, today, m.capturedView(0), out, afterPastWord(text, out.start));
    }
    return false;
}

// "내년 3월 1일", "25년 3월 1일": the year a word or two digits give; two
// digits are the year of that ending nearest to today ("99년" is 1999).
std::optional<qint64> yearOfWord(QStringView word, QDate today)
{
    if (word.startsWith(u"내년") || word.startsWith(u"다음"))
        return today.year() + 1;
    if (word.startsWith(u"올해") || word.startsWith(u"금년") || word.startsWith(u"이번"))
        return today.year();
    const std::optional<qint64> twoDigits = toNumber(word.first(2));
    if (!twoDigits)
        return std::nullopt;
    const qint64 century = today.year() / 100 * 100;
    qint64 best = century + *twoDigits;
    for (const qint64 year : {best - 100, best + 100}) {
        if (qAbs(year - today.year()) < qAbs(best - today.year()))
            best = year;
    }
    return best;
}

DayReading readWrittenDay(QStringView text, bool hasDigit, quint32 lists, QDate today);

// "…이 아니라 …", "… 말고 …": where the words that stand over the ones
// before them start; -1 when the text corrects nothing.
qsizetype correctionStart(QStringView text, quint32 lists)
{
    if (!(lists & kCorrection))
        return -1;
    qsizetype found = -1;
    for (const QStringView w : {QStringView(u"아니라"), QStringView(u"말고")}) {
        for (qsizetype at = text.indexOf(w); at >= 0; at = text.indexOf(w, at + 1)) {
            const qsizetype end = at + w.size();
            if (end < text.size() && isHangulSyllable(text[end].unicode()))
                continue;
            // "A뿐만 아니라 B" keeps A: it adds B rather than correcting A.
            qsizetype before = at;
            while (before > 0 && TextSpace::isPatternSpace(text[before - 1].unicode()))
                --before;
            const QStringView head = text.first(before);
            if (head.endsWith(u"뿐만") || head.endsWith(u"뿐"))
                continue;
            found = std::max(found, end);
            break;
        }
    }
    return found;
}

// "전날", "다음 날", "이튿날" right after a day read ("다음 주 화요일의
// 전날") move it by one day; anywhere else they name a day the rules cannot
// place.
void applyDayShift(QStringView text, quint32 lists, DayReading &out)
{
    if (!(lists & kDayShift) || !out.date)
        return;
    qsizetype at = skipSpaces(text, out.end);
    if (text.sliced(at).startsWith(u"의"))
        at = skipSpaces(text, at + 1);
    const QStringView rest = text.sliced(at);
    int shift = 0;
    qsizetype length = 0;
    if (rest.startsWith(u"전날")) {
        shift = -1;
        length = 2;
    } else if (rest.startsWith(u"이튿날") || rest.startsWith(u"다음날")) {
        shift = 1;
        length = 3;
    } else if (rest.startsWith(u"다음")) {
        const qsizetype day = skipSpaces(rest, 2);
        if (rest.sliced(day).startsWith(u"날")) {
            shift = 1;
            length = day + 1;
        }
    }
    if (shift != 0) {
        out.date = out.date->addDays(shift);
        out.end = at + length;
        out.nearWord = false;
        out.weekOnly = false;
    }
    // Another such word elsewhere in the text is a day of its own.
    const QStringView after = text.sliced(out.end);
    const QStringView before = text.first(shift != 0 ? at : out.start);
    for (const QStringView word : {QStringView(u"전날"), QStringView(u"다음날"), QStringView(u"이튿날")}) {
        if (before.contains(word) || after.contains(word)) {
            out.date.reset();
            out.unreadable = true;
            return;
        }
    }
    static const QRegularExpression nextDay(QStringLiteral("다음\\s*날"));
    if (before.contains(nextDay) || after.contains(nextDay)) {
        out.date.reset();
        out.unreadable = true;
    }
}

// Whether the text holds an ASCII letter (or the long s or the Kelvin sign,
// which fold to "s" and "k" in a search in any case) or one of the syllables.
bool holdsLetterOrAnyOf(QStringView text, QStringView syllables)
{
    return std::any_of(text.begin(), text.end(), [syllables](QChar ch) {
        const char16_t c = ch.unicode();
        return isAsciiLetter(c) || c == 0x017F || c == 0x212A
               || std::find(syllables.begin(), syllables.end(), ch) != syllables.end();
    });
}

// Whether the text may hold a word that changes a day read: every Korean one
// holds one of these syllables ("다음달", "금년", "첫째 주", "첫 주"), "해"
// after "올" or "다음" ("올해", "다음 해"), or one of the words "지난", "저번",
// "마지막", and every English one "last", "month" or "year" in any case. The
// pattern's case folding also reads the long s as "s", so a text with one is
// always searched.
bool mayModifyDay(QStringView text)
{
    return containsAnyOf(text, u"달년째첫\u017F")
           || (containsAnyOf(text, u"해") && (text.contains(u"올해") || text.contains(u"다음")))
           || (containsAnyOf(text, u"난번막")
               && (text.contains(u"지난") || text.contains(u"저번") || text.contains(u"마지막")))
           || (std::any_of(text.begin(), text.end(), [](QChar c) { return isAsciiLetter(c.unicode()); })
               && (indexOfAsciiWord(text, u"last") >= 0 || indexOfAsciiWord(text, u"month") >= 0
                   || indexOfAsciiWord(text, u"year") >= 0));
}

DayReading readDayIn(QStringView text, bool hasDigit, quint32 lists, QDate today)
{
    DayReading out = readWrittenDay(text, hasDigit, lists, today);
    // "다음달 수요일", "지난 금요일", "마지막 금요일": a word changes the day
    // read, in a way the rules do not follow, so the line has no day.
    if (out.date && !out.yearWritten && !out.nearWord && mayModifyDay(text)
        && firstMatch(Pattern::dayModifier, text).hasMatch()) {
        out.date.reset();
        out.unreadable = true;
    }
    applyDayShift(text, lists, out);
    if (!out.date && (lists & kDayShift) && !out.unreadable) {
        // "전날 저녁 8시" with no day before it: which day is not written.
        for (const QStringView word : {QStringView(u"전날"), QStringView(u"이튿날")}) {
            if (text.contains(word))
                out.unreadable = true;
        }
    }
    return out;
}

// The day a text names. "A가 아니라 B", "A 말고 B": B's day, when it names
// one, stands over A's.
DayReading readDay(QStringView text, bool hasDigit, quint32 lists, QDate today)
{
    const qsizetype corrected = correctionStart(text, lists);
    if (corrected >= 0) {
        const QStringView rest = text.sliced(corrected);
        const bool restHasDigit = hasDigit && std::any_of(rest.begin(), rest.end(), [](QChar c) {
            return isAsciiDigit(c.unicode());
        });
        DayReading out = readDayIn(rest, restHasDigit, lists, today);
        if (out.date || out.unreadable) {
            if (out.start >= 0) {
                out.start += corrected;
                out.end += corrected;
            }
            return out;
        }
    }
    return readDayIn(text, hasDigit, lists, today);
}

DayReading readWrittenDay(QStringView text, bool hasDigit, quint32 lists, QDate today)
{
    DayReading out;
    // Also beside a written date: "2024-03-05 오늘 보고" is for today.
    const DayWord todayWord =
        (lists & kToday) ? findDayWord(text, {u"오늘", u"투데이", u"지금", u"today"}) : DayWord();
    out.today = todayWord.use == WordUse::day;
    bool anchored = todayWord.use == WordUse::anchor;
    const auto number = [](const PatternMatch &m, int group) {
        return toNumber(m.capturedView(group)).value_or(0);
    };
    const auto spanOf = [&out](const PatternMatch &m) {
        out.start = m.capturedStart(0);
        out.end = m.capturedEnd(0);
    };
    if (hasDigit) {
        if (containsAnyOf(text, u"년")) {
            const PatternMatch m = firstMatch(Pattern::koreanFullDate, text);
            if (m.hasMatch()) {
                readFullDate(number(m, 1), number(m, 2), number(m, 3), m.capturedView(0), out);
                spanOf(m);
                return out;
            }
        }
        if (containsAnyOf(text, u"년해") && containsAnyOf(text, u"월")) {
            const PatternMatch m = firstMatch(Pattern::yearMonthDay, text);
            if (m.hasMatch()) {
                const std::optional<qint64> year = yearOfWord(m.capturedView(1), today);
                if (year) {
                    readFullDate(*year, number(m, 2), number(m, 3), m.capturedView(0), out);
                    spanOf(m);
                    return out;
                }
            }
        }
        if (hasMarkAfterDigits(text, u"/.-", 4, true)) {
            const PatternMatch m = firstMatch(Pattern::specificDate, text);
            if (m.hasMatch()) {
                readFullDate(number(m, 1), number(m, 2), number(m, 3), m.capturedView(0), out);
                spanOf(m);
                return out;
            }
        }
        if (hasMarkAfterDigits(text, u"/.", 1, true) && readSlashDate(text, today, out))
            return out;
        if (hasMarkAfterDigits(text, u"월", 1, false)) {
            const PatternMatch m = firstMatch(Pattern::koreanMonthDay, text);
            if (m.hasMatch()) {
                const qsizetype end = m.capturedEnd(0);
                const QStringView written = text.sliced(m.capturedStart(0), end - m.capturedStart(0)
                                                                               + (end < text.size() && text[end] == u'일'));
                out.start = m.capturedStart(0);
                out.end = out.start + written.size();
                if (readMonthDay(number(m, 1), number(m, 2), std::nullopt, today, written, out,
                                 afterPastWord(text, out.start)))
                    return out;
                out.start = out.end = -1;
            }
        }
    }
    if (hasDigit && (lists & kByDay) && hasOrdinalSuffix(text)) {
        // "by the 25th": the next such day of a month, this one's included.
        const PatternMatch m = firstMatch(Pattern::ordinalDay, text);
        const qint64 dayOfMonth = m.hasMatch() ? number(m, 1) : 0;
        if (dayOfMonth >= 1 && dayOfMonth <= 31) {
            const QDate first(today.year(), today.month(), 1);
            for (int ahead = 0; ahead < 3 && !out.date; ++ahead) {
                const QDate month = first.addMonths(ahead);
                const std::optional<QDate> date = realDate(month.year(), month.month(), dayOfMonth);
                if (date && *date >= today)
                    out.date = date;
            }
            spanOf(m);
            return out;
        }
    }
    const auto named = [&](std::initializer_list<QStringView> words, bool anyFollower = false) {
        const DayWord word = findDayWord(text, words, anyFollower);
        anchored = anchored || word.use == WordUse::anchor;
        if (word.use == WordUse::day) {
            out.start = word.at;
            out.end = word.at + word.length;
        }
        return word.use == WordUse::day;
    };
    if (out.today) {
        out.date = today;
        out.nearWord = true;
        out.start = todayWord.at;
        out.end = todayWord.at + todayWord.length;
        return out;
    }
    if ((lists & kTomorrow) && named({u"내일", u"래일", u"tomorrow"})) {
        const bool dayAfter = text.contains(QLatin1String("day after tomorrow"), Qt::CaseInsensitive);
        out.date = today.addDays(dayAfter ? 2 : 1);
        out.nearWord = true;
    } else if ((lists & kDayAfterTomorrow) && named({u"내일모레", u"모레"})) {
        out.date = today.addDays(2);
        out.nearWord = true;
    } else if (lists & kWeekday) {
        out.date = readWeekday(text, today, out.start, out.end);
        if (!out.date)
            out.start = out.end = -1;
    }
    if (!out.date && (lists & (kThisWeek | kNextWeek)) && containsAnyOf(text, u"말")) {
        // "이번 주말", "다음주 주말": the Saturday of that week; on a Sunday
        // this weekend is today.
        const PatternMatch m = firstMatch(Pattern::weekend, text);
        if (m.hasMatch()) {
            const QStringView week = m.capturedView(1);
            const int weeks = week.startsWith(u"다다음") ? 2 : week.startsWith(u"다음") ? 1 : 0;
            out.date = std::max(today, today.addDays(6 - today.dayOfWeek() + 7 * weeks));
            spanOf(m);
            return out;
        }
    }
    if (!out.date && (lists & kWeekend) && (lists & (kThisWeek | kNextWeek))) {
        // "this weekend", "next weekend": as 이번 주말 and 다음 주말.
        const PatternMatch m = firstMatch(Pattern::englishWeekend, text);
        if (m.hasMatch()) {
            const int weeks = m.capturedView(1).compare(u"next", Qt::CaseInsensitive) == 0 ? 1 : 0;
            out.date = std::max(today, today.addDays(6 - today.dayOfWeek() + 7 * weeks));
            spanOf(m);
            return out;
        }
    }
    const auto weekNamed = [&](std::initializer_list<QStringView> words) {
        out.weekOnly = named(words, true);
        return out.weekOnly;
    };
    if (!out.date && (lists & kNextWeek) && weekNamed({u"다다음주", u"다다음 주"})) {
        out.date = today.addDays(14);
    } else if (!out.date && (lists & kThisWeek) && weekNamed({u"이번주", u"이번 주", u"금주", u"this week"})) {
        const int weekday = today.dayOfWeek(); // Monday 1 .. Sunday 7
        out.date = today.addDays(weekday == 7 ? 7 : 7 - weekday);
    } else if (!out.date && (lists & kNextWeek) && weekNamed({u"다음주", u"다음 주", u"차주", u"next week"})) {
        out.date = today.addDays(7);
    }
    // Whether other words name a day the rules cannot place matters only to
    // a clock time, so alarmTime asks that itself.
    if (!out.date && anchored)
        out.unreadable = true;
    return out;
}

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

std::optional<ClockTime> fixedTime(qint64 hour, qint64 minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return ClockTime{int(hour), int(minute), std::nullopt};
}

std::optional<ClockTime> bareHour(qint64 hour, qint64 minute)
{
    if (hour < 1 || hour > 11 || minute < 0 || minute > 59)
        return fixedTime(hour, minute);
    const int morning = int(hour);
    const int afternoon = int(hour) + 12;
    return hour <= 6 ? ClockTime{afternoon, int(minute), morning} : ClockTime{morning, int(minute), afternoon};
}

// Minutes written after an hour: "30분" or "반" (half past).
qint64 minutesOf(const PatternMatch &m, int minuteGroup, int halfGroup)
{
    if (m.capturedLength(halfGroup) > 0)
        return 30;
    if (m.capturedLength(minuteGroup) > 0)
        return toNumber(m.capturedView(minuteGroup)).value_or(-1);
    return 0;
}

// "3시 10분 전": ten to three. The minutes were written after an hour and
// "전" follows them.
bool minutesBefore(QStringView view, const PatternMatch &m, int minuteGroup)
{
    if (m.capturedLength(minuteGroup) == 0)
        return false;
    const qsizetype next = skipSpaces(view, m.capturedEnd(0));
    return next < view.size() && view[next] == u'전';
}

// The time some minutes before an hour, on the same day.
std::optional<ClockTime> before(std::optional<ClockTime> hour, qint64 minutes)
{
    if (!hour || minutes < 1 || minutes > 59)
        return std::nullopt;
    const int total = hour->hour * 60 - int(minutes);
    if (total < 0)
        return std::nullopt;
    ClockTime out{total / 60, total % 60, std::nullopt, hour->nightAfter};
    if (hour->otherHour && *hour->otherHour * 60 - minutes >= 0)
        out.otherHour = int((*hour->otherHour * 60 - minutes) / 60);
    return out;
}

// Morning words turn 12 into 0, afternoon words add 12 to 1..11; the result
// must fall in that half of the day.
std::optional<ClockTime> withMeridiem(qint64 hour, qint64 minute, bool afternoon)
{
    if (afternoon) {
        if (hour >= 1 && hour <= 11)
            hour += 12;
        return hour >= 12 ? fixedTime(hour, minute) : std::nullopt;
    }
    if (hour == 12)
        hour = 0;
    return hour <= 11 ? fixedTime(hour, minute) : std::nullopt;
}

bool isAfternoonWord(QStringView word)
{
    return word == u"오후" || word == u"저녁" || word == u"밤" || word == u"낮" || word.startsWith(u'p')
           || word.startsWith(u'P');
}

// A clock time with where it is written.
std::optional<ClockTime> at(std::optional<ClockTime> time, const PatternMatch &m)
{
    if (time)
        time->start = m.capturedStart(0);
    return time;
}

std::optional<ClockTime> readFirstClockTime(QStringView view)
{
    const bool hasHourWord = containsAnyOf(view, u"시");
    const bool hasColon = containsAnyOf(view, u":");
    // An hour that a meridiem word qualifies but that does not fit it ("오후
    // 0시") is no time, not a bare hour.
    bool qualified = false;
    if ((hasHourWord || hasColon) && containsAnyOf(view, u"오아저밤새낮")) {
        const PatternMatch m = firstMatch(Pattern::koreanMeridiemHour, view);
        qualified = m.hasMatch();
        if (m.hasMatch()) {
            const QStringView word = m.capturedView(1);
            const qint64 hour = toNumber(m.capturedView(2)).value_or(-1);
            const qint64 minute = m.capturedLength(5) > 0 ? toNumber(m.capturedView(5)).value_or(-1)
                                                          : minutesOf(m, 3, 4);
            const bool ahead = minutesBefore(view, m, 3);
            const qint64 onClock = ahead ? 0 : minute;
            std::optional<ClockTime> time;
            if (word == u"밤" && ((hour >= 1 && hour <= 5) || hour == 12)) {
                // "밤 1시" and "밤 12시" are past midnight, in the night after the day.
                time = fixedTime(hour == 12 ? 0 : hour, onClock);
                if (time)
                    time->nightAfter = true;
            } else if (!(word == u"저녁" && hour == 12)) {
                time = withMeridiem(hour, onClock, isAfternoonWord(word));
            }
            if (ahead)
                time = before(time, minute);
            if (time)
                return at(time, m);
        }
    }
    const MeridiemPlaces meridiem = meridiemPlaces(view);
    if (meridiem.numberAfter) {
        const PatternMatch m = firstMatch(Pattern::meridiemFirst, view);
        // "PM 2명" is a project manager: the hour must end the phrase.
        const qsizetype end = m.capturedEnd(0);
        qualified = qualified || m.hasMatch();
        if (m.hasMatch()
            && (end == view.size() || !(isHangulSyllable(view[end].unicode()) || isAsciiLetter(view[end].unicode()))
                || view[end] == u'시' || view[end] == u'에')) {
            const qint64 hour = toNumber(m.capturedView(2)).value_or(-1);
            const qint64 minute = m.capturedLength(3) > 0 ? toNumber(m.capturedView(3)).value_or(-1) : 0;
            if (const auto time = withMeridiem(hour, minute, isAfternoonWord(m.capturedView(1))))
                return at(time, m);
        }
    }
    if (hasColon && hasMarkAfterDigits(view, u":", 1, true)) {
        const PatternMatch m = firstMatch(Pattern::clockTime, view);
        if (m.hasMatch()) {
            qint64 hour = toNumber(m.capturedView(1)).value_or(-1);
            const qint64 minute = toNumber(m.capturedView(2)).value_or(-1);
            const QString suffix = m.captured(3).toLower();
            if (suffix.contains(u"오후") || suffix.startsWith(u'p')) {
                if (hour != 12)
                    hour += 12;
            } else if ((suffix.contains(u"오전") || suffix.startsWith(u'a')) && hour == 12) {
                hour = 0;
            }
            if (const auto time = fixedTime(hour, minute))
                return at(time, m);
        }
    }
    if (meridiem.numberBefore) {
        const PatternMatch m = firstMatch(Pattern::hourMeridiem, view);
        if (m.hasMatch()) {
            const qint64 hour = toNumber(m.capturedView(1)).value_or(-1);
            if (hour >= 1 && hour <= 12) {
                if (const auto time = withMeridiem(hour, 0, isAfternoonWord(m.capturedView(2))))
                    return at(time, m);
            }
        }
    }
    if (qualified)
        return std::nullopt;
    if (hasHourWord && hasMarkAfterDigits(view, u"시", 1, false)) {
        const PatternMatch m = firstMatch(Pattern::koreanHour, view);
        if (m.hasMatch()) {
            const qint64 hour = toNumber(m.capturedView(1)).value_or(-1);
            const std::optional<ClockTime> time = minutesBefore(view, m, 2)
                                                      ? before(bareHour(hour, 0), minutesOf(m, 2, 3))
                                                      : bareHour(hour, minutesOf(m, 2, 3));
            if (time)
                return at(time, m);
        }
    }
    if (hasWordThenNumber(view, u"at")) {
        const PatternMatch m = firstMatch(Pattern::atHour, view);
        if (m.hasMatch()) {
            const qint64 hour = toNumber(m.capturedView(1)).value_or(-1);
            if (hour >= 1 && hour <= 12) {
                if (const auto time = bareHour(hour, 0))
                    return at(time, m);
            }
        }
    }
    return std::nullopt;
}

std::optional<ClockTime> readKoreanNoonOrMidnight(QStringView view);

// The clock time of minutes and hours from noon or midnight, when it falls
// within the day.
std::optional<ClockTime> fromNoonOrMidnight(bool noon, qint64 hours, qint64 minutes, bool before)
{
    const qint64 offset = (hours * 60 + minutes) * (before ? -1 : 1);
    const qint64 total = (noon ? 720 : 0) + offset;
    if (hours > 23 || minutes > 1439 || total < 0 || total >= 1440)
        return std::nullopt;
    return fixedTime(total / 60, total % 60);
}

// "noon", "at midday", "30 minutes after midnight", "an hour before noon":
// as 정오 and 자정 read.
std::optional<ClockTime> readEnglishNoonOrMidnight(QStringView view)
{
    const PatternMatch m = firstMatch(Pattern::englishNoonOrMidnight, view);
    if (!m.hasMatch())
        return std::nullopt;
    const bool noon = m.capturedView(4).compare(u"midnight", Qt::CaseInsensitive) != 0;
    const bool counted = m.capturedLength(1) > 0 || m.capturedLength(2) > 0;
    if (m.capturedLength(3) == 0)
        return noon ? at(fixedTime(12, 0), m) : std::nullopt;
    // "before noon" alone names no time.
    if (!counted)
        return std::nullopt;
    const QStringView direction = m.capturedView(3);
    const bool before = direction.compare(u"before", Qt::CaseInsensitive) == 0
                        || direction.compare(u"to", Qt::CaseInsensitive) == 0;
    const qint64 hours = m.capturedLength(1) > 0 ? toNumber(m.capturedView(1)).value_or(99) : 0;
    const qint64 minutes = m.capturedLength(2) > 0 ? toNumber(m.capturedView(2)).value_or(9999) : 0;
    return at(fromNoonOrMidnight(noon, hours, minutes, before), m);
}

// "정오" is noon; "자정 10분 후" ten past the midnight that starts the day
// (a bare "자정" may mean either end of the day, so it gives no time alone).
std::optional<ClockTime> readNoonOrMidnight(QStringView view)
{
    std::optional<ClockTime> english;
    if (indexOfAsciiWord(view, u"noon") >= 0 || indexOfAsciiWord(view, u"mid") >= 0)
        english = readEnglishNoonOrMidnight(view);
    const std::optional<ClockTime> korean = containsAnyOf(view, u"정") ? readKoreanNoonOrMidnight(view) : std::nullopt;
    if (english && (!korean || english->start < korean->start))
        return english;
    return korean;
}

std::optional<ClockTime> readKoreanNoonOrMidnight(QStringView view)
{
    const PatternMatch m = firstMatch(Pattern::afterNoonOrMidnight, view);
    if (!m.hasMatch())
        return std::nullopt;
    const bool noon = m.capturedView(1) == u"정오";
    const bool counted = m.capturedLength(2) > 0 || m.capturedLength(3) > 0;
    if (!counted || m.capturedLength(4) == 0)
        return noon ? at(fixedTime(12, 0), m) : std::nullopt;
    const qint64 hours = m.capturedLength(2) > 0 ? toNumber(m.capturedView(2)).value_or(99) : 0;
    const qint64 minutes = m.capturedLength(3) > 0 ? toNumber(m.capturedView(3)).value_or(9999) : 0;
    return at(fromNoonOrMidnight(noon, hours, minutes, m.capturedView(4) == u"전"), m);
}

// The first clock time of a text, 자정 and 정오 included.
std::optional<ClockTime> readClockTime(QStringView view, quint32 lists)
{
    std::optional<ClockTime> clock = readFirstClockTime(view);
    if (lists & kClockWord) {
        const std::optional<ClockTime> word = readNoonOrMidnight(view);
        if (word && (!clock || word->start < clock->start))
            clock = word;
    }
    return clock;
}

// Whether an hour of the clock ("9시", not "1시간"), 자정 or 정오 stands right before start.
bool afterClockHour(QStringView view, qsizetype start)
{
    qsizetype i = start;
    while (i > 0 && TextSpace::isPatternSpace(view[i - 1].unicode()))
        --i;
    if (i >= 2 && (view.sliced(i - 2, 2) == u"자정" || view.sliced(i - 2, 2) == u"정오"))
        return true;
    if (i == 0 || view[i - 1] != u'시')
        return false;
    --i;
    while (i > 0 && TextSpace::isPatternSpace(view[i - 1].unicode()))
        --i;
    return i > 0 && isAsciiDigit(view[i - 1].unicode());
}

// "30분 후", "1시간 30분 뒤", "2h later", "in 2 hours": a duration from now.
std::optional<QDateTime> relativeTime(QStringView view, LocalTimes &times)
{
    // A duration ends in a word like "후" or "later", or follows "in".
    const bool afterWord = hasAfterWord(view);
    const bool hasHourWord = containsAnyOf(view, u"시");
    if (hasHourWord && containsAnyOf(view, u"분") && containsAnyOf(view, u"뒤후")) {
        const PatternMatch m = firstMatch(Pattern::hoursMinutesLater, view);
        if (m.hasMatch() && !afterClockHour(view, m.capturedStart(0))) {
            const std::optional<qint64> hours = toNumber(m.capturedView(1));
            const std::optional<qint64> minutes = toNumber(m.capturedView(2));
            // Checked before multiplying so that no count can overflow.
            if (hours && minutes && *hours <= 24 && *minutes <= 1440) {
                const qint64 total = *hours * 60 + *minutes;
                if (total >= 1 && total <= 1440)
                    return times.later(total * 60);
            }
        }
    }
    if (afterWord && containsAnyOf(view, u"분mM")) {
        // "9시 10분 후" is ten past nine, not ten minutes from now.
        for (PatternMatch m = firstMatch(Pattern::minutesLater, view); m.hasMatch();
             m = nextMatch(Pattern::minutesLater, view, m)) {
            if (afterClockHour(view, m.capturedStart(0)))
                continue;
            const std::optional<qint64> minutes = toNumber(m.capturedView(1));
            if (minutes && *minutes >= 1 && *minutes <= 1440)
                return times.later(*minutes * 60);
            break;
        }
    }
    if (afterWord && (hasHourWord || containsAnyOf(view, u"hH"))) {
        const PatternMatch m = firstMatch(Pattern::hoursLater, view);
        if (m.hasMatch() && !afterClockHour(view, m.capturedStart(0))) {
            const std::optional<qint64> hours = toNumber(m.capturedView(1));
            if (hours && *hours >= 1 && *hours <= 24)
                return times.later(*hours * 3600);
        }
    }
    if (hasWordThenNumber(view, u"in")) {
        const PatternMatch m = firstMatch(Pattern::inLater, view);
        if (m.hasMatch()) {
            const std::optional<qint64> count = toNumber(m.capturedView(1));
            const bool hours = m.capturedLength(2) > 0;
            if (count && *count >= 1 && *count <= (hours ? 24 : 1440))
                return times.later(*count * (hours ? 3600 : 60));
        }
    }
    return std::nullopt;
}

// Whether the text holds a day-like word the rules cannot place. Every
// Korean form holds one of these syllables and every English one a letter,
// so a line without any skips the long search.
bool namesUnplacedDay(QStringView text)
{
    return holdsLetterOrAnyOf(text, u"일주달월년해말초순피날제께레째루틀흘새름")
           && firstMatch(Pattern::unplacedDay, text).hasMatch();
}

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

// The day a clock time belongs to.
struct ClockDay
{
    std::optional<QDate> date;
    // The line names days, but none this time can be paired with for certain.
    bool barred = false;
};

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

// What a line says about its alarm.
struct AlarmReading
{
    std::optional<QDateTime> relative;
    std::optional<ClockTime> clock;
    ClockDay day;
    // The line names a day the rules cannot place.
    bool unplaced = false;
};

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
            out.relative = relativeTime(text.sliced(corrected), *times);
        if (!out.relative)
            out.relative = relativeTime(text, *times);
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

// The alarm of a line. A duration from now ("1시간 뒤 알림") is the reminder
// the line asks for, whatever day it names, unless that day is one the rules
// cannot place. A clock time belongs to its own day (the small hours of "밤
// 1시" to the night after it) and is dropped when that moment has passed;
// only a line that names no day rolls a past time to tomorrow. A line with a
// day the rules cannot place gets no clock alarm, and no clock alarm lands
// on another day than the one it belongs to.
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

// "2월 30일" gives no date; the user is asked about it, in the line's language.
QString impossibleDateHint(QStringView line, const QString &written)
{
    const bool korean = std::any_of(line.begin(), line.end(), [](QChar c) { return isHangulSyllable(c.unicode()); });
    return S::of(korean).tx("AiParserService", "There is no such date as %1. Which day is meant?").arg(written);
}

bool hasAsciiDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isAsciiDigit(c.unicode()); });
}

// A line as the date and time rules read it: counts in words as digits.
// Built in place, since text may point into rewritten.
class RuleText
{
public:
    explicit RuleText(QStringView body)
    {
        bool hasSurrogate = false;
        lists = keywords().scan(body, hasDigit, hasSurrogate);
        if (lists & kNumberWord) {
            CountsAsDigits counts = withCountsAsDigits(body);
            _rewritten = std::move(counts.text);
            if (counts.unread)
                lists |= kUnreadNumber;
        }
        text = _rewritten ? QStringView(*_rewritten) : body;
        if (_rewritten)
            hasDigit = hasAsciiDigit(text);
        // Counts become digits in place of letters, so the rewritten text
        // holds the surrogates of the line and no others.
        _checked.emplace(text, !hasSurrogate);
    }
    RuleText(const RuleText &) = delete;
    RuleText &operator=(const RuleText &) = delete;

    // Whether any time rule can match: the rest run only on digits, 자정 and 정오.
    bool mayHaveTime() const { return hasDigit || (lists & kClockWord); }

    quint32 lists = 0;
    QStringView text;
    bool hasDigit = false;

private:
    std::optional<QString> _rewritten;
    std::optional<CheckedSubject> _checked;
};

// What one line gives, before it becomes a task: small, so that the tasks
// are sorted as these and each task is built once, in its place.
struct LineTask
{
    QStringView line;
    QStringView body;
    int lineIndex = 0;
    TaskPriority priority = TaskPriority::today;
    TaskCategory category = TaskCategory::general;
    std::optional<QDate> deadline;
    std::optional<qint64> dDay;
    std::optional<QString> hint;
    std::optional<QDateTime> alarm;
};

// One trimmed, non-blank line that is neither a header nor a separator; what
// it gives, if it gives a task, is added to out.
void parseLine(QStringView line, int lineIndex, LocalTimes &times, std::vector<LineTask> &out)
{
    const QStringView body = withoutPrefixes(line);
    if (body.isEmpty())
        return;
    const QDate today = times.now().date();

    const RuleText rules(body);
    const quint32 lists = rules.lists;

    const DayReading day = readDay(rules.text, rules.hasDigit, lists, today);
    const std::optional<QDate> &deadline = day.date;
    std::optional<qint64> dDay;
    if (deadline) {
        dDay = today.daysTo(*deadline);
    } else if (rules.hasDigit && hasDayCount(rules.text)) {
        const PatternMatch m = firstMatch(Pattern::dDay, rules.text);
        if (m.hasMatch())
            dDay = toNumber(m.capturedView(1));
    }

    TaskCategory category = TaskCategory::general;
    if (lists & kClass)
        category = TaskCategory::classwork;
    else if (lists & kStartup)
        category = TaskCategory::startup;
    else if (lists & kInvestment)
        category = TaskCategory::investment;

    TaskPriority priority = TaskPriority::today;
    if (dDay && *dDay >= 0 && *dDay <= 3)
        priority = TaskPriority::urgent;
    else if (lists & kUrgent)
        priority = TaskPriority::urgent;
    else if (dDay && *dDay >= 4 && *dDay <= 7)
        priority = TaskPriority::deadline;
    else if (dDay && *dDay > 7)
        priority = TaskPriority::scheduled;
    else if (day.today)
        priority = TaskPriority::today;
    else if (lists & kSomeday)
        priority = TaskPriority::someday;
    else if (dDay && *dDay < 0)
        priority = TaskPriority::urgent;

    std::optional<QString> hint;
    if (body.size() <= 2 && !isAllHangulSyllables(body))
        hint = QStringLiteral("무슨 내용인지 더 적어주세요");
    else if (body.size() <= 4 && !(lists & (kClass | kStartup | kInvestment | kUrgent | kToday))
             && isAllAsciiAlnum(body))
        hint = QStringLiteral("이게 뭔지 좀 더 알려주세요");
    else if (!day.impossible.isEmpty())
        hint = impossibleDateHint(body, day.impossible);
    else if (body.endsWith(u'?'))
        hint = QStringLiteral("확인이 필요한 항목이에요");

    LineTask &task = out.emplace_back();
    task.line = line;
    task.body = body;
    task.lineIndex = lineIndex;
    task.priority = hint ? TaskPriority::unclear : priority;
    task.category = category;
    task.deadline = deadline;
    task.dDay = dDay;
    task.hint = std::move(hint);
    if (rules.mayHaveTime())
        task.alarm = alarmTime(rules.text, day, rules.hasDigit, lists, times);
}

void appendTask(LineTask &&from, const quint32 *idBits, LocalTimes &times, QList<TaskItem> &tasks)
{
    TaskItem &task = tasks.emplace_back();
    task.id = newTaskId(idBits);
    task.rawText = from.line.toString();
    // Most lines are shown as written: one string serves both.
    if (from.body.size() == from.line.size() && !hasBlankToCollapse(from.body))
        task.displayText = task.rawText;
    else
        task.displayText = collapseSpaces(from.body);
    task.priority = from.priority;
    task.category = from.category;
    if (from.deadline)
        task.deadline = times.midnight(*from.deadline);
    task.dDay = from.dDay;
    task.needsClarification = from.hint.has_value();
    task.clarificationHint = std::move(from.hint);
    task.isCompleted = isCompletedLine(from.line);
    task.lineIndex = from.lineIndex;
    if (AiParserService::isUnsortedIntakeLine(from.line.trimmed())) {
        task.deadline.reset();
        task.dDay.reset();
        return;
    }
    task.alarmDateTime = from.alarm;
}

} // namespace

// ---------------------------------------------------------------------------

std::optional<QDateTime> AiParserService::extractAlarmTime(const QString &text, const QDateTime &now)
{
    const RuleText rules(text);
    if (!rules.mayHaveTime())
        return std::nullopt;
    LocalTimes times(now);
    const DayReading day = readDay(rules.text, rules.hasDigit, rules.lists, now.date());
    return alarmTime(rules.text, day, rules.hasDigit, rules.lists, times);
}

std::optional<QDateTime> AiParserService::relativeReminder(const QString &text, const QDateTime &now)
{
    const RuleText rules(text);
    if (!rules.hasDigit)
        return std::nullopt;
    LocalTimes times(now);
    const DayReading day = readDay(rules.text, rules.hasDigit, rules.lists, now.date());
    const AlarmReading reading = readAlarm(rules.text, day, rules.hasDigit, rules.lists, now.date(), &times);
    return reading.unplaced ? std::nullopt : reading.relative;
}

LineDay readLineDay(const QString &line, const QDateTime &now)
{
    LineDay out;
    // The part of the line a task is read from, as parseLine reads it.
    const QStringView body = withoutPrefixes(TextSpace::trimmedView(line));
    if (body.isEmpty())
        return out;
    const RuleText rules(body);
    const DayReading day = readDay(rules.text, rules.hasDigit, rules.lists, now.date());
    out.unplaced = day.unreadable || (!day.date && namesUnplacedDay(rules.text));
    out.deadline = day.date;
    if (!day.impossible.isEmpty())
        out.impossibleDateHint = impossibleDateHint(body, day.impossible);
    if (rules.mayHaveTime()) {
        const AlarmReading reading = readAlarm(rules.text, day, rules.hasDigit, rules.lists, now.date(), nullptr);
        if (reading.clock && !out.unplaced) {
            out.clockDay = reading.day.date;
            out.clockBarred = reading.day.barred;
            out.nightAfter = reading.clock->nightAfter;
        }
    }
    return out;
}

QList<TaskItem> AiParserService::parseNotes(const QString &text) const
{
    // One reading of the clock for the whole text, so that every line agrees
    // on what today is even when the call straddles midnight.
    return parseNotesAt(text, Clock::now());
}

QList<TaskItem> AiParserService::parseNotesAt(const QString &text, const QDateTime &now) const
{
    QList<TaskItem> tasks;
    if (TextSpace::trimmedView(text).isEmpty())
        return tasks;

    LocalTimes times(now);

    // The line ends first, by a vectorised search, so that the lines are read
    // into a vector sized once.
    const QStringView all(text);
    std::vector<qsizetype> lineEnds;
    lineEnds.reserve(size_t(all.size() / 16) + 1);
    for (qsizetype start = 0;;) {
        const qsizetype end = QtPrivate::qustrchr(all.sliced(start), u'\n') - all.utf16();
        lineEnds.push_back(end);
        if (end == all.size())
            break;
        start = end + 1;
    }
    std::vector<LineTask> read;
    read.reserve(lineEnds.size());
    int lineIndex = 0;
    qsizetype start = 0;
    for (const qsizetype end : lineEnds) {
        const QStringView line = TextSpace::trimmedView(all.sliced(start, end - start));
        if (!line.isEmpty() && !isSeparator(line) && !isSectionHeader(line))
            parseLine(line, lineIndex, times, read);
        ++lineIndex;
        start = end + 1;
    }

    // Order the lines, then build every task once in its place. Lines were
    // read in order, so placing them in groups of (priority, with a D-day or
    // not) in line order, and sorting only the groups with a D-day by it
    // (stably), is compareTasks' order: equal keys keep their line order.
    constexpr size_t kGroups = size_t(kTaskPriorityCount) * 2;
    const auto groupOf = [](const LineTask &task) { return size_t(task.priority) * 2 + (task.dDay ? 0 : 1); };
    std::array<size_t, kGroups + 1> groupStart{};
    for (const LineTask &task : read)
        ++groupStart[groupOf(task) + 1];
    for (size_t g = 0; g < kGroups; ++g)
        groupStart[g + 1] += groupStart[g];
    std::vector<size_t> order(read.size());
    std::array<size_t, kGroups> next{};
    std::copy_n(groupStart.begin(), kGroups, next.begin());
    for (size_t i = 0; i < read.size(); ++i)
        order[next[groupOf(read[i])]++] = i;
    for (size_t g = 0; g < kGroups; g += 2) {
        std::stable_sort(order.begin() + qsizetype(groupStart[g]), order.begin() + qsizetype(groupStart[g + 1]),
                         [&read](size_t a, size_t b) { return *read[a].dDay < *read[b].dDay; });
    }
    tasks.reserve(qsizetype(read.size()));
    std::vector<quint32> idBits(read.size() * 4);
    QRandomGenerator::global()->fillRange(idBits.data(), qsizetype(idBits.size()));
    for (size_t i = 0; i < order.size(); ++i)
        appendTask(std::move(read[order[i]]), idBits.data() + 4 * i, times, tasks);
    return tasks;
}

int AiParserService::compareTasks(const TaskItem &a, const TaskItem &b)
{
    if (a.priority != b.priority)
        return int(a.priority) < int(b.priority) ? -1 : 1;
    if (a.dDay && b.dDay)
        return *a.dDay < *b.dDay ? -1 : (*a.dDay > *b.dDay ? 1 : 0);
    if (a.dDay)
        return -1;
    if (b.dDay)
        return 1;
    return a.lineIndex < b.lineIndex ? -1 : (a.lineIndex > b.lineIndex ? 1 : 0);
}

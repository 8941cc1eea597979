#include "services/memo/ai_parser_service.h"

#include "models/text_space.h"
#include "utils/clock.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringView>
#include <QUuid>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Keywords. They are matched by plain containment in the lower-cased text
// (so "birthday" contains "ir"); one automaton finds every list that occurs
// in a single pass over the line, instead of ninety-odd substring searches.

enum KeywordList : quint16 {
    kToday = 1 << 0,
    kTomorrow = 1 << 1,
    kThisWeek = 1 << 2,
    kNextWeek = 1 << 3,
    kUrgent = 1 << 4,
    kClass = 1 << 5,
    kStartup = 1 << 6,
    kInvestment = 1 << 7,
    kSomeday = 1 << 8,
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
};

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
        link();
    }

    // Scans the text as if lower-cased. Keywords hold only lower-case ASCII,
    // blanks and Hangul, so the only case mappings that can complete one are
    // A-Z and the Kelvin sign (to "k"); every other letter lower-cases to
    // something no keyword contains. That spares a full Unicode toLower of
    // each line.
    quint16 scan(QStringView text) const
    {
        quint16 found = 0;
        int state = 0;
        for (const QChar ch : text) {
            char16_t c = ch.unicode();
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
            else if (c == 0x212A)
                c = u'k';
            int next = child(state, c);
            while (next < 0 && state != 0) {
                state = _nodes[state].fail;
                next = child(state, c);
            }
            state = next < 0 ? 0 : next;
            found |= _nodes[state].lists;
        }
        return found;
    }

private:
    struct Node
    {
        std::vector<std::pair<char16_t, int>> children;  // sorted by code unit
        int fail = 0;
        quint16 lists = 0;
    };

    int child(int state, char16_t c) const
    {
        const auto &children = _nodes[state].children;
        const auto it = std::lower_bound(children.begin(), children.end(), c,
                                         [](const auto &entry, char16_t key) { return entry.first < key; });
        return it != children.end() && it->first == c ? it->second : -1;
    }

    void insert(QStringView word, quint16 list)
    {
        int state = 0;
        for (const QChar ch : word) {
            const char16_t c = ch.unicode();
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
    specificDate,
    monthDay,
    koreanMonthDay,
    dDay,
    hoursMinutesLater,
    minutesLater,
    hoursLater,
    todayHour,
    afternoonHour,
    morningHour,
    clockTime,
    count
};

#define AFTER_WORDS "(?:뒤|후|[fF][rR][oO][mM] [nN][oO][wW]|[lL][aA][tT][eE][rR])"

// In Pattern order; "\s" stands for the blank class.
const char *const kPatternSources[int(Pattern::count)] = {
    // specificDate: 2024-12-25, 2024.12.25
    "([0-9]{4})[/.\\-]([0-9]{1,2})[/.\\-]([0-9]{1,2})",
    // monthDay: 12/25, 12.25
    "([0-9]{1,2})[/.]([0-9]{1,2})",
    // koreanMonthDay: 12월 25일
    "([0-9]{1,2})월\\s*+([0-9]{1,2})",
    // dDay: D-3, d3
    "[Dd]-?([0-9]++)",
    // hoursMinutesLater: 1시간 30분 후
    "(?<![0-9])([0-9]++)\\s*+시간\\s*+([0-9]++)\\s*+분\\s*+(?:뒤|후)",
    // minutesLater: 30분 뒤, 5 min later
    "(?<![0-9])([0-9]++)\\s*+(?:분|[mM][iI][nN](?:[uU][tT][eE][sS]?)?)\\s*+" AFTER_WORDS,
    // hoursLater: 2시간 후, 2h from now
    "(?<![0-9])([0-9]++)\\s*+(?:시간|[hH](?:[oO][uU][rR]|[rR])?)\\s*+" AFTER_WORDS,
    // todayHour: 오늘 9시
    "오늘\\s*+([0-9]{1,2})\\s*+시",
    // afternoonHour: 오후 3시
    "오후\\s*+([0-9]{1,2})\\s*+시",
    // morningHour: 오전 10시
    "오전\\s*+([0-9]{1,2})\\s*+시",
    // clockTime: 10:30 pm
    "([0-9]{1,2}):([0-9]{2})\\s*+(오전|오후|[aA][mM]|[pP][mM])?",
};

#undef AFTER_WORDS

QRegularExpressionMatch firstMatch(Pattern which, QStringView text)
{
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> built;
        const QString blank = QString::fromLatin1(TextSpace::kPatternSpaceClass);
        for (const char *source : kPatternSources) {
            QString text = QString::fromUtf8(source);
            text.replace(QStringLiteral("\\s"), blank);
            built.emplace_back(text);
            Q_ASSERT_X(built.back().isValid(), "AiParserService", qPrintable(built.back().errorString()));
        }
        return built;
    }();
    return patterns[size_t(which)].match(text);
}

// A digit run as a number; a run too long for 64 bits is no number.
std::optional<qint64> toNumber(QStringView digits)
{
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
QString collapseSpaces(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar ch : text) {
        if (TextSpace::isPatternSpace(ch.unicode())) {
            if (!inRun)
                out.append(u' ');
            inRun = true;
        } else {
            out.append(ch);
            inRun = false;
        }
    }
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

// A version-4 UUID. Task ids only need to be unique, and every analysis makes
// a new one per line, so the bits come from the seeded process-wide generator
// rather than the system source, which costs a CPU random instruction per
// word (QUuid::createUuid spends more there than the rest of a line's parse).
QString newTaskId()
{
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    const QUuid uuid(words[0], ushort(words[1]), ushort(((words[1] >> 16) & 0x0FFF) | 0x4000),
                     uchar((words[2] & 0x3F) | 0x80), uchar(words[2] >> 8), uchar(words[2] >> 16),
                     uchar(words[2] >> 24), uchar(words[3]), uchar(words[3] >> 8), uchar(words[3] >> 16),
                     uchar(words[3] >> 24));
    return uuid.toString(QUuid::WithoutBraces);
}

// ---------------------------------------------------------------------------
// Dates and times.

// Year, month and day with carries: day 32 runs into the next month, month 13
// into the next year, 0 steps back. Years count from 0 (1 BC), as written.
QDate normalizedDate(qint64 year, qint64 month, qint64 day)
{
    const qint64 monthIndex = year * 12 + (month - 1);
    const qint64 y = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    const int m = int(monthIndex - y * 12) + 1;
    const QDate first(y <= 0 ? int(y) - 1 : int(y), m, 1);  // QDate has no year 0
    return first.addDays(day - 1);
}

// Month and day in the coming year: this year's date, or next year's when
// this year's has passed.
std::optional<QDate> upcoming(qint64 month, qint64 day, QDate today)
{
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const QDate thisYear = normalizedDate(today.year(), month, day);
    if (thisYear >= today)
        return thisYear;
    return normalizedDate(today.year() + 1, month, day);
}

bool containsAnyOf(QStringView text, QStringView chars)
{
    return std::any_of(text.begin(), text.end(), [chars](QChar c) { return chars.contains(c); });
}

std::optional<QDate> extractDate(QStringView text, bool hasDigit, quint16 lists, QDate today)
{
    if (hasDigit) {
        const auto number = [](const QRegularExpressionMatch &m, int group) {
            return toNumber(m.capturedView(group)).value_or(0);
        };
        if (containsAnyOf(text, u"/.-")) {
            const QRegularExpressionMatch m = firstMatch(Pattern::specificDate, text);
            if (m.hasMatch())
                return normalizedDate(number(m, 1), number(m, 2), number(m, 3));
        }
        if (containsAnyOf(text, u"/.")) {
            const QRegularExpressionMatch m = firstMatch(Pattern::monthDay, text);
            if (m.hasMatch()) {
                if (const auto date = upcoming(number(m, 1), number(m, 2), today))
                    return date;
            }
        }
        if (text.contains(u'월')) {
            const QRegularExpressionMatch m = firstMatch(Pattern::koreanMonthDay, text);
            if (m.hasMatch()) {
                if (const auto date = upcoming(number(m, 1), number(m, 2), today))
                    return date;
            }
        }
    }
    if (lists & kToday)
        return today;
    if (lists & kTomorrow)
        return today.addDays(1);
    if (lists & kThisWeek) {
        const int weekday = today.dayOfWeek();  // Monday 1 .. Sunday 7
        return today.addDays(weekday == 7 ? 7 : 7 - weekday);
    }
    if (lists & kNextWeek)
        return today.addDays(7);
    return std::nullopt;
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

    // Today at that time, or tomorrow at that time when it has passed.
    QDateTime next(int hour, int minute)
    {
        const QDateTime today = at(_now.date(), hour, minute);
        return today < _now ? at(_now.date().addDays(1), hour, minute) : today;
    }

private:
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

    QDateTime _now;
    QHash<qint64, QDateTime> _cache;
    QHash<qint64, QDateTime> _later;
};

// The hour of the first match of a pattern, when the pattern matches.
std::optional<qint64> firstHour(Pattern which, QStringView text)
{
    const QRegularExpressionMatch m = firstMatch(which, text);
    if (!m.hasMatch())
        return std::nullopt;
    return toNumber(m.capturedView(1));
}


std::optional<QDateTime> alarmTime(QStringView view, LocalTimes &times, bool withClockTime)
{
    const bool hasHourWord = view.contains(u'시');
    if (hasHourWord && view.contains(u'분')) {
        const QRegularExpressionMatch m = firstMatch(Pattern::hoursMinutesLater, view);
        if (m.hasMatch()) {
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
    if (containsAnyOf(view, u"분mM")) {
        const QRegularExpressionMatch m = firstMatch(Pattern::minutesLater, view);
        if (m.hasMatch()) {
            const std::optional<qint64> minutes = toNumber(m.capturedView(1));
            if (minutes && *minutes >= 1 && *minutes <= 1440)
                return times.later(*minutes * 60);
        }
    }
    if (hasHourWord || containsAnyOf(view, u"hH")) {
        const QRegularExpressionMatch m = firstMatch(Pattern::hoursLater, view);
        if (m.hasMatch()) {
            const std::optional<qint64> hours = toNumber(m.capturedView(1));
            if (hours && *hours >= 1 && *hours <= 24)
                return times.later(*hours * 3600);
        }
    }
    if (hasHourWord) {
        if (view.contains(u"오늘")) {
            const std::optional<qint64> hour = firstHour(Pattern::todayHour, view);
            if (hour && *hour >= 0 && *hour <= 23)
                return times.next(int(*hour), 0);
        }
        if (view.contains(u"오후")) {
            std::optional<qint64> hour = firstHour(Pattern::afternoonHour, view);
            if (hour && *hour >= 1 && *hour <= 11)
                *hour += 12;
            if (hour && *hour >= 12 && *hour <= 23)
                return times.next(int(*hour), 0);
        }
        if (view.contains(u"오전")) {
            std::optional<qint64> hour = firstHour(Pattern::morningHour, view);
            if (hour && *hour == 12)
                *hour = 0;
            if (hour && *hour >= 0 && *hour <= 11)
                return times.next(int(*hour), 0);
        }
    }
    if (withClockTime && view.contains(u':')) {
        const QRegularExpressionMatch m = firstMatch(Pattern::clockTime, view);
        if (m.hasMatch()) {
            qint64 hour = toNumber(m.capturedView(1)).value_or(-1);
            const qint64 minute = toNumber(m.capturedView(2)).value_or(-1);
            const QString suffix = m.captured(3).toLower();
            if (suffix.contains(u"오후") || suffix.contains(u"pm")) {
                if (hour != 12)
                    hour += 12;
            } else if ((suffix.contains(u"오전") || suffix.contains(u"am")) && hour == 12) {
                hour = 0;
            }
            if (hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59)
                return times.next(int(hour), int(minute));
        }
    }
    return std::nullopt;
}

// One trimmed, non-blank line that is neither a header nor a separator; its
// task, if it gives one, is added to tasks.
void parseLine(QStringView line, int lineIndex, LocalTimes &times, QList<TaskItem> &tasks)
{
    const QStringView body = withoutPrefixes(line);
    if (body.isEmpty())
        return;
    const QDate today = times.now().date();

    const bool hasDigit = std::any_of(body.begin(), body.end(), [](QChar c) { return isAsciiDigit(c.unicode()); });
    const quint16 lists = keywords().scan(body);

    const std::optional<QDate> deadline = extractDate(body, hasDigit, lists, today);
    std::optional<qint64> dDay;
    if (deadline) {
        dDay = today.daysTo(*deadline);
    } else if (hasDigit && containsAnyOf(body, u"Dd")) {
        const QRegularExpressionMatch m = firstMatch(Pattern::dDay, body);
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
    else if (lists & kToday)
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
    else if (body.endsWith(u'?'))
        hint = QStringLiteral("확인이 필요한 항목이에요");

    TaskItem &task = tasks.emplace_back();
    task.id = newTaskId();
    task.rawText = line.toString();
    task.displayText = collapseSpaces(body);
    task.priority = hint ? TaskPriority::unclear : priority;
    task.category = category;
    if (deadline)
        task.deadline = times.midnight(*deadline);
    task.dDay = dDay;
    task.needsClarification = hint.has_value();
    task.clarificationHint = hint;
    task.isCompleted = isCompletedLine(line);
    task.lineIndex = lineIndex;
    if (hasDigit)
        task.alarmDateTime = alarmTime(body, times, true);
}

} // namespace

// ---------------------------------------------------------------------------

std::optional<QDateTime> AiParserService::extractAlarmTime(const QString &text, const QDateTime &now,
                                                           AlarmRules rules)
{
    if (!std::any_of(text.begin(), text.end(), [](QChar c) { return isAsciiDigit(c.unicode()); }))
        return std::nullopt;
    LocalTimes times(now);
    return alarmTime(text, times, rules == AlarmRules::all);
}

QList<TaskItem> AiParserService::parseNotes(const QString &text) const
{
    QList<TaskItem> tasks;
    if (TextSpace::trimmedView(text).isEmpty())
        return tasks;

    // One reading of the clock for the whole text, so that every line agrees
    // on what today is even when the call straddles midnight.
    LocalTimes times(Clock::now());

    // Find the lines that can give a task first, so the list is allocated once.
    std::vector<std::pair<QStringView, int>> lines;
    const QStringView all(text);
    int lineIndex = 0;
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        const QStringView line = TextSpace::trimmedView(all.sliced(start, end - start));
        if (!line.isEmpty() && !isSeparator(line) && !isSectionHeader(line))
            lines.emplace_back(line, lineIndex);
        ++lineIndex;
        start = end + 1;
    }

    tasks.reserve(qsizetype(lines.size()));
    for (const auto &[line, index] : lines)
        parseLine(line, index, times, tasks);

    // Sort positions rather than tasks, then move every task once into place.
    std::vector<qsizetype> order(size_t(tasks.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&tasks](qsizetype a, qsizetype b) {
        return compareTasks(tasks.at(a), tasks.at(b)) < 0;
    });
    std::vector<bool> placed(order.size());
    for (qsizetype first = 0; first < tasks.size(); ++first) {
        if (placed[size_t(first)] || order[size_t(first)] == first)
            continue;
        // Walk the cycle that starts here: position k takes the task at order[k].
        TaskItem held = std::move(tasks[first]);
        qsizetype k = first;
        while (order[size_t(k)] != first) {
            tasks[k] = std::move(tasks[order[size_t(k)]]);
            placed[size_t(k)] = true;
            k = order[size_t(k)];
        }
        tasks[k] = std::move(held);
        placed[size_t(k)] = true;
    }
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

#include "services/memo/parser/day_reading.h"

#include "models/text_space.h"
#include "services/memo/parser/keyword_matcher.h"
#include "services/memo/parser/line_shapes.h"
#include "services/memo/parser/pattern_matcher.h"

#include <QStringView>
#include <QString>
#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <initializer_list>

namespace MemoParser {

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

namespace {

// A calendar date only when it exists: "2월 30일" or "2024-13-45" names a
// day the user did not mean, so it gives none rather than a day in March.
std::optional<QDate> realDate(qint64 year, qint64 month, qint64 day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const QDate date{int(year), int(month), int(day)};
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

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
        if (startsWithText(rest, particle))
            return true;
    }
    return false;
}

// A Korean unit as a whole word at the start of rest. After a blank the
// unit must stand alone: "12.20 회의" is a meeting, not 12.2 times.
bool startsWithUnit(QStringView rest, bool attached, std::initializer_list<QStringView> units)
{
    for (const QStringView u : units) {
        if (startsWithText(rest, u) && koreanWordEnds(rest.sliced(u.size()), attached))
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
        if (startsWithText(rest, unit))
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
            if (startsWithText(rest, follower))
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
        if (startsWithText(rest, anchor))
            return WordUse::anchor;
    }
    if (anyFollower)
        return WordUse::day;
    static constexpr QStringView followers[] = {
        u"까지", u"은", u"는", u"이", u"가", u"도", u"에", u"의", u"중", u"만", u"안", u"내", u"쯤", u"엔",
        u"오전", u"오후", u"아침", u"점심", u"저녁", u"밤", u"새벽", u"낮", u"당장", u"바로", u"꼭", u"필", u"마감",
        u"제출", u"할"};
    for (const QStringView follower : followers) {
        if (startsWithText(rest, follower))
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

// The marks after digits that written dates need, found in one pass: a
// "/", "." or "-" after four digits and before a digit ("2024-12"), a "/"
// or "." after a digit and before one ("12/2"), "월" after a digit ("3월").
struct DateMarks
{
    bool fullDate = false;
    bool monthDay = false;
    bool koreanMonth = false;
};

DateMarks dateMarks(QStringView text)
{
    DateMarks out;
    anyMarkAfterDigits(text, [&out](char16_t c, int run, bool digitAfter) {
        if (c == u'월') {
            out.koreanMonth = true;
        } else if (digitAfter && (c == u'/' || c == u'.')) {
            out.monthDay = true;
            out.fullDate = out.fullDate || run >= 4;
        } else if (digitAfter && c == u'-') {
            out.fullDate = out.fullDate || run >= 4;
        }
        return false;
    });
    return out;
}

} // namespace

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

namespace {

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

} // namespace

bool holdsLetterOrAnyOf(QStringView text, const SyllableSet &syllables)
{
    return std::any_of(text.begin(), text.end(), [&syllables](QChar ch) {
        const char16_t c = ch.unicode();
        return isAsciiLetter(c) || c == 0x017F || c == 0x212A || syllables.contains(c);
    });
}

namespace {

// Whether the text may hold a word that changes a day read: every Korean one
// holds one of these syllables ("다음달", "금년", "첫째 주", "첫 주"), "해"
// after "올" or "다음" ("올해", "다음 해"), or one of the words "지난", "저번",
// "마지막", and every English one "last", "month" or "year" in any case. The
// pattern's case folding also reads the long s as "s", so a text with one is
// always searched.
bool mayModifyDay(QStringView text)
{
    return containsAnyOf(text, u"달년째첫\u017F")
           || (containsAnyOf(text, u"해") && (containsText(text, u"올해") || containsText(text, u"다음")))
           || (containsAnyOf(text, u"난번막")
               && (containsText(text, u"지난") || containsText(text, u"저번") || containsText(text, u"마지막")))
           || (std::any_of(text.begin(), text.end(), [](QChar c) { return isAsciiLetter(c.unicode()); })
               && (indexOfAsciiWord(text, u"last") >= 0 || indexOfAsciiWord(text, u"month") >= 0
                   || indexOfAsciiWord(text, u"year") >= 0));
}

} // namespace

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

namespace {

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
        if ((lists & kYearMark) && containsAnyOf(text, u"년")) {
            const PatternMatch m = firstMatch(Pattern::koreanFullDate, text);
            if (m.hasMatch()) {
                readFullDate(number(m, 1), number(m, 2), number(m, 3), m.capturedView(0), out);
                spanOf(m);
                return out;
            }
        }
        if ((lists & kMonthMark) && containsAnyOf(text, u"년해") && containsAnyOf(text, u"월")) {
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
        const DateMarks marks = dateMarks(text);
        if (marks.fullDate) {
            const PatternMatch m = firstMatch(Pattern::specificDate, text);
            if (m.hasMatch()) {
                readFullDate(number(m, 1), number(m, 2), number(m, 3), m.capturedView(0), out);
                spanOf(m);
                return out;
            }
        }
        if (marks.monthDay && readSlashDate(text, today, out))
            return out;
        if (marks.koreanMonth) {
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

} // namespace

} // namespace MemoParser

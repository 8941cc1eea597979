#include "services/memo/parser/clock_reading.h"

#include "models/text_space.h"
#include "services/memo/parser/keyword_matcher.h"
#include "services/memo/parser/line_shapes.h"
#include "services/memo/parser/pattern_matcher.h"

#include <QStringView>
#include <QString>
#include <QDateTime>

#include <algorithm>
#include <optional>
#include <initializer_list>

namespace MemoParser {

namespace {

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
bool hasAfterWord(QStringView text, quint32 lists)
{
    return ((lists & kAfterMark) && containsAnyOf(text, u"뒤후"))
           || ((lists & kLaterWord) && (indexOfAsciiWord(text, u"later") >= 0 || indexOfAsciiWord(text, u"from now") >= 0));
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

} // namespace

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

namespace {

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

std::optional<ClockTime> readFirstClockTime(QStringView view, quint32 lists)
{
    const bool hasHourWord = (lists & kHourMark) && containsAnyOf(view, u"시");
    const bool hasColon = (lists & kColonMark) && containsAnyOf(view, u":");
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
    if ((lists & kAtWord) && hasWordThenNumber(view, u"at")) {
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

} // namespace

std::optional<ClockTime> readClockTime(QStringView view, quint32 lists)
{
    std::optional<ClockTime> clock = readFirstClockTime(view, lists);
    if (lists & kClockWord) {
        const std::optional<ClockTime> word = readNoonOrMidnight(view);
        if (word && (!clock || word->start < clock->start))
            clock = word;
    }
    return clock;
}

namespace {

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

} // namespace

std::optional<QDateTime> relativeTime(QStringView view, quint32 lists, LocalTimes &times)
{
    // A duration ends in a word like "후" or "later", or follows "in".
    const bool afterWord = hasAfterWord(view, lists);
    const bool hasHourWord = (lists & kHourMark) && containsAnyOf(view, u"시");
    if (hasHourWord && (lists & kMinuteMark) && containsAnyOf(view, u"분") && containsAnyOf(view, u"뒤후")) {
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
    if ((lists & kInWord) && hasWordThenNumber(view, u"in")) {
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

} // namespace MemoParser

#include "services/memo/parser/keyword_matcher.h"

#include "models/text_space.h"

#include <QStringView>
#include <QString>

#include <algorithm>
#include <bitset>
#include <vector>
#include <utility>
#include <initializer_list>

namespace MemoParser {

namespace {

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
    {kLaterWord, {u"later", u"from now"}},
    {kAtWord, {u"at"}},
    {kInWord, {u"in"}},
    {kYearMark, {u"년"}},
    {kMonthMark, {u"월"}},
    {kHourMark, {u"시"}},
    {kColonMark, {u":"}},
    {kAfterMark, {u"뒤", u"후"}},
    {kMinuteMark, {u"분"}},
};

// Sino-Korean numbers before minutes and months ("삼십분", "십 분", "삼월",
// "유월") and after a month ("3월 오일"): the line is read with them as
// digits too. Each syllable that can end or start such a number, with the
// unit, with or without a blank.
constexpr char16_t kSinoDigits[] = u"일이삼사오육칠팔구십";

// Aho-Corasick over UTF-16 code units: linear in the line, whatever it holds.
// The automaton is built as a trie with failure links, then turned into a
// table of every state's next state for every character a keyword holds, so
// that the scan reads one table entry per code unit and never walks a
// failure link.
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
        buildTable();
    }

    // Scans the text as if lower-cased. Keywords hold only lower-case ASCII,
    // blanks and Hangul, so the only case mappings that can complete one are
    // A-Z and the Kelvin sign (to "k"); every other letter lower-cases to
    // something no keyword contains. That spares a full Unicode toLower of
    // each line.
    // Also notes the digits, surrogates and blanks of the text, to spare the
    // rules more passes.
    LineScan scan(QStringView text) const
    {
        quint32 found = 0;
        quint32 state = 0;
        quint16 seen = 0;
        quint16 pairs = 0;
        quint16 previous = 0;
        const quint16 *const units = _units.data();
        const quint16 *const next = _next.data();
        const quint32 *const lists = _lists.data();
        for (const QChar ch : text) {
            const quint16 unit = units[ch.unicode()];
            seen |= unit;
            pairs |= quint16(unit & previous);
            previous = unit;
            state = next[state * _stride + (unit & kClassMask)];
            found |= lists[state];
        }
        LineScan out;
        out.lists = found;
        out.hasDigit = seen & kDigit;
        out.hasSurrogate = seen & kSurrogate;
        out.hasBlankToCollapse = (seen & kOtherBlank) || (pairs & kSpace);
        return out;
    }

private:
    // A code unit's entry: the keyword character it reads as (its class, 0
    // when no keyword holds it) in the low bits, what the scan notes of it
    // in the high ones.
    static constexpr quint16 kClassMask = 0x0FFF;
    static constexpr quint16 kDigit = 0x8000;
    static constexpr quint16 kSurrogate = 0x4000;
    static constexpr quint16 kSpace = 0x2000;  // " "
    static constexpr quint16 kOtherBlank = 0x1000;  // any other blank of the rules

    struct Node
    {
        std::vector<std::pair<char16_t, int>> children;  // sorted by code unit
        int fail = 0;
        quint32 lists = 0;
    };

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
        _order.clear();
        for (const auto &[c, next] : _nodes[0].children)
            _order.push_back(next);
        for (size_t head = 0; head < _order.size(); ++head) {
            const int state = _order[size_t(head)];
            for (const auto &[c, next] : _nodes[state].children) {
                int fail = _nodes[state].fail;
                int target = child(fail, c);
                while (target < 0 && fail != 0) {
                    fail = _nodes[fail].fail;
                    target = child(fail, c);
                }
                _nodes[next].fail = target < 0 ? 0 : target;
                _nodes[next].lists |= _nodes[_nodes[next].fail].lists;
                _order.push_back(next);
            }
        }
    }

    void buildTable()
    {
        // One class per character the keywords hold, 0 for every other; a
        // capital reads as its small letter, the Kelvin sign as "k".
        _units.assign(0x10000, 0);
        quint16 classes = 0;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (_alphabet[c])
                _units[c] = ++classes;
        }
        Q_ASSERT(classes < kClassMask && _nodes.size() < 0x10000);
        _stride = quint32(classes) + 1;
        const std::vector<quint16> classOf(_units.begin(), _units.begin() + 0x80);
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            _units[c] = classOf[c + (u'a' - u'A')];
        _units[0x212A] = classOf[u'k'];
        for (char16_t c = u'0'; c <= u'9'; ++c)
            _units[c] |= kDigit;
        for (char32_t c = 0xD800; c < 0xE000; ++c)
            _units[c] |= kSurrogate;
        _units[u' '] |= kSpace;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c != u' ' && TextSpace::isPatternSpace(char16_t(c)))
                _units[c] |= kOtherBlank;
        }
        // A state's row: its child where it has one, else what its failure
        // target does with the character (rows are filled breadth-first, so
        // that row is done); the root goes back to itself.
        _next.assign(_nodes.size() * _stride, 0);
        _lists.assign(_nodes.size(), 0);
        const auto fill = [this](int state) {
            quint16 *row = _next.data() + size_t(state) * _stride;
            if (state != 0) {
                const quint16 *fallback = _next.data() + size_t(_nodes[state].fail) * _stride;
                std::copy(fallback, fallback + _stride, row);
            }
            for (const auto &[c, next] : _nodes[state].children)
                row[_units[c] & kClassMask] = quint16(next);
            row[0] = 0;
            _lists[size_t(state)] = _nodes[state].lists;
        };
        fill(0);
        for (const int state : _order)
            fill(state);
        _nodes.clear();
        _nodes.shrink_to_fit();
        _order.clear();
        _order.shrink_to_fit();
    }

    std::vector<Node> _nodes;
    std::vector<int> _order;  // every state but the root, breadth-first
    std::bitset<0x10000> _alphabet;
    quint32 _stride = 1;
    std::vector<quint16> _units;  // per code unit, as above
    std::vector<quint16> _next;  // per state, per class: the next state
    std::vector<quint32> _lists;  // per state: the lists of the words that end there
};

const KeywordMatcher &keywords()
{
    static const KeywordMatcher matcher;
    return matcher;
}

} // namespace

LineScan scanKeywords(QStringView text)
{
    return keywords().scan(text);
}

} // namespace MemoParser

/*
 * Finds Korean names and dates in digits that begin at a given position of a text, and returns
 * where each candidate ends. Hangul is matched by looking single syllables up in constant lists.
 * Latin text is matched by reducing both its pieces and the known spellings with
 * Hangul::looseLatin and comparing the results, surname first, then one or two given-name
 * syllables by recursion. The spelling tables are built on first use and shared by later calls,
 * while the cache of reduced pieces lives for one call. Candidates may overlap or repeat, and an
 * empty result means nothing was found.
 */
#include "services/vault/korean_names.h"

#include "services/vault/hangul.h"

#include <QStringList>

#include <cmath>
#include <map>
#include <string_view>

namespace KoreanNames {

namespace {

// The surnames most Koreans carry (the first thirty cover nine in ten), then
// the usual compound ones.
constexpr std::u16string_view kSurnames
    = u"김이박최정강조윤장임한오서신권황안송류유전홍고문양손배백허남심노하곽성차주우구민진나지엄채원천방공현함변염여추도소석선"
      u"설마길연위표명기반왕금옥육인맹제모탁국은편용예경봉사부가복태목형피두감음빈동온호범좌팽승간상갈단견당화창";
// Each entry must be exactly two UTF-16 units, because namesAt compares units 0 and 1 and then
// skips two positions.
const char16_t *const kCompoundSurnames[] = {u"남궁", u"황보", u"제갈", u"선우", u"독고", u"사공", u"서문"};

// The syllables most given names are made of.
constexpr std::u16string_view kGivenSyllables
    = u"민서지준현수영은우진하예윤도성재정혜경아연희철동상석호원주유인태승용미선숙자순옥훈기혁빈린율건시채다나소한규찬범환종광명"
      u"국남식길중만창래웅섭욱완열일균근병효화향란애분람름솔별결담온슬보세제해후강리가라안양표필학홍휘흥설송신실심엽오운의이익전"
      u"조직천청초춘충치택평풍형회비";

// Latin spellings of the surnames beside the Revised Romanization, which
// every syllable gets anyway: Kim, Lee, Park are how most write them.
struct LatinSurname
{
    const char16_t *hangul;
    const char *latin;
};
// A Hangul surname may have several rows, and one spelling may stand for several surnames: "chun"
// is listed for both 전 and 천, so latinNamesAt reports a name for each.
const LatinSurname kLatinSurnames[] = {
    {u"김", "kim"},     {u"이", "lee"},    {u"이", "yi"},      {u"이", "rhee"},    {u"박", "park"},   {u"박", "pak"},
    {u"최", "choi"},    {u"정", "jung"},   {u"정", "chung"},   {u"강", "kang"},    {u"조", "cho"},    {u"윤", "yoon"},
    {u"장", "chang"},   {u"임", "lim"},    {u"임", "yim"},     {u"오", "oh"},      {u"서", "suh"},    {u"신", "shin"},
    {u"권", "kwon"},    {u"안", "ahn"},    {u"류", "yoo"},     {u"유", "yoo"},     {u"전", "jun"},    {u"전", "chun"},
    {u"고", "ko"},      {u"문", "moon"},   {u"손", "sohn"},    {u"백", "paik"},    {u"허", "huh"},    {u"심", "shim"},
    {u"노", "roh"},     {u"노", "noh"},    {u"곽", "kwak"},    {u"성", "sung"},    {u"주", "joo"},    {u"우", "woo"},
    {u"구", "koo"},     {u"엄", "um"},     {u"천", "chun"},    {u"공", "kong"},    {u"현", "hyun"},   {u"변", "byun"},
    {u"추", "choo"},    {u"석", "suk"},    {u"선", "sun"},     {u"설", "sul"},     {u"길", "kil"},    {u"기", "ki"},
    {u"금", "keum"},    {u"선우", "sunwoo"},
};

// Caps the pieces tried for one given-name syllable. latinNamesAt allows two letters more for the
// surname, which can be two syllables long, such as hwangbo.
constexpr qsizetype kLongestLatinSyllable = 8;

bool isSurname(char32_t c)
{
    // The range test must come before the narrowing: U+1AE40 cut to 16 bits would be U+AE40, which
    // is 김.
    return c <= 0xFFFF && kSurnames.find(char16_t(c)) != std::u16string_view::npos;
}

bool isGiven(char32_t c)
{
    return c <= 0xFFFF && kGivenSyllables.find(char16_t(c)) != std::u16string_view::npos;
}

// The ends of one or two given-name syllables from `at`.
void addGiven(const std::u32string &text, qsizetype at, std::vector<qsizetype> &ends)
{
    // Stops at the first syllable that is not in the list, so a second syllable counts only after
    // a valid first. For 김철수 with `at` 1 it adds the ends 2 and 3.
    for (qsizetype end = at; end < qsizetype(text.size()) && end < at + 2 && isGiven(text[end]); ++end)
        ends.push_back(end + 1);
}

struct Spelling
{
    QString hangul;
    QString loose; // Hangul::looseLatin of the spelling
};

const std::vector<Spelling> &surnameSpellings()
{
    // Built once, on the first call, so the romanisation of the whole list is not repeated for
    // each position searched. The reference returned stays valid for later calls.
    static const std::vector<Spelling> spellings = [] {
        std::vector<Spelling> out;
        for (const char16_t surname : kSurnames)
            out.push_back({QString(QChar(surname)), Hangul::looseLatin(Hangul::romanOf(char32_t(surname)))});
        for (const char16_t *compound : kCompoundSurnames) {
            const QString hangul = QString::fromUtf16(compound);
            out.push_back({hangul, Hangul::looseLatin(Hangul::romanOf(hangul))});
        }
        for (const LatinSurname &s : kLatinSurnames)
            out.push_back({QString::fromUtf16(s.hangul), Hangul::looseLatin(QString::fromLatin1(s.latin))});
        return out;
    }();
    return spellings;
}

const std::vector<Spelling> &givenSpellings()
{
    static const std::vector<Spelling> spellings = [] {
        std::vector<Spelling> out;
        for (const char16_t syllable : kGivenSyllables)
            out.push_back({QString(QChar(syllable)), Hangul::looseLatin(Hangul::romanOf(char32_t(syllable)))});
        return out;
    }();
    return spellings;
}

// The loose spellings of the Latin text's pieces, each worked out once.
class LoosePieces
{
public:
    explicit LoosePieces(const QString &lower) : _lower(lower) {}

    const QString &at(qsizetype from, qsizetype length)
    {
        // The length takes the low 16 bits, so keys stay distinct only for lengths below 65536;
        // the callers here ask for ten at most.
        const qint64 key = qint64(from) << 16 | length;
        auto it = _pieces.find(key);
        if (it == _pieces.end())
            it = _pieces.emplace(key, Hangul::looseLatin(_lower.mid(from, length))).first;
        // The reference must survive later insertions, since addLatinGiven still compares against
        // it after its recursive calls have added pieces. std::map guarantees that; a container
        // that moves its elements would not.
        return it->second;
    }
    qsizetype size() const { return _lower.size(); }

private:
    // Held by reference, so the string must outlive this object.
    const QString &_lower;
    std::map<qint64, QString> _pieces;
};

// Given-name syllables spelled in Latin from `at`, one or two.
void addLatinGiven(LoosePieces &pieces, qsizetype at, const QString &hangulSoFar, std::vector<Spelled> &out, int left)
{
    // `left` counts the syllables still allowed and ends the recursion.
    if (left == 0)
        return;
    for (qsizetype length = 1; length <= kLongestLatinSyllable && at + length <= pieces.size(); ++length) {
        const QString &loose = pieces.at(at, length);
        for (const Spelling &given : givenSpellings()) {
            if (loose != given.loose)
                continue;
            const QString hangul = hangulSoFar + given.hangul;
            // The name is reported before a further syllable is tried, so both lengths come out:
            // after kim, "cheolsu" gives 김철 ending after "cheol" and 김철수 ending after "su".
            out.push_back({at + length, hangul});
            addLatinGiven(pieces, at + length, hangul, out, left - 1);
        }
    }
}

bool isDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

bool isDateSeparator(char32_t c)
{
    return c == '.' || c == '-' || c == '/';
}

// The caller must have checked that all `length` characters are there and are ASCII digits;
// neither is tested here.
int number(const std::u32string &text, qsizetype at, qsizetype length)
{
    int n = 0;
    for (qsizetype i = at; i < at + length; ++i)
        n = n * 10 + int(text[i] - '0');
    return n;
}

bool validMonthDay(int month, int day)
{
    // The day is compared with 31 whatever the month is, so 0230 counts as a date.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool validYear(int year)
{
    return year >= 1900 && year <= 2099;
}

} // namespace

std::vector<qsizetype> namesAt(const std::u32string &text, qsizetype at)
{
    // The ends are neither sorted nor unique. 이민지 gives 2 and 3 from the surname 이, then 2 again
    // because 이 and 민 are both given-name syllables.
    std::vector<qsizetype> ends;
    const qsizetype n = qsizetype(text.size());
    if (at >= n)
        return ends;
    if (isSurname(text[at]))
        addGiven(text, at + 1, ends);
    for (const char16_t *compound : kCompoundSurnames) {
        if (at + 1 < n && text[at] == compound[0] && text[at + 1] == compound[1])
            addGiven(text, at + 2, ends);
    }
    if (at + 1 < n && isGiven(text[at]) && isGiven(text[at + 1]))
        ends.push_back(at + 2);
    return ends;
}

std::vector<Spelled> latinNamesAt(const QString &lower, qsizetype at)
{
    std::vector<Spelled> out;
    LoosePieces pieces(lower);
    // A surname must come first and a given name must follow it: a bare "kim" yields nothing, nor
    // does a given name alone, unlike in namesAt.
    for (qsizetype length = 1; length <= kLongestLatinSyllable + 2 && at + length <= lower.size(); ++length) {
        const QString &loose = pieces.at(at, length);
        for (const Spelling &surname : surnameSpellings()) {
            if (loose == surname.loose)
                addLatinGiven(pieces, at + length, surname.hangul, out, 2);
        }
    }
    return out;
}

std::vector<DateSpan> datesAt(const std::u32string &text, qsizetype at)
{
    std::vector<DateSpan> out;
    const qsizetype n = qsizetype(text.size());
    qsizetype run = at;
    while (run < n && isDigit(text[run]))
        ++run;
    // Each test below checks this count before reading digits, which keeps number() inside the
    // text. The tests are independent, so one start can give several spans: 19900101 gives the
    // ends 8, 4 and 2.
    const qsizetype digits = run - at;
    // A birthday is tried over about a hundred years.
    const double dayInCentury = std::log10(100.0 * 366.0);
    if (digits >= 8 && validYear(number(text, at, 4)) && validMonthDay(number(text, at + 4, 2), number(text, at + 6, 2)))
        out.push_back({at + 8, dayInCentury});
    if (digits >= 6 && validMonthDay(number(text, at + 2, 2), number(text, at + 4, 2)))
        out.push_back({at + 6, dayInCentury});
    if (digits >= 4 && validYear(number(text, at, 4)))
        out.push_back({at + 4, 2.0});
    if (digits >= 4 && validMonthDay(number(text, at, 2), number(text, at + 2, 2)))
        out.push_back({at + 4, std::log10(366.0)});
    if (digits >= 2)
        out.push_back({at + 2, 2.0});
    // 1990.01.01, 90-1-1, 1990/1/1: a year, then month and day of one or two digits.
    if ((digits == 4 && validYear(number(text, at, 4))) || digits == 2) {
        // The digit run must be exactly the year, as a separator has to follow it directly. In
        // 1990.01.01 `p` moves from 4 to 7 to 10, and 10 is the end reported. The two separators
        // need not be the same.
        qsizetype p = run;
        int parts[2] = {0, 0};
        int found = 0;
        while (found < 2 && p < n && isDateSeparator(text[p])) {
            qsizetype q = p + 1;
            // Takes two digits at most. In 1990.123 the first part is 12 and the 3 left over is no
            // separator, so the loop ends with one part and no date is added.
            while (q < n && q < p + 3 && isDigit(text[q]))
                ++q;
            if (q == p + 1)
                break;
            parts[found++] = number(text, p + 1, q - p - 1);
            p = q;
        }
        if (found == 2 && validMonthDay(parts[0], parts[1]))
            out.push_back({p, dayInCentury});
    }
    return out;
}

} // namespace KoreanNames

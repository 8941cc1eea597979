#include "services/vault/passphrase_strength.h"

#include "l10n/strings.h"
#include "services/vault/hangul.h"
#include "services/vault/korean_names.h"
#include "services/vault/korean_words.h"
#include "services/vault/passphrase_readings.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QThreadPool>

#include <zxcvbn.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace PassphraseStrength {

namespace {

const double kLog10Of2 = std::log10(2.0);

// zxcvbn's score from the number of guesses, in its own bands: 10^3, 10^6,
// 10^8, 10^10 (`digits` is log10 of the guesses).
int scoreOf(double digits)
{
    if (digits < 3)
        return 0;
    if (digits < 6)
        return 1;
    if (digits < 8)
        return 2;
    if (digits < 10)
        return 3;
    return 4;
}

Weakness weaknessOf(int type)
{
    switch (type & ~MULTIPLE_MATCH) {
    case DICTIONARY_MATCH:
    case DICT_LEET_MATCH:
        return Weakness::commonWord;
    case USER_MATCH:
    case USER_LEET_MATCH:
        return Weakness::personal;
    case SPATIAL_MATCH:
        return Weakness::keyboardRun;
    case SEQUENCE_MATCH:
        return Weakness::sequence;
    case REPEATS_MATCH:
        return Weakness::repeated;
    case DATE_MATCH:
    case YEAR_MATCH:
        return Weakness::date;
    default:
        return Weakness::tooShort;
    }
}

// The words to try first: each given word and, for an address such as
// kim.minji@corp.example, its parts of three characters or more.
QList<QByteArray> personalDictionary(const QStringList &words)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    QList<QByteArray> out{QByteArrayLiteral("zarvo")};
    for (const QString &word : words) {
        const QString lower = word.trimmed().toLower();
        if (lower.size() >= 3)
            out << lower.toUtf8();
        const QStringList parts = lower.split(separators, Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            if (part.size() >= 3 && part != lower)
                out << part.toUtf8();
        }
        // "Kim Cheolsu" is typed as kimcheolsu.
        const QString joined = parts.join(QString());
        if (parts.size() > 1 && joined.size() >= 3)
            out << joined.toUtf8();
    }
    // A Korean name written in Latin letters, and typed on the Korean
    // layout with the keyboard left in English (김철수 is rlacjftn).
    const qsizetype given = out.size();
    for (qsizetype i = 0; i < given; ++i) {
        const QString word = QString::fromUtf8(out[i]);
        if (!std::any_of(word.begin(), word.end(), [](QChar ch) { return Hangul::isHangul(ch.unicode()); }))
            continue;
        out << Hangul::romanOf(word).toUtf8() << Hangul::keysOf(word).toLower().toUtf8();
    }
    return out;
}

// What zxcvbn finds in a text, with its estimate in log10 of guesses.
struct Found
{
    qsizetype begin = 0; // in bytes of the text given
    qsizetype end = 0;
    double digits = 0;
    Weakness weakness = Weakness::tooShort;
};

struct ZxcvbnResult
{
    double digits = 0;
    std::vector<Found> found;
};

ZxcvbnResult runZxcvbn(const QByteArray &text, const QList<QByteArray> &dictionary)
{
    std::vector<const char *> words;
    words.reserve(dictionary.size() + 1);
    for (const QByteArray &word : dictionary)
        words.push_back(word.constData());
    words.push_back(nullptr);
    ZxcMatch_t *info = nullptr;
    ZxcvbnResult result;
    result.digits = ZxcvbnMatch(text.constData(), words.data(), &info) * kLog10Of2;
    for (const ZxcMatch_t *m = info; m; m = m->Next) {
        const Weakness w = weaknessOf(m->Type);
        if (w != Weakness::tooShort)
            result.found.push_back({m->Begin, m->Begin + m->Length, m->Entrpy * kLog10Of2, w});
    }
    ZxcvbnFreeInfo(info);
    return result;
}

// The pattern that covers most of the passphrase is what makes it easy.
Weakness mainWeakness(const std::vector<Found> &found)
{
    qsizetype longest = 0;
    double cheapest = 0;
    Weakness weakness = Weakness::tooShort;
    for (const Found &f : found) {
        const qsizetype length = f.end - f.begin;
        if (length > longest || (length == longest && f.digits < cheapest)) {
            longest = length;
            cheapest = f.digits;
            weakness = f.weakness;
        }
    }
    return weakness;
}

// ---------------------------------------------------------------- per character

// The C zxcvbn reads bytes: a Hangul syllable is three of them and looks
// random, so every text is judged here character by character as well,
// with zxcvbn's findings on its ASCII parts and on the keys the Korean
// letters are typed with, and with the patterns zxcvbn does not know (a part
// repeated with digits between, a name beside a date).

// The Korean spelling list carries no frequencies, so each of its words is
// priced as one of the thousand most used: judging a passphrase too weak
// costs the user a retry, judging it too strong costs the vault.
constexpr double kWordDigits = 3.0;
// The ending after a stem (요, 세요) is nearly set by the tone of what is said.
constexpr double kEndingDigits = 0.5;
// The user's own name or address, in either script.
constexpr double kPersonalDigits = 1.0;
// A common name beside a date reads as someone's name and birthday: whoever
// targets the vault's owner knows both, as with the account's own name.
constexpr double kNameDigits = 1.0;
// A space, dot or dash between a name and its date.
const double kSeparatorDigits = std::log10(4.0);
// The few hundred passphrases are not longer than this in characters; past
// it the rest adds as unguessed characters.
constexpr qsizetype kLongestJudged = 64;
constexpr int kShortestRun = 3;

// Numbers said in words, in order: Sino-Korean and native.
const char16_t *const kSinoNumbers[] = {u"영", u"일", u"이", u"삼", u"사", u"오", u"육", u"칠", u"팔", u"구", u"십"};
const char16_t *const kNativeNumbers[] = {u"하나", u"둘", u"셋", u"넷", u"다섯", u"여섯", u"일곱", u"여덟", u"아홉", u"열"};

double bruteDigits(char32_t c)
{
    if (Hangul::isSyllable(c))
        return std::log10(2350.0); // the syllables in everyday use (KS X 1001)
    if (Hangul::isLetter(c))
        return std::log10(51.0);
    if (c >= '0' && c <= '9')
        return 1.0;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return std::log10(26.0);
    if (c < 0x80)
        return std::log10(33.0);
    return 2.0;
}

double sequenceDigits(int startRank, int alphabetSize, qsizetype length, bool descending)
{
    const bool obvious = startRank == 0 || startRank == alphabetSize - 1;
    return std::log10((obvious ? 4.0 : double(alphabetSize)) * double(length) * (descending ? 2.0 : 1.0));
}

class CharJudge
{
public:
    CharJudge(const QString &passphrase, const QStringList &personalWords, const QList<QByteArray> &dictionary)
    {
        for (const uint c : passphrase.toUcs4())
            _text.push_back(char32_t(c));
        if (length() > kLongestJudged) {
            for (qsizetype i = kLongestJudged; i < length(); ++i)
                _tailDigits += bruteDigits(_text[i]);
            _text.resize(kLongestJudged);
        }
        addZxcvbn(dictionary);
        addWords();
        addSequences();
        addNumberWords(kSinoNumbers, std::size(kSinoNumbers));
        addNumberWords(kNativeNumbers, std::size(kNativeNumbers));
        addPersonal(personalWords);
        addNamesWithDates();
        addRepeats();
    }

    // log10 of the guesses and the patterns on the cheapest way to build it.
    std::pair<double, std::vector<Found>> estimate() const
    {
        auto [digits, path] = cheapest(0, length());
        return {digits + _tailDigits, path};
    }

private:
    void add(qsizetype begin, qsizetype end, double digits, Weakness weakness)
    {
        _found.push_back({begin, end, digits, weakness});
    }

    // zxcvbn on the text as typed and on its Korean letters as keys: what it
    // finds there must start and end on whole characters.
    void addZxcvbn(const QList<QByteArray> &dictionary)
    {
        QByteArray plain;
        QByteArray keys;
        std::vector<qsizetype> plainStarts;
        std::vector<qsizetype> keyStarts;
        bool anyHangul = false;
        for (const char32_t c : _text) {
            plainStarts.push_back(plain.size());
            keyStarts.push_back(keys.size());
            plain += QString::fromUcs4(&c, 1).toUtf8();
            keys += Hangul::keysOf(c).toUtf8();
            anyHangul = anyHangul || Hangul::isHangul(c);
        }
        plainStarts.push_back(plain.size());
        keyStarts.push_back(keys.size());
        addAligned(runZxcvbn(plain, dictionary).found, plainStarts, false);
        if (anyHangul)
            addAligned(runZxcvbn(keys, dictionary).found, keyStarts, true);
    }

    void addAligned(const std::vector<Found> &found, const std::vector<qsizetype> &starts, bool keys)
    {
        for (const Found &f : found) {
            const auto b = std::find(starts.begin(), starts.end(), f.begin);
            const auto e = std::find(starts.begin(), starts.end(), f.end);
            if (b == starts.end() || e == starts.end() || e <= b)
                continue;
            const qsizetype begin = b - starts.begin();
            const qsizetype end = e - starts.begin();
            if (keys) {
                // Only what the Korean layout adds: the rest was read as typed.
                bool hangul = false;
                for (qsizetype i = begin; i < end; ++i)
                    hangul = hangul || Hangul::isHangul(_text[i]);
                if (!hangul)
                    continue;
            }
            add(begin, end, f.digits, f.weakness);
        }
    }

    qsizetype length() const { return qsizetype(_text.size()); }

    QString slice(qsizetype begin, qsizetype end) const
    {
        return QString::fromUcs4(_text.data() + begin, end - begin);
    }

    void addWords()
    {
        const KoreanWords &words = KoreanWords::installed();
        if (words.isEmpty())
            return;
        for (qsizetype i = 0; i < length(); ++i) {
            if (!Hangul::isSyllable(_text[i]))
                continue;
            for (qsizetype end = i + 1; end <= std::min(length(), i + words.longestWord()); ++end) {
                if (!Hangul::isSyllable(_text[end - 1]))
                    break;
                if (!words.isWord(slice(i, end)))
                    continue;
                add(i, end, kWordDigits, Weakness::commonWord);
                for (qsizetype tail = end + 1; tail <= std::min(length(), end + words.longestEnding()); ++tail) {
                    if (words.isEnding(slice(end, tail)))
                        add(i, tail, kWordDigits + kEndingDigits, Weakness::commonWord);
                }
            }
        }
    }

    // 가나다라, ㄱㄴㄷㄹ, ㅏㅑㅓㅕ, up or down.
    void addSequences()
    {
        for (qsizetype i = 0; i + kShortestRun <= length(); ++i) {
            const Hangul::Place first = Hangul::placeOf(_text[i]);
            if (first.series < 0)
                continue;
            const Hangul::Place second = Hangul::placeOf(_text[i + 1]);
            const int step = second.rank - first.rank;
            if (second.series != first.series || (step != 1 && step != -1))
                continue;
            qsizetype end = i + 2;
            int rank = second.rank;
            while (end < length()) {
                const Hangul::Place next = Hangul::placeOf(_text[end]);
                if (next.series != first.series || next.rank != rank + step)
                    break;
                rank = next.rank;
                ++end;
            }
            for (qsizetype e = i + kShortestRun; e <= end; ++e)
                add(i, e, sequenceDigits(first.rank, first.size, e - i, step < 0), Weakness::sequence);
        }
    }

    // 일이삼사, 하나둘셋: numbers said in order.
    void addNumberWords(const char16_t *const *numbers, int count)
    {
        const auto numberAt = [&](qsizetype at) -> std::pair<int, qsizetype> {
            for (int n = 0; n < count; ++n) {
                const QString word = QString::fromUtf16(numbers[n]);
                if (at + word.size() <= length() && slice(at, at + word.size()) == word)
                    return {n, at + word.size()};
            }
            return {-1, at};
        };
        for (qsizetype i = 0; i < length(); ++i) {
            const auto [first, afterFirst] = numberAt(i);
            if (first < 0)
                continue;
            for (const int step : {1, -1}) {
                int n = first;
                qsizetype at = afterFirst;
                int said = 1;
                while (at < length()) {
                    const auto [next, after] = numberAt(at);
                    if (next != n + step)
                        break;
                    n = next;
                    at = after;
                    if (++said >= kShortestRun)
                        add(i, at, sequenceDigits(first, count, said, step < 0), Weakness::sequence);
                }
            }
        }
    }

    // The user's name and address as written, and a Korean name spelled in
    // Latin letters where the passphrase has it in Hangul.
    void addPersonal(const QStringList &personalWords)
    {
        static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
        QStringList hangul;
        QStringList latin;
        for (const QString &word : personalWords) {
            const QStringList parts = word.toLower().split(separators, Qt::SkipEmptyParts);
            QStringList forms = parts;
            if (parts.size() > 1)
                forms << parts.join(QString());
            for (const QString &form : std::as_const(forms)) {
                if (form.size() >= 2 && std::any_of(form.begin(), form.end(), [](QChar ch) { return Hangul::isHangul(ch.unicode()); }))
                    hangul << form;
                else if (form.size() >= 3)
                    latin << Hangul::looseLatin(form);
            }
        }
        for (qsizetype i = 0; i < length(); ++i) {
            for (const QString &word : std::as_const(hangul)) {
                const QList<uint> letters = word.toUcs4();
                if (i + letters.size() <= length()
                    && std::equal(letters.begin(), letters.end(), _text.begin() + i,
                                  [](uint a, char32_t b) { return char32_t(a) == b; }))
                    add(i, i + letters.size(), kPersonalDigits, Weakness::personal);
            }
            QString roman;
            for (qsizetype end = i + 1; end <= length() && Hangul::isSyllable(_text[end - 1]); ++end) {
                roman += Hangul::romanOf(_text[end - 1]);
                if (latin.contains(Hangul::looseLatin(roman)))
                    add(i, end, kPersonalDigits, Weakness::personal);
            }
        }
    }

    // 김철수19900101, 1990.01.01 민지: a common name right beside a date.
    void addNamesWithDates()
    {
        const auto isSeparator = [&](qsizetype at) {
            return at >= 0 && at < length() && (_text[at] == ' ' || _text[at] == '.' || _text[at] == '-' || _text[at] == '_');
        };
        std::vector<std::vector<KoreanNames::DateSpan>> datesFrom(length() + 1);
        for (qsizetype at = 0; at < length(); ++at)
            datesFrom[at] = KoreanNames::datesAt(_text, at);
        for (qsizetype i = 0; i < length(); ++i) {
            for (const qsizetype nameEnd : KoreanNames::namesAt(_text, i)) {
                for (const qsizetype gap : {0, 1}) {
                    if (gap == 1 && !isSeparator(nameEnd))
                        continue;
                    for (const KoreanNames::DateSpan &date : datesFrom[nameEnd + gap])
                        add(i, date.end, kNameDigits + date.digits + gap * kSeparatorDigits, Weakness::nameAndDate);
                }
                for (qsizetype from = 0; from < i; ++from) {
                    for (const KoreanNames::DateSpan &date : datesFrom[from]) {
                        if (date.end == i || (date.end == i - 1 && isSeparator(i - 1)))
                            add(from, nameEnd, kNameDigits + date.digits + (i - date.end) * kSeparatorDigits,
                                Weakness::nameAndDate);
                    }
                }
            }
        }
    }

    // 사랑해사랑해, 비밀번호 비밀번호, 사랑해2024사랑해: a part typed again,
    // right away or with spaces, digits or marks between, costs the part, what
    // stands between, and one guess more per time.
    void addRepeats()
    {
        const auto isSeparator = [&](qsizetype at) { return !QChar::isLetter(_text[at]); };
        for (qsizetype i = 0; i < length(); ++i) {
            for (qsizetype base = 1; i + 2 * base <= length(); ++base) {
                const auto sameAt = [&](qsizetype at) {
                    return at + base <= length()
                           && std::equal(_text.begin() + i, _text.begin() + i + base, _text.begin() + at);
                };
                std::vector<std::pair<qsizetype, qsizetype>> gaps;
                qsizetype end = i + base;
                while (true) {
                    qsizetype next = end;
                    while (!sameAt(next) && next < length() && isSeparator(next))
                        ++next;
                    if (!sameAt(next))
                        break;
                    gaps.push_back({end, next});
                    end = next + base;
                }
                // A part that is itself a repeat ("abab" in "abababab") was
                // priced through its own smaller part.
                if (gaps.empty() || hasPeriod(i, base))
                    continue;
                double digits = cheapest(i, i + base).first + std::log10(double(gaps.size() + 1));
                for (const auto &[from, to] : gaps)
                    digits += cheapest(from, to).first;
                add(i, end, digits, Weakness::repeated);
            }
        }
    }

    // Whether [from, from + size) is a shorter part typed again.
    bool hasPeriod(qsizetype from, qsizetype size) const
    {
        for (qsizetype period = 1; period <= size / 2; ++period) {
            if (size % period == 0
                && std::equal(_text.begin() + from, _text.begin() + from + size - period, _text.begin() + from + period))
                return true;
        }
        return false;
    }

    // zxcvbn's search: the sequence of patterns (and runs of unguessed
    // characters) that builds [from, to) in the fewest guesses, a sequence
    // of k patterns costing k! orders more.
    std::pair<double, std::vector<Found>> cheapest(qsizetype from, qsizetype to) const
    {
        const qsizetype n = to - from;
        constexpr double kNone = std::numeric_limits<double>::infinity();
        // best[j][k]: the cheapest way to build [from, from + j) from k parts.
        std::vector<std::vector<double>> best(n + 1, std::vector<double>(n + 1, kNone));
        std::vector<std::vector<std::pair<qsizetype, int>>> back(n + 1, std::vector<std::pair<qsizetype, int>>(n + 1, {-1, -1}));
        best[0][0] = 0;
        std::vector<double> brute(n + 1, 0);
        for (qsizetype j = 0; j < n; ++j)
            brute[j + 1] = brute[j] + bruteDigits(_text[from + j]);
        for (qsizetype j = 1; j <= n; ++j) {
            for (qsizetype k = 1; k <= j; ++k) {
                // A run of unguessed characters ending here.
                for (qsizetype start = 0; start < j; ++start) {
                    if (best[start][k - 1] == kNone)
                        continue;
                    const double cost = best[start][k - 1] + brute[j] - brute[start];
                    if (cost < best[j][k]) {
                        best[j][k] = cost;
                        back[j][k] = {start, -1};
                    }
                }
                for (int m = 0; m < int(_found.size()); ++m) {
                    const Found &f = _found[m];
                    if (f.end != from + j || f.begin < from || best[f.begin - from][k - 1] == kNone)
                        continue;
                    const double cost = best[f.begin - from][k - 1] + f.digits;
                    if (cost < best[j][k]) {
                        best[j][k] = cost;
                        back[j][k] = {f.begin - from, m};
                    }
                }
            }
        }
        double total = kNone;
        qsizetype parts = 0;
        double factorial = 0;
        for (qsizetype k = 1; k <= n; ++k) {
            factorial += std::log10(double(k));
            if (best[n][k] + factorial < total) {
                total = best[n][k] + factorial;
                parts = k;
            }
        }
        std::vector<Found> path;
        for (qsizetype j = n, k = parts; j > 0 && k > 0; --k) {
            const auto [start, m] = back[j][k];
            if (m >= 0)
                path.push_back(_found[m]);
            j = start;
        }
        return {n == 0 ? 0.0 : total, path};
    }

    std::u32string _text;
    double _tailDigits = 0;
    std::vector<Found> _found;
};

// One reading: zxcvbn's estimate and the one per character are estimates
// of one attacker's work, so the lower one stands.
Verdict judgeReading(const QString &text, const QStringList &personalWords, const QList<QByteArray> &dictionary)
{
    const ZxcvbnResult plain = runZxcvbn(text.toUtf8(), dictionary);
    Verdict verdict{scoreOf(plain.digits), mainWeakness(plain.found)};
    const auto [digits, path] = CharJudge(text, personalWords, dictionary).estimate();
    if (scoreOf(digits) < verdict.score) {
        verdict.score = scoreOf(digits);
        verdict.weakness = mainWeakness(path);
    } else if (scoreOf(digits) == verdict.score && verdict.weakness == Weakness::tooShort) {
        // zxcvbn calls a long run of one pattern just long; the path names it.
        verdict.weakness = mainWeakness(path);
    }
    return verdict;
}

} // namespace

void warmUp()
{
    QThreadPool::globalInstance()->start([] { KoreanWords::installed(); });
}

Verdict judge(const QString &passphrase, const QStringList &personalWords)
{
    if (passphrase.isEmpty())
        return {};
    const QList<QByteArray> dictionary = personalDictionary(personalWords);
    Verdict verdict;
    bool first = true;
    for (const PassphraseReadings::Read &read : PassphraseReadings::readingsOf(passphrase)) {
        const Verdict judged = judgeReading(read.text, personalWords, dictionary);
        // The text as typed stands unless another reading is weaker.
        if (first || judged.score < verdict.score) {
            verdict = judged;
            verdict.reading = read.reading;
        }
        first = false;
    }
    if (verdict.isStrong()) {
        verdict.weakness = Weakness::none;
        verdict.reading = Reading::asTyped;
    }
    return verdict;
}

QString reason(const Verdict &verdict, const S &s)
{
    if (verdict.isStrong())
        return s.tx("PassphraseStrength", "Strong enough.");
    QString found;
    switch (verdict.weakness) {
    case Weakness::commonWord:
        found = s.tx("PassphraseStrength", "Too easy to guess: it is mostly a common word or password. Add a few uncommon words.");
        break;
    case Weakness::personal:
        found = s.tx("PassphraseStrength", "Too easy to guess: it contains your name, your e-mail address or the app's name.");
        break;
    case Weakness::keyboardRun:
        found = s.tx("PassphraseStrength", "Too easy to guess: it is mostly a row of neighbouring keys, such as qwerty.");
        break;
    case Weakness::sequence:
        found = s.tx("PassphraseStrength", "Too easy to guess: it is mostly a sequence, such as 1234 or abcd.");
        break;
    case Weakness::repeated:
        found = s.tx("PassphraseStrength", "Too easy to guess: it is mostly one part repeated, such as aaaa, abcabc or abc 12 abc.");
        break;
    case Weakness::date:
        found = s.tx("PassphraseStrength", "Too easy to guess: it is mostly a date or a year.");
        break;
    case Weakness::nameAndDate:
        found = s.tx("PassphraseStrength", "Too easy to guess: it is mostly a name with a date, such as a birthday.");
        break;
    case Weakness::tooShort:
    case Weakness::none:
        found = s.tx("PassphraseStrength",
                     "Too easy to guess: make it longer, for example a few words that belong together only for you.");
        break;
    }
    QString how;
    switch (verdict.reading) {
    case Reading::plainForms:
        how = s.tx("PassphraseStrength", "Full-width and other special forms of letters and digits count as the plain ones.");
        break;
    case Reading::koreanKeys:
        how = s.tx("PassphraseStrength", "Typed with the keyboard set to English, it spells Korean: qlalfqjsgh is 비밀번호.");
        break;
    case Reading::latinKorean:
        how = s.tx("PassphraseStrength", "It is Korean written in Latin letters: saranghae is 사랑해.");
        break;
    case Reading::hangulLatin:
        how = s.tx("PassphraseStrength", "Written in Hangul, it reads the same in Latin letters: 아이러브유 is iloveyou.");
        break;
    case Reading::asTyped:
        break;
    }
    return how.isEmpty() ? found : found + u' ' + how;
}

} // namespace PassphraseStrength

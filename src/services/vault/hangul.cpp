#include "services/vault/hangul.h"

#include <QList>

#include <string_view>
#include <utility>

namespace Hangul {

namespace {

constexpr char32_t kFirstSyllable = 0xAC00;
constexpr char32_t kLastSyllable = 0xD7A3;
constexpr char32_t kFirstLetter = 0x3131; // ㄱ
constexpr char32_t kFirstVowelLetter = 0x314F; // ㅏ
constexpr char32_t kLastLetter = 0x3163; // ㅣ
constexpr int kVowels = 21;
constexpr int kFinals = 28;

// Keys of the 2-set layout for the 19 initial consonants, 21 vowels and 28
// finals (the first: none) in the order Unicode composes syllables.
const char *const kInitialKeys[] = {"r", "R", "s", "e", "E", "f", "a", "q", "Q", "t",
                                    "T", "d", "w", "W", "c", "z", "x", "v", "g"};
const char *const kVowelKeys[] = {"k", "o", "i", "O", "j", "p", "u", "P", "h", "hk", "ho",
                                  "hl", "y", "n", "nj", "np", "nl", "b", "m", "ml", "l"};
const char *const kFinalKeys[] = {"", "r", "R", "rt", "s", "sw", "sg", "e", "f", "fr",
                                  "fa", "fq", "ft", "fx", "fv", "fg", "a", "q", "qt", "t",
                                  "T", "d", "w", "c", "z", "x", "v", "g"};
// The letters U+3131 to U+3163 (ㄱ to ㅣ) as typed alone.
const char *const kLetterKeys[] = {"r",  "R",  "rt", "s",  "sw", "sg", "e", "E", "f", "fr", "fa",
                                   "fq", "ft", "fx", "fv", "fg", "a",  "q", "Q", "qt", "t", "T",
                                   "d",  "w",  "W",  "c",  "z",  "x",  "v", "g", "k",  "o",  "i",
                                   "O",  "j",  "p",  "u",  "P",  "h",  "hk", "ho", "hl", "y", "n",
                                   "nj", "np", "nl", "b",  "m",  "ml", "l"};

const char *const kInitialRoman[] = {"g", "kk", "n", "d", "tt", "r", "m", "b", "pp", "s",
                                     "ss", "", "j", "jj", "ch", "k", "t", "p", "h"};
const char *const kVowelRoman[] = {"a",  "ae", "ya", "yae", "eo", "e",  "yeo", "ye", "o",  "wa", "wae",
                                   "oe", "yo", "u",  "wo",  "we", "wi", "yu",  "eu", "ui", "i"};
const char *const kFinalRoman[] = {"", "k", "k", "k", "n", "n", "n", "t", "l", "k", "m", "l", "l", "l",
                                   "p", "l", "m", "p", "p", "t", "t", "ng", "t", "t", "k", "t", "p", "t"};

// The recited order of the consonants (ㄱ ㄴ ㄷ ㄹ ㅁ ㅂ ㅅ ㅇ ㅈ ㅊ ㅋ ㅌ ㅍ ㅎ):
// their indexes among the 19 initials, and among the letters from U+3131.
constexpr int kConsonantOrder = 14;
const int kInitialRank[19] = {0, -1, 1, 2, -1, 3, 4, 5, -1, 6, -1, 7, 8, -1, 9, 10, 11, 12, 13};
const int kLetterConsonants[kConsonantOrder] = {0, 3, 6, 8, 16, 17, 20, 22, 23, 25, 26, 27, 28, 29};
// ㅏ ㅑ ㅓ ㅕ ㅗ ㅛ ㅜ ㅠ ㅡ ㅣ among the letters from U+314F.
constexpr int kVowelOrder = 10;
const int kLetterVowels[kVowelOrder] = {0, 2, 4, 6, 8, 12, 13, 17, 18, 20};

// The letter on each key a to z, and on the keys whose shifted letter
// differs (the doubled consonants and the two long vowels).
constexpr std::u16string_view kLetterOnKey = u"ㅁㅠㅊㅇㄷㄹㅎㅗㅑㅓㅏㅣㅡㅜㅐㅔㅂㄱㄴㅅㅕㅍㅈㅌㅛㅋ";
constexpr std::u16string_view kShiftedKeys = u"EOPQRTW";
constexpr std::u16string_view kShiftedLetters = u"ㄸㅒㅖㅃㄲㅆㅉ";
// The consonant letters in the order syllables compose their initials and
// finals (the first final is none).
constexpr std::u16string_view kInitialLetters = u"ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ";
constexpr std::u16string_view kFinalLetters = u" ㄱㄲㄳㄴㄵㄶㄷㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅄㅅㅆㅇㅈㅊㅋㅌㅍㅎ";
// Two letters the input method joins into one: first, second, joined.
constexpr std::u16string_view kJoinedVowels = u"ㅗㅏㅘㅗㅐㅙㅗㅣㅚㅜㅓㅝㅜㅔㅞㅜㅣㅟㅡㅣㅢ";
constexpr std::u16string_view kJoinedFinals = u"ㄱㅅㄳㄴㅈㄵㄴㅎㄶㄹㄱㄺㄹㅁㄻㄹㅂㄼㄹㅅㄽㄹㅌㄾㄹㅍㄿㄹㅎㅀㅂㅅㅄ";

bool isVowelLetter(char16_t c)
{
    return c >= kFirstVowelLetter && c <= kLastLetter;
}

char16_t joined(std::u16string_view table, char16_t first, char16_t second)
{
    for (size_t i = 0; i + 2 < table.size(); i += 3) {
        if (table[i] == first && table[i + 1] == second)
            return table[i + 2];
    }
    return 0;
}

// The two letters a joined one is made of, or {0, 0}.
std::pair<char16_t, char16_t> parts(std::u16string_view table, char16_t letter)
{
    for (size_t i = 0; i + 2 < table.size(); i += 3) {
        if (table[i + 2] == letter)
            return {table[i], table[i + 1]};
    }
    return {0, 0};
}

char16_t letterOnKey(QChar key)
{
    const size_t shifted = kShiftedKeys.find(key.unicode());
    if (shifted != std::u16string_view::npos)
        return kShiftedLetters[shifted];
    const char16_t lower = key.toLower().unicode();
    if (lower >= u'a' && lower <= u'z')
        return kLetterOnKey[lower - u'a'];
    return 0;
}

// The syllable being typed, as the input method holds it.
class Composer
{
public:
    void type(char16_t letter)
    {
        if (isVowelLetter(letter))
            typeVowel(letter);
        else
            typeConsonant(letter);
    }

    // Whatever is being typed, written out.
    void flush()
    {
        if (_lead && _vowel) {
            const auto initial = kInitialLetters.find(_lead);
            const auto final = _tail ? kFinalLetters.find(_tail) : 0;
            _out += QChar(char16_t(kFirstSyllable + (initial * kVowels + (_vowel - kFirstVowelLetter)) * kFinals + final));
        } else {
            if (_lead)
                _out += QChar(_lead);
            if (_vowel)
                _out += QChar(_vowel);
        }
        _lead = _vowel = _tail = 0;
    }

    void append(QChar other)
    {
        flush();
        _out += other;
    }

    QString take()
    {
        flush();
        return std::move(_out);
    }

private:
    void typeConsonant(char16_t c)
    {
        if (_lead && _vowel) {
            if (!_tail && kFinalLetters.find(c) != std::u16string_view::npos) {
                _tail = c;
                return;
            }
            if (_tail) {
                if (const char16_t both = joined(kJoinedFinals, _tail, c)) {
                    _tail = both;
                    return;
                }
            }
        }
        flush();
        _lead = c;
    }

    void typeVowel(char16_t v)
    {
        if (_lead && _vowel && _tail) {
            // The last consonant typed moves on to start the next syllable.
            const auto [first, second] = parts(kJoinedFinals, _tail);
            const char16_t moved = second ? second : _tail;
            _tail = first;
            flush();
            _lead = moved;
            _vowel = v;
            return;
        }
        if (_vowel && !_tail) {
            if (const char16_t both = joined(kJoinedVowels, _vowel, v)) {
                _vowel = both;
                return;
            }
            flush();
            _vowel = v;
            return;
        }
        if (_lead && !_vowel) {
            _vowel = v;
            return;
        }
        flush();
        _vowel = v;
    }

    QString _out;
    char16_t _lead = 0;
    char16_t _vowel = 0;
    char16_t _tail = 0;
};

} // namespace

bool isSyllable(char32_t c)
{
    return c >= kFirstSyllable && c <= kLastSyllable;
}

bool isLetter(char32_t c)
{
    return c >= kFirstLetter && c <= kLastLetter;
}

bool isHangul(char32_t c)
{
    return isSyllable(c) || isLetter(c);
}

QString keysOf(char32_t c)
{
    if (isSyllable(c)) {
        const int index = int(c - kFirstSyllable);
        return QLatin1String(kInitialKeys[index / (kVowels * kFinals)])
               + QLatin1String(kVowelKeys[index / kFinals % kVowels]) + QLatin1String(kFinalKeys[index % kFinals]);
    }
    if (isLetter(c))
        return QLatin1String(kLetterKeys[c - kFirstLetter]);
    return QString::fromUcs4(&c, 1);
}

QString keysOf(const QString &text)
{
    QString out;
    for (const char32_t c : text.toUcs4())
        out += keysOf(c);
    return out;
}

QString fromKeys(const QString &keys)
{
    Composer composer;
    for (const QChar key : keys) {
        if (const char16_t letter = letterOnKey(key))
            composer.type(letter);
        else
            composer.append(key);
    }
    return composer.take();
}

QString romanOf(char32_t c)
{
    if (!isSyllable(c))
        return {};
    const int index = int(c - kFirstSyllable);
    return QLatin1String(kInitialRoman[index / (kVowels * kFinals)])
           + QLatin1String(kVowelRoman[index / kFinals % kVowels]) + QLatin1String(kFinalRoman[index % kFinals]);
}

QString romanOf(const QString &text)
{
    QString out;
    for (const char32_t c : text.toUcs4())
        out += isSyllable(c) ? romanOf(c) : QString::fromUcs4(&c, 1);
    return out;
}

QString looseLatin(const QString &latin)
{
    // Vowel spellings first (eo and oo both stand for what RR writes u or
    // eo), then the consonants whose voicing Latin spellings disagree on.
    QString out;
    out.reserve(latin.size());
    for (const QChar ch : latin) {
        const char16_t lower = ch.toLower().unicode();
        if (lower >= u'a' && lower <= u'z')
            out += QChar(lower);
    }
    out.replace(QStringLiteral("eo"), QStringLiteral("u"));
    out.replace(QStringLiteral("oo"), QStringLiteral("u"));
    out.replace(QStringLiteral("ee"), QStringLiteral("i"));
    for (QChar &ch : out) {
        switch (ch.unicode()) {
        case 'k': ch = u'g'; break;
        case 't': ch = u'd'; break;
        case 'p': ch = u'b'; break;
        case 'r': ch = u'l'; break;
        default: break;
        }
    }
    return out;
}

Place placeOf(char32_t c)
{
    if (isSyllable(c)) {
        const int index = int(c - kFirstSyllable);
        const int rank = kInitialRank[index / (kVowels * kFinals)];
        if (rank < 0)
            return {};
        return {index % (kVowels * kFinals), rank, kConsonantOrder};
    }
    if (!isLetter(c))
        return {};
    const int letter = int(c - kFirstLetter);
    const int series = kVowels * kFinals;
    for (int i = 0; i < kConsonantOrder; ++i) {
        if (kLetterConsonants[i] == letter)
            return {series, i, kConsonantOrder};
    }
    const int vowel = int(c - kFirstVowelLetter);
    for (int i = 0; i < kVowelOrder; ++i) {
        if (kLetterVowels[i] == vowel)
            return {series + 1, i, kVowelOrder};
    }
    return {};
}

} // namespace Hangul

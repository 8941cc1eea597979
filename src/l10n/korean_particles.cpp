#include "l10n/korean_particles.h"

#include <array>

namespace KoreanParticles {

namespace {

// Characters that close a quotation or a bracket around a name; the particle
// goes with the name inside them.
bool isCloser(QChar c)
{
    static const QString closers = QStringLiteral("\"'”’」』)]>》〉");
    return closers.contains(c);
}

Ending latinEnding(const QString &word)
{
    const QString w = word.toLower();
    // Korean spells a final l, m, n, ng, k, ck, p, b with a final consonant
    // (앱, 웹, 노션, 슬랙, 지메일); a silent e after l, m or n keeps it
    // (구글, 크롬). Other endings are written with a vowel (프로젝트,
    // 도커, 페이지).
    if (w.size() >= 2 && w.endsWith(QLatin1Char('e'))) {
        const QChar before = w.at(w.size() - 2);
        if (before == QLatin1Char('l') || before == QLatin1Char('m') || before == QLatin1Char('n'))
            return Ending::consonant;
    }
    static const QString consonantLetters = QStringLiteral("lmnkpb");
    return consonantLetters.contains(w.back()) ? Ending::consonant : Ending::vowel;
}

} // namespace

Ending ending(const QString &word)
{
    int i = int(word.size()) - 1;
    while (i >= 0 && isCloser(word.at(i)))
        --i;
    if (i < 0)
        return Ending::unknown;
    const QChar c = word.at(i);
    const char16_t u = c.unicode();
    if (u >= 0xAC00 && u <= 0xD7A3)
        return (u - 0xAC00) % 28 != 0 ? Ending::consonant : Ending::vowel;
    if (c.isDigit() && c.digitValue() >= 0) {
        // Read as Korean reads the number: the last digit (영 일 이 삼 사 오
        // 육 칠 팔 구), and a final zero ends in 십, 백, 천, 만 or 억 — all with a
        // final consonant, like 영.
        static constexpr std::array<bool, 10> finalConsonant{true, true, false, true, false,
                                                              false, true, true, true, false};
        return finalConsonant[std::size_t(c.digitValue())] ? Ending::consonant : Ending::vowel;
    }
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
        int start = i;
        while (start > 0 && word.at(start - 1).isLetter() && word.at(start - 1).unicode() < 0x80)
            --start;
        return latinEnding(word.mid(start, i - start + 1));
    }
    return Ending::unknown;
}

QString fit(const QString &text)
{
    struct Pair
    {
        QString written;
        QString afterConsonant;
        QString afterVowel;
    };
    static const std::array<Pair, 4> pairs{{
        {QStringLiteral("을(를)"), QStringLiteral("을"), QStringLiteral("를")},
        {QStringLiteral("이(가)"), QStringLiteral("이"), QStringLiteral("가")},
        {QStringLiteral("은(는)"), QStringLiteral("은"), QStringLiteral("는")},
        {QStringLiteral("과(와)"), QStringLiteral("과"), QStringLiteral("와")},
    }};
    QString out = text;
    for (const Pair &pair : pairs) {
        qsizetype from = 0;
        while ((from = out.indexOf(pair.written, from)) >= 0) {
            const Ending e = ending(out.left(from));
            if (e == Ending::unknown) {
                from += pair.written.size();
                continue;
            }
            const QString &form = e == Ending::consonant ? pair.afterConsonant : pair.afterVowel;
            out.replace(from, pair.written.size(), form);
            from += form.size();
        }
    }
    return out;
}

} // namespace KoreanParticles

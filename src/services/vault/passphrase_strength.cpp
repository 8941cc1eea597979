#include "services/vault/passphrase_strength.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

#include <zxcvbn.h>

#include <cmath>
#include <vector>

namespace PassphraseStrength {

namespace {

// zxcvbn's score from the number of guesses (its own bands: 10^3, 10^6,
// 10^8, 10^10); the C library reports bits, so the bands are compared in
// log10 of 2^bits.
int scoreOf(double bits)
{
    const double digits = bits * std::log10(2.0);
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
        for (const QString &part : lower.split(separators, Qt::SkipEmptyParts)) {
            if (part.size() >= 3 && part != lower)
                out << part.toUtf8();
        }
    }
    return out;
}

} // namespace

Verdict judge(const QString &passphrase, const QStringList &personalWords)
{
    if (passphrase.isEmpty())
        return {};
    const QList<QByteArray> dictionary = personalDictionary(personalWords);
    std::vector<const char *> words;
    words.reserve(dictionary.size() + 1);
    for (const QByteArray &word : dictionary)
        words.push_back(word.constData());
    words.push_back(nullptr);

    const QByteArray utf8 = passphrase.toUtf8();
    ZxcMatch_t *info = nullptr;
    const double bits = ZxcvbnMatch(utf8.constData(), words.data(), &info);
    Verdict verdict;
    verdict.score = scoreOf(bits);
    if (verdict.isStrong()) {
        verdict.weakness = Weakness::none;
    } else {
        // The pattern that covers most of the passphrase is what makes it easy.
        int longest = 0;
        double cheapest = 0;
        verdict.weakness = Weakness::tooShort;
        for (const ZxcMatch_t *m = info; m; m = m->Next) {
            const Weakness w = weaknessOf(m->Type);
            if (w == Weakness::tooShort)
                continue;
            if (m->Length > longest || (m->Length == longest && m->Entrpy < cheapest)) {
                longest = m->Length;
                cheapest = m->Entrpy;
                verdict.weakness = w;
            }
        }
    }
    ZxcvbnFreeInfo(info);
    return verdict;
}

} // namespace PassphraseStrength

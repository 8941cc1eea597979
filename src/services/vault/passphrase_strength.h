#pragma once

#include <QString>
#include <QStringList>

// How hard a vault passphrase is to guess, judged by zxcvbn: the passphrase
// is the only thing between the back-end and the sealed cloud copy, and an
// attacker who holds the copy can try guesses offline as fast as Argon2id
// lets them. Length alone says little ("12345678" has eight characters).
namespace PassphraseStrength {

// zxcvbn's scale: 0 (guessed at once) to 4 (very hard). 3 means about a
// hundred million guesses or more.
constexpr int kMinScore = 3;

// What makes a weak passphrase easy, for the sentence that tells the user why.
enum class Weakness {
    none,          // strong enough
    tooShort,      // short, or random-looking but not long enough
    commonWord,    // a common word, name or password (also with l33t swaps)
    personal,      // the user's own name or e-mail, or the app's name
    keyboardRun,   // keys next to each other, such as "qwerty"
    sequence,      // "1234", "abcd"
    repeated,      // "aaaa", "abcabc"
    date,          // a date or a year
};

struct Verdict
{
    int score = 0;
    Weakness weakness = Weakness::tooShort;
    bool isStrong() const { return score >= kMinScore; }
};

// `personalWords`: words an attacker would try first for this user (the
// account's address and its parts, say); matched without case.
Verdict judge(const QString &passphrase, const QStringList &personalWords = {});

// Reads the Korean word list on a spare thread, so the first judgement as
// the user types does not wait for it.
void warmUp();

} // namespace PassphraseStrength

#pragma once

#include <QString>
#include <QStringList>

struct S;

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
    nameAndDate,   // a common Korean name beside a date, such as a birthday
};

// How the passphrase reads when it is weakest: the disguise the reason
// names beside the pattern.
enum class Reading {
    asTyped,
    plainForms,  // full-width or other compatibility forms read as plain ones
    koreanKeys,  // Korean typed with the keyboard left in English: qlalfqjsgh
    latinKorean, // Korean spelled in Latin letters: saranghae
    hangulLatin, // Hangul read out in Latin letters: 아이러브유 is iloveyou
};

struct Verdict
{
    int score = 0;
    Weakness weakness = Weakness::tooShort;
    Reading reading = Reading::asTyped;
    bool isStrong() const { return score >= kMinScore; }
};

// `personalWords`: words an attacker would try first for this user (the
// account's address and its parts, say); matched without case.
Verdict judge(const QString &passphrase, const QStringList &personalWords = {});

// What the user is told: the pattern found and, when the passphrase was
// weakest in another reading, that reading ("Strong enough." for a strong one).
QString reason(const Verdict &verdict, const S &s);

// Reads the Korean word list on a spare thread, so the first judgement as
// the user types does not wait for it.
void warmUp();

} // namespace PassphraseStrength

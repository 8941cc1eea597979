#pragma once

#include "services/vault/passphrase_strength.h"

#include <QString>

#include <vector>

// The forms one passphrase takes in an attacker's list: 비밀번호 is also
// typed qlalfqjsgh (the Korean layout with the keyboard left in English),
// 사랑해 is also written saranghae, "I love you" is also 아이러브유, and a
// full-width １２３４ is 1234 to anyone who normalises first. Each reading
// is judged on its own and the weakest stands.
namespace PassphraseReadings {

struct Read
{
    QString text;
    PassphraseStrength::Reading reading = PassphraseStrength::Reading::asTyped;
};

// The text in Unicode's compatibility form (NFKC: full-width letters and
// digits, circled numbers, ligatures become the plain ones), except the
// Korean letters typed alone, which NFKC would turn into the letters that
// compose syllables (ㅎㅗ would read as 호); half-width ones become the
// usual letters.
QString plainForms(const QString &typed);

// Korean words in Latin letters read back as Hangul ("saranghae" is
// "사랑하e", "kimcheolsu" is "김철수"); empty when no Korean word was found.
QString hangulFromLatin(const QString &text);

// English words as Korean spells them read back as English ("아이러브유" is
// "iloveyou"); empty when none was found.
QString englishFromHangul(const QString &text);

// The passphrase as typed first, then in plain forms when that differs,
// then each other reading of the plain forms that differs from those.
std::vector<Read> readingsOf(const QString &typed);

} // namespace PassphraseReadings

#pragma once

#include <QString>

// Korean particles that change with the sound before them: 을/를, 이/가,
// 은/는, 과/와. A name is only known at run time, so the Korean texts write
// the pair ("%1을(를)") and the finished sentence passes through here.
namespace KoreanParticles {

// Whether `word` ends in a sound that a Korean reader hears with a final
// consonant (받침): a Hangul syllable by its own letters, a digit as it is
// read in Korean (일, 삼, 육, 칠, 팔, 십 ...), a Latin word by its usual
// Korean spelling. Closing quotes and brackets after the word are skipped.
// Unknown when the word ends in anything else.
enum class Ending { consonant, vowel, unknown };
Ending ending(const QString &word);

// `text` with each pair "을(를)", "이(가)", "은(는)", "과(와)" that follows a
// word reduced to the one form that fits that word. A pair after a space or
// a sign no reader can sound out stays as it is.
QString fit(const QString &text);

} // namespace KoreanParticles

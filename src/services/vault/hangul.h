#pragma once

#include <QString>

// Hangul as a person types and reads it: the keys of the 2-set (dubeolsik)
// layout each syllable or letter is typed with, and its Latin spelling.
namespace Hangul {

bool isSyllable(char32_t c);
// The letters (jamo) written alone, as typed before a syllable forms.
bool isLetter(char32_t c);
bool isHangul(char32_t c);

// The keys pressed on the 2-set layout ("ㅂㅈㄷㄱ" is "qwer", "한" is "gks");
// any other character stands for itself.
QString keysOf(char32_t c);
QString keysOf(const QString &text);

// What keys typed with the 2-set layout on spell: Latin letters become the
// Korean letters on their keys, composed into syllables as the input method
// composes them ("qlalfqjsgh" is "비밀번호", "Rhc" is "꼬ㅊ"); any other
// character stands for itself and ends the syllable being typed.
QString fromKeys(const QString &keys);

// The Revised Romanization of one syllable ("철" is "cheol"); empty for
// anything else.
QString romanOf(char32_t c);
// The text with each syllable romanised and everything else kept.
QString romanOf(const QString &text);

// A spelling that survives the ways one name is written in Latin letters
// (Kim and Gim, Cheolsu and Chulsoo): what differs between them is dropped.
QString looseLatin(const QString &latin);

// The place of a character in the order the alphabet is recited in, for
// runs such as "가나다라" or "ㄱㄴㄷㄹ": `series` tells which run it can be part
// of (same vowel and ending, or the letters alone); -1 when none.
struct Place
{
    int series = -1;
    int rank = -1;
    int size = 0;
};
Place placeOf(char32_t c);

} // namespace Hangul

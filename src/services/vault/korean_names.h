#pragma once

#include <QString>

#include <string>
#include <vector>

// A person's name beside a date is the first thing tried against a vault
// whose owner is known: 김철수19900101, 0505민지. These find the parts: the
// common Korean names, in Hangul and in the Latin spellings people use, and
// the ways a date is written in digits.
namespace KoreanNames {

// The ends of the common names that start at `at`: a common surname with
// one or two common given-name syllables (김철수, 남궁민), or two given-name
// syllables alone (민지).
std::vector<qsizetype> namesAt(const std::u32string &text, qsizetype at);

struct Spelled
{
    qsizetype end = 0;
    QString hangul;
};

// The same in Latin letters (kimcheolsu, leeminji): `lower` is lowercase;
// each name found with its end and its Hangul.
std::vector<Spelled> latinNamesAt(const QString &lower, qsizetype at);

struct DateSpan
{
    qsizetype end = 0;
    double digits = 0; // log10 of the dates of that form
};

// The dates written in digits that start at `at`: 19900101, 900101, 1990,
// 0101, 90, and with dots, dashes or slashes between the parts.
std::vector<DateSpan> datesAt(const std::u32string &text, qsizetype at);

} // namespace KoreanNames

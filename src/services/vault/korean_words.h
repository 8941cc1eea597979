#pragma once

#include <QSet>
#include <QString>

// The Korean words an attacker tries first, read from the Korean spelling
// dictionary the system keeps (hunspell's ko.dic and ko.aff): its entries,
// the stems of its verbs and adjectives, and the endings its rules put after
// a stem (요, 세요, 워요 ...), so that 안녕하세요 is found as 안녕하다 spoken.
class KoreanWords
{
public:
    // The dictionary of this system, read once; empty where none is
    // installed (the judgement then rests on the other patterns).
    static const KoreanWords &installed();
    // Reads the dictionary beside `dicPath` (the .aff of the same name).
    static KoreanWords read(const QString &dicPath);

    bool isWord(const QString &text) const { return _words.contains(text); }
    bool isEnding(const QString &text) const { return _endings.contains(text); }
    bool isEmpty() const { return _words.isEmpty(); }
    int longestWord() const { return _longestWord; }
    int longestEnding() const { return _longestEnding; }

private:
    QSet<QString> _words;
    QSet<QString> _endings;
    int _longestWord = 0;
    int _longestEnding = 0;
};

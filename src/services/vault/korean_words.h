#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <vector>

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

    // The word (of two syllables or more) or the ending written in Latin
    // letters as `loose` (Hangul::looseLatin of its romanisation: sarang
    // and salang are 사랑); empty when none.
    QString wordSpelled(const QString &loose) const { return _spelledWords.find(loose); }
    QString endingSpelled(const QString &loose) const { return _spelledEndings.find(loose); }
    int longestSpelledWord() const { return _longestSpelledWord; }
    int longestSpelledEnding() const { return _longestSpelledEnding; }

private:
    QSet<QString> _words;
    QSet<QString> _endings;
    // Spelling → Hangul, packed: a hash of a hundred thousand string pairs
    // would hold four times the memory.
    class Spellings
    {
    public:
        void add(const QString &spelling, const QString &hangul);
        // Sorts what was added; call once, before the first find.
        void pack();
        QString find(const QString &spelling) const;

    private:
        QByteArray _entries; // "spelling\0hangul\0", in UTF-8, sorted by spelling
        std::vector<quint32> _starts;
        std::vector<std::pair<QByteArray, QByteArray>> _added;
    };
    Spellings _spelledWords;
    Spellings _spelledEndings;
    int _longestWord = 0;
    int _longestEnding = 0;
    int _longestSpelledWord = 0;
    int _longestSpelledEnding = 0;
};

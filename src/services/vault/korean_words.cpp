#include "services/vault/korean_words.h"

#include "services/vault/hangul.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

// Where Debian's hunspell-ko puts it, and where other systems keep theirs.
const char *const kDictionaryPaths[] = {"/usr/share/hunspell/ko.dic", "/usr/share/hunspell/ko_KR.dic",
                                        "/usr/share/myspell/ko.dic", "/usr/share/myspell/dicts/ko.dic"};

// An ending longer than this is a grammar rule's whole tail, not one a
// person types after a stem.
constexpr int kLongestEndingKept = 4;
constexpr qsizetype kLongestSpelledWord = 5;

bool allSyllables(const QString &text)
{
    for (const QChar ch : text) {
        if (!Hangul::isSyllable(ch.unicode()))
            return false;
    }
    return !text.isEmpty();
}

} // namespace

const KoreanWords &KoreanWords::installed()
{
    static const KoreanWords words = [] {
        for (const char *path : kDictionaryPaths) {
            if (QFileInfo::exists(QString::fromLatin1(path)))
                return read(QString::fromLatin1(path));
        }
        return KoreanWords();
    }();
    return words;
}

KoreanWords KoreanWords::read(const QString &dicPath)
{
    KoreanWords out;
    QFile dic(dicPath);
    if (!dic.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = dic.readAll().split('\n');
    out._words.reserve(lines.size() * 2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The dictionary spells each syllable as its letters (NFD): a typed
        // passphrase is composed. One word at a time: Qt composes a long
        // text far more slowly.
        const QString word = QString::fromUtf8(lines[i].split('/').first().trimmed())
                                 .normalized(QString::NormalizationForm_C);
        if (!allSyllables(word))
            continue;
        out._words.insert(word);
        // A verb or adjective is listed as stem + 다; people type the stem
        // with an ending. A stem ending in ㅂ drops it before 워 (반갑 → 반가워).
        if (word.size() >= 2 && word.endsWith(u'다')) {
            QString stem = word.chopped(1);
            out._words.insert(stem);
            const char16_t last = stem.back().unicode();
            constexpr char16_t kFinalB = 17;
            constexpr char16_t kFinals = 28;
            if ((last - 0xAC00) % kFinals == kFinalB) {
                stem.back() = QChar(char16_t(last - kFinalB));
                out._words.insert(stem);
            }
        }
    }
    for (const QString &word : std::as_const(out._words)) {
        out._longestWord = std::max(out._longestWord, int(word.size()));
        // One syllable spelled in Latin letters is too often part of an
        // English word to stand for Korean, and a long compound is typed as
        // its parts.
        if (word.size() < 2 || word.size() > kLongestSpelledWord)
            continue;
        const QString spelled = Hangul::looseLatin(Hangul::romanOf(word));
        out._spelledWords.add(spelled, word);
        out._longestSpelledWord = std::max(out._longestSpelledWord, int(spelled.size()));
    }

    QFile aff(QFileInfo(dicPath).path() + u'/' + QFileInfo(dicPath).completeBaseName() + QStringLiteral(".aff"));
    if (aff.open(QIODevice::ReadOnly)) {
        while (!aff.atEnd()) {
            const QByteArray line = aff.readLine();
            if (!line.startsWith("SFX "))
                continue;
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4)
                continue;
            const QString ending = QString::fromUtf8(fields[3].split('/').first()).normalized(QString::NormalizationForm_C);
            if (ending.size() <= kLongestEndingKept && allSyllables(ending) && !out._endings.contains(ending)) {
                out._endings.insert(ending);
                out._longestEnding = std::max(out._longestEnding, int(ending.size()));
                const QString spelled = Hangul::looseLatin(Hangul::romanOf(ending));
                out._spelledEndings.add(spelled, ending);
                out._longestSpelledEnding = std::max(out._longestSpelledEnding, int(spelled.size()));
            }
        }
    }
    out._spelledWords.pack();
    out._spelledEndings.pack();
    return out;
}

void KoreanWords::Spellings::add(const QString &spelling, const QString &hangul)
{
    _added.emplace_back(spelling.toLatin1(), hangul.toUtf8());
}

void KoreanWords::Spellings::pack()
{
    std::stable_sort(_added.begin(), _added.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[spelling, hangul] : _added) {
        // One Hangul for a spelling is enough: any of them is a word.
        if (!_starts.empty() && qstrcmp(_entries.constData() + _starts.back(), spelling.constData()) == 0)
            continue;
        _starts.push_back(quint32(_entries.size()));
        _entries += spelling + '\0' + hangul + '\0';
    }
    _added = {};
    _entries.squeeze();
    _starts.shrink_to_fit();
}

QString KoreanWords::Spellings::find(const QString &spelling) const
{
    const QByteArray key = spelling.toLatin1();
    const auto at = std::lower_bound(_starts.begin(), _starts.end(), key, [this](quint32 start, const QByteArray &k) {
        return qstrcmp(_entries.constData() + start, k.constData()) < 0;
    });
    if (at == _starts.end() || qstrcmp(_entries.constData() + *at, key.constData()) != 0)
        return {};
    const char *hangul = _entries.constData() + *at + key.size() + 1;
    return QString::fromUtf8(hangul);
}

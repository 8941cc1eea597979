/*
 * Decides whether an utterance ends the spoken conversation by reducing it to a plain form and
 * testing that form against Korean and English lists. Normalizing comes first, since the entries
 * hold no punctuation but the apostrophe and no double blanks. Variants of the result then feed
 * the tests: without blanks for whole Korean phrases, with blanks for the Korean pattern, in lower
 * case for English. The first match answers true, so a new entry can only make more utterances end
 * the talk.
 */
#include "utils/voice_mode_intents.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// The white space of the pattern language the phrases were written for:
// ASCII spaces plus the Unicode ones (U+3000 among them), which PCRE's \s
// leaves out.
#define WS "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"

// Compared with the whole utterance after its blanks are removed, so entries are written without
// blanks: "이제 그만!" is looked up as "이제그만". A short word such as "안녕" belongs here and not in the
// pattern, where it would also match inside "안녕하세요".
const QSet<QString> &koreanExact()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char *w : {"끝", "끝내", "끝내자", "끝내줘", "끝낼게", "끝낼래", "끝났어", "끝이야", "그만", "그만해",
                              "그만하자", "그만할게", "그만둬", "종료", "대화종료", "음성종료", "보이스종료", "마쳐",
                              "마치자", "마무리", "마무리하자", "마칠게", "여기까지", "이만", "이만할게", "이만가볼게",
                              "이만끝", "됐어", "이제됐어", "이제그만", "꺼줘", "꺼", "끊어", "끊자", "닫아", "닫자",
                              "바이", "빠이", "안녕", "잘가", "잘자"})
            s.insert(QString::fromUtf8(w));
        return s;
    }();
    return set;
}

// Searched for anywhere in the utterance, so a branch found inside a longer sentence is enough:
// "이제 대화를 종료해" matches through "대화", "를" and "종료". Blanks between the parts are optional because
// the text arrives with its own blanks kept. The group after "그만" is optional too, so that word
// alone matches wherever it stands.
const QRegularExpression &koreanPattern()
{
    static const QRegularExpression re(QString::fromUtf8(
        "(끝" WS "*내|끝" WS "*낼|끝" WS "*났|끝" WS "*이야|끝" WS "*입니다|그만" WS "*(해|하자|할게|할래|둬|둘래)?|"
        "대화" WS "*(를)?" WS "*(끝|종료|마무리|마침)|음성" WS "*(대화)?" WS "*(끝|종료|꺼|끊|닫)|"
        "보이스" WS "*(모드)?" WS "*(끝|종료|꺼|끊|닫)|마쳐(라|요)?|마치(자|겠|자구|세요|ㄹ게|ㄹ래)|"
        "마무리" WS "*(해|하자|할게|짓자)|마침(표|세요)|여기" WS "*까지(만|하자|할게|입니다)?|"
        "이만" WS "*(끝|가|할|끊|마치)|수고" WS "*(했|해|하셨)|고생" WS "*(했|해|하셨)|이제" WS "*(그만|됐|충분)|"
        "꺼" WS "*줘|꺼버려|전원" WS "*꺼|끊" WS "*(어|자|을게|겠)|닫" WS "*(아|자|을게|겠)|나" WS "*간다|나갈게|"
        "나가자|잘" WS "*(가|자)|안녕히" WS "*(계|가)|다음" WS "*에" WS "*(보|얘기)|대화" WS "*끝)"));
    return re;
}

// Compared with the whole lower-case utterance, as these words are common inside other requests:
// "Stop!" matches, "stop the music" does not. Entries need lower case and single blanks.
const QSet<QString> &englishExact()
{
    static const QSet<QString> set = {
        QStringLiteral("bye"),  QStringLiteral("goodbye"),  QStringLiteral("good bye"), QStringLiteral("bye bye"),
        QStringLiteral("byebye"), QStringLiteral("ciao"),   QStringLiteral("cya"),      QStringLiteral("stop"),
        QStringLiteral("end"),  QStringLiteral("done"),     QStringLiteral("finished"), QStringLiteral("finish"),
        QStringLiteral("quit"), QStringLiteral("exit")};
    return set;
}

// Looked for inside the lower-case utterance, so "okay, that's it for today" matches. An entry
// with an apostrophe also covers the spelling without it and need not be listed twice.
const QStringList &englishPhrases()
{
    static const QStringList list = {
        QStringLiteral("the end"), QStringLiteral("end it"), QStringLiteral("end now"), QStringLiteral("end here"),
        QStringLiteral("end voice"), QStringLiteral("end call"), QStringLiteral("end chat"),
        QStringLiteral("end session"), QStringLiteral("end conversation"), QStringLiteral("end the call"),
        QStringLiteral("end the chat"), QStringLiteral("end the conversation"), QStringLiteral("end the session"),
        QStringLiteral("end the voice"), QStringLiteral("finish it"), QStringLiteral("finish up"),
        QStringLiteral("finish now"), QStringLiteral("finish here"), QStringLiteral("finish chat"),
        QStringLiteral("finish talking"), QStringLiteral("stop talking"), QStringLiteral("stop voice"),
        QStringLiteral("stop chatting"), QStringLiteral("stop now"), QStringLiteral("stop the voice"),
        QStringLiteral("stop the chat"), QStringLiteral("shut up"), QStringLiteral("shut down"),
        QStringLiteral("voice off"), QStringLiteral("turn off voice"), QStringLiteral("close voice"),
        QStringLiteral("close the chat"), QStringLiteral("exit voice"), QStringLiteral("exit chat"),
        QStringLiteral("leave voice"), QStringLiteral("leave chat"), QStringLiteral("hang up"),
        QStringLiteral("sign off"), QStringLiteral("log off"), QStringLiteral("wrap up"), QStringLiteral("that's all"),
        QStringLiteral("that is all"), QStringLiteral("that's it"), QStringLiteral("that is it"),
        QStringLiteral("we're done"), QStringLiteral("we are done"), QStringLiteral("i'm done"),
        QStringLiteral("i am done"), QStringLiteral("no more"), QStringLiteral("no more chat"),
        QStringLiteral("no more voice"), QStringLiteral("talk later"), QStringLiteral("talk to you later"),
        QStringLiteral("see you later"), QStringLiteral("see ya"), QStringLiteral("catch you later"),
        QStringLiteral("good night"), QStringLiteral("goodnight")};
    return list;
}

} // namespace

QString VoiceModeIntents::_normalize(const QString &text)
{
    // Whole code points, so that a letter stored as a surrogate pair is classed as one character.
    const QList<uint> codePoints = text.trimmed().toUcs4();
    QString out;
    out.reserve(text.size());
    bool lastBlank = true; // drops leading white space
    for (const uint c : codePoints) {
        const bool keep = QChar::isLetterOrNumber(c) || c == U'\'';
        if (keep) {
            const char32_t cp = c;
            out += QString::fromUcs4(&cp, 1);
            lastBlank = false;
        } else if (!lastBlank) {
            // White space and everything replaced by a blank collapse into one.
            out += QLatin1Char(' ');
            lastBlank = true;
        }
    }
    // Closing punctuation leaves one blank at the end: "Bye!" is still "Bye " here.
    return out.trimmed();
}

bool isVoiceConversationEndPhrase(const QString &text)
{
    const QString cleaned = VoiceModeIntents::_normalize(text);
    // Silence or bare punctuation ends nothing.
    if (cleaned.isEmpty())
        return false;
    const QString lower = cleaned.toLower();
    QString lowerNoApostrophe = lower;
    lowerNoApostrophe.remove(QLatin1Char('\''));
    QString compact = cleaned;
    compact.remove(QLatin1Char(' '));

    if (koreanExact().contains(compact))
        return true;
    if (koreanPattern().match(cleaned).hasMatch())
        return true;
    if (englishExact().contains(lower))
        return true;
    for (const QString &phrase : englishPhrases()) {
        if (lower.contains(phrase))
            return true;
        // A transcript may drop the apostrophe: "thats it" is found once "that's it" loses its
        // own.
        if (phrase.contains(QLatin1Char('\''))) {
            QString bare = phrase;
            bare.remove(QLatin1Char('\''));
            if (lowerNoApostrophe.contains(bare))
                return true;
        }
    }
    return false;
}

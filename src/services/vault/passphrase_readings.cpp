/*
 * Turns a typed passphrase into the other texts it can be read as, each labelled with the kind of
 * reading. readingsOf drives the rest: it keeps the typed text first, normalises it with
 * plainForms, and derives the Korean and Latin readings from that normalised text. hangulFromLatin
 * searches for the cheapest cut into dictionary words, endings, names and single characters, while
 * englishFromHangul simply takes the longest loanword at each position. Both return an empty
 * string when they recognise nothing, and readingsOf then leaves that reading out.
 */
#include "services/vault/passphrase_readings.h"

#include "services/vault/hangul.h"
#include "services/vault/korean_names.h"
#include "services/vault/korean_words.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace PassphraseReadings {

using PassphraseStrength::Reading;

namespace {

// English words of the password lists as Korean writes them. zxcvbn knows
// the English; this is how its words reach it from Hangul.
struct Loanword
{
    const char16_t *hangul;
    const char *english;
};
// The order of rows does not matter where one word begins another, since englishFromHangul takes
// the longest match: 슈퍼맨 wins over 슈퍼.
const Loanword kLoanwords[] = {
    {u"아이", "i"},           {u"러브", "love"},        {u"럽", "love"},          {u"유", "you"},
    {u"미", "me"},            {u"마이", "my"},          {u"위", "we"},            {u"베이비", "baby"},
    {u"허니", "honey"},       {u"스위트", "sweet"},     {u"해피", "happy"},       {u"럭키", "lucky"},
    {u"스타", "star"},        {u"선샤인", "sunshine"},  {u"엔젤", "angel"},       {u"킹", "king"},
    {u"퀸", "queen"},         {u"프린스", "prince"},    {u"프린세스", "princess"}, {u"드래곤", "dragon"},
    {u"몽키", "monkey"},      {u"타이거", "tiger"},     {u"슈퍼", "super"},       {u"슈퍼맨", "superman"},
    {u"맨", "man"},           {u"헬로", "hello"},       {u"하이", "hi"},          {u"굿", "good"},
    {u"모닝", "morning"},     {u"나잇", "night"},       {u"나이트", "night"},     {u"패스워드", "password"},
    {u"패스", "pass"},        {u"워드", "word"},        {u"포에버", "forever"},   {u"섹시", "sexy"},
    {u"큐티", "cutie"},       {u"베스트", "best"},      {u"프렌드", "friend"},    {u"드림", "dream"},
    {u"매직", "magic"},       {u"게임", "game"},        {u"마스터", "master"},    {u"스마일", "smile"},
    {u"뷰티풀", "beautiful"}, {u"하트", "heart"},       {u"키티", "kitty"},       {u"러버", "lover"},
    {u"오케이", "ok"},        {u"땡큐", "thankyou"},    {u"쏘리", "sorry"},       {u"피스", "peace"},
    {u"파워", "power"},       {u"블루", "blue"},        {u"레드", "red"},         {u"블랙", "black"},
    {u"화이트", "white"},     {u"골드", "gold"},        {u"실버", "silver"},      {u"캔디", "candy"},
    {u"초콜릿", "chocolate"}, {u"쿠키", "cookie"},      {u"베어", "bear"},        {u"퍼피", "puppy"},
    {u"보이", "boy"},         {u"걸", "girl"},          {u"쓰리", "three"},       {u"파이브", "five"},
    {u"제로", "zero"},        {u"어드민", "admin"},     {u"웰컴", "welcome"},     {u"시크릿", "secret"},
    {u"쉐도우", "shadow"},    {u"풋볼", "football"},    {u"베이스볼", "baseball"}, {u"사커", "soccer"},
    {u"페이스북", "facebook"}, {u"구글", "google"},     {u"애플", "apple"},       {u"삼성", "samsung"},
};

// What a segment of the Latin reading is priced at while choosing how to
// cut the text: only to pick the cut; the reading is judged afterwards.
constexpr double kWordDigits = 3.0;
// Far below the price of a word, so that a word with its ending (3.5) beats the same letters cut
// into two words (6.0).
constexpr double kEndingDigits = 0.5;

// A letter costs about 1.41, so two letters left as typed cost 2.83 and three cost 4.24. A word at
// 3.0 therefore wins only from three letters on, which keeps chance two-letter matches out of the
// cut.
double rawDigits(QChar ch)
{
    if (ch.isLetter())
        return std::log10(26.0);
    if (ch.isDigit())
        return 1.0;
    return std::log10(33.0);
}

bool isLatinLetter(QChar ch)
{
    const char16_t c = ch.toLower().unicode();
    return c >= u'a' && c <= u'z';
}

bool hasSyllable(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return Hangul::isSyllable(ch.unicode()); });
}

} // namespace

QString plainForms(const QString &typed)
{
    QString out;
    QString run;
    // Normalises the collected run as a whole, because characters that combine, such as a letter
    // and its accent, or the halves of a surrogate pair, must be seen together.
    const auto flush = [&] {
        out += run.normalized(QString::NormalizationForm_KC);
        run.clear();
    };
    for (const QChar ch : typed) {
        const char16_t c = ch.unicode();
        // Letters written alone bypass NFKC, which would turn ㅂ into a conjoining letter that can
        // merge with its neighbours and is no longer the character typed.
        if (Hangul::isLetter(c)) {
            flush();
            out += ch;
        } else if (c >= 0xFFA1 && c <= 0xFFDC) {
            // Half-width letters: one step of their decomposition is the usual letter.
            flush();
            out += QChar::decomposition(c);
        } else {
            run += ch;
        }
    }
    // Text after the last lone letter is still waiting in `run` and would be lost without this.
    flush();
    return out;
}

QString hangulFromLatin(const QString &text)
{
    const KoreanWords &words = KoreanWords::installed();
    const QString lower = text.toLower();
    const qsizetype n = lower.size();
    struct Step
    {
        double digits = std::numeric_limits<double>::infinity();
        qsizetype from = -1;
        QString hangul; // empty: the character as typed
    };
    // best[i] is the cheapest cut found for the first i characters. Every step leads forward, so
    // best[j] is final once the loop below reaches j.
    std::vector<Step> best(n + 1);
    best[0].digits = 0;
    const auto relax = [&](qsizetype from, qsizetype to, double digits, const QString &hangul) {
        // Only a strictly lower price replaces a step, so on a tie the earlier candidate stays; at
        // one start, dictionary words are tried before names.
        if (best[from].digits + digits < best[to].digits)
            best[to] = {best[from].digits + digits, from, hangul};
    };
    // Romanised words are spelled as long as four letters a syllable.
    const qsizetype longestWord = qsizetype(words.longestSpelledWord()) * 2;
    // The limits are doubled because the dictionary measures the reduced spelling, which can be
    // shorter than the typed one. Without a dictionary both are 0, the word loop never runs and
    // only names can be found.
    const qsizetype longestEnding = qsizetype(words.longestSpelledEnding()) * 2;
    for (qsizetype j = 0; j < n; ++j) {
        // This step makes every position reachable, so the walk back from the end always finds a
        // predecessor.
        relax(j, j + 1, rawDigits(lower[j]), QString());
        if (!isLatinLetter(lower[j]))
            continue;
        // Words, endings and names must lie within one run of Latin letters; a digit or mark ends
        // them.
        qsizetype runEnd = j;
        while (runEnd < n && isLatinLetter(lower[runEnd]))
            ++runEnd;
        for (qsizetype k = j + 2; k <= std::min(runEnd, j + longestWord); ++k) {
            const QString word = words.wordSpelled(Hangul::looseLatin(lower.mid(j, k - j)));
            if (word.isEmpty())
                continue;
            relax(j, k, kWordDigits, word);
            // An ending is tried only behind a word that matched, and the word without it has
            // already been offered on its own.
            for (qsizetype m = k + 1; m <= std::min(runEnd, k + longestEnding); ++m) {
                const QString ending = words.endingSpelled(Hangul::looseLatin(lower.mid(k, m - k)));
                if (!ending.isEmpty())
                    relax(j, m, kWordDigits + kEndingDigits, word + ending);
            }
        }
        for (const KoreanNames::Spelled &name : KoreanNames::latinNamesAt(lower, j)) {
            // latinNamesAt knows nothing of the letter run, so its ends are checked against it
            // here.
            if (name.end <= runEnd)
                relax(j, name.end, kWordDigits, name.hangul);
        }
    }
    QStringList pieces;
    bool anyKorean = false;
    // Follows the chosen steps from the end to the start, hence the prepending. If the dictionary
    // has 사랑, "sarang12" costs 3 + 1 + 1 and comes out as 사랑12. Characters without Hangul are
    // taken from `text`, not `lower`, to keep their case.
    for (qsizetype at = n; at > 0; at = best[at].from) {
        const Step &step = best[at];
        anyKorean = anyKorean || !step.hangul.isEmpty();
        pieces.prepend(step.hangul.isEmpty() ? text.mid(step.from, at - step.from) : step.hangul);
    }
    return anyKorean ? pieces.join(QString()) : QString();
}

QString englishFromHangul(const QString &text)
{
    QString out;
    bool any = false;
    // Each match is final and the search goes on behind it: 아이러브유 is read as 아이, 러브, 유 and gives
    // "iloveyou". A character that starts no loanword is copied.
    for (qsizetype at = 0; at < text.size();) {
        const Loanword *longest = nullptr;
        qsizetype length = 0;
        for (const Loanword &word : kLoanwords) {
            const QStringView hangul(word.hangul);
            if (hangul.size() > length && QStringView(text).sliced(at).startsWith(hangul)) {
                longest = &word;
                length = hangul.size();
            }
        }
        if (longest) {
            out += QLatin1String(longest->english);
            at += length;
            any = true;
        } else {
            out += text[at];
            ++at;
        }
    }
    return any ? out : QString();
}

std::vector<Read> readingsOf(const QString &typed)
{
    const QString plain = plainForms(typed);
    std::vector<Read> out{{typed, Reading::asTyped}};
    // Skips a text that is already listed, so the first reading to produce it keeps its label; the
    // order of the calls below decides which one that is.
    const auto add = [&](const QString &text, Reading reading) {
        if (!text.isEmpty() && std::none_of(out.begin(), out.end(), [&](const Read &r) { return r.text == text; }))
            out.push_back({text, reading});
    };
    add(plain, Reading::plainForms);
    if (std::any_of(plain.begin(), plain.end(), isLatinLetter)) {
        const QString keys = Hangul::fromKeys(plain);
        // Keys that spell only lone letters are no reading: "qwer" gives ㅂㅈㄷㄱ and is dropped,
        // while "qlalfqjsgh" gives 비밀번호 and is kept.
        if (hasSyllable(keys))
            add(keys, Reading::koreanKeys);
        add(hangulFromLatin(plain), Reading::latinKorean);
    }
    // Not an alternative to the branch above: text mixing Latin letters and syllables goes through
    // both. The two readings share a label, as with "aireobeuyu" and "iloveyou" for 아이러브유.
    if (hasSyllable(plain)) {
        add(Hangul::romanOf(plain), Reading::hangulLatin);
        add(englishFromHangul(plain), Reading::hangulLatin);
    }
    return out;
}

} // namespace PassphraseReadings

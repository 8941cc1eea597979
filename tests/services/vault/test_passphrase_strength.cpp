// The vault passphrase is judged by how hard it is to guess, not by its
// length: what an attacker holding the sealed cloud copy would try first
// must be refused, with the reason the user is told.

#include "l10n/strings.h"
#include "services/vault/hangul.h"
#include "services/vault/passphrase_readings.h"
#include "services/vault/passphrase_strength.h"

#include <QTest>

using PassphraseStrength::Reading;
using PassphraseStrength::Weakness;

// QTest::addColumn and QFETCH carry table values by their meta type, so both enums have to be
// declared here, at global scope, before the first table uses them as a column type.
Q_DECLARE_METATYPE(PassphraseStrength::Weakness)
Q_DECLARE_METATYPE(PassphraseStrength::Reading)

class TestPassphraseStrength : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before judge() and then calls judge() once for each row. A strong row goes
    // with Weakness::none, and a refused one names the reason that must win when several would
    // fit.
    void judge_data()
    {
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<QStringList>("personal");
        QTest::addColumn<bool>("strong");
        QTest::addColumn<Weakness>("weakness");
        const QStringList none;
        const QStringList me{QStringLiteral("minji.kim@corp.example")};
        // Eight characters, and each guessed in a moment.
        // Among the most used passwords, before it is a run of digits.
        QTest::newRow("digits in a row") << "12345678" << none << false << Weakness::commonWord;
        // Falling digits count as a sequence just as rising ones do. This row reaches that check,
        // while 12345678 above is caught earlier as a common password.
        QTest::newRow("digits down") << "98765432" << none << false << Weakness::sequence;
        QTest::newRow("letters in a row") << "abcdefgh" << none << false << Weakness::sequence;
        QTest::newRow("common password") << "password" << none << false << Weakness::commonWord;
        // Upper case and look-alike characters must not help: with @ read as a and 0 as o this is
        // "password" again, so the expected reason is the same as in the row above.
        QTest::newRow("common password, l33t") << "P@ssw0rd" << none << false << Weakness::commonWord;
        QTest::newRow("common keyboard row") << "qwertyuiop" << none << false << Weakness::commonWord;
        // Six neighbouring keys of the home row. The row above is a keyboard run as well but is
        // expected as a common word, so this less usual run is what exercises keyboardRun.
        QTest::newRow("keyboard run") << "hjkl;'" << none << false << Weakness::keyboardRun;
        QTest::newRow("one key held") << "zzzzzzzzzz" << none << false << Weakness::repeated;
        // 64 characters made of one pair: length alone must not lift the score.
        QTest::newRow("one pair held, long") << QString(QStringLiteral("ab").repeated(32)) << none << false << Weakness::repeated;
        // Reads as the year 1987, month 04, day 12. The digits are neither a run nor a repeat, so
        // date is the reason left.
        QTest::newRow("a birthday") << "19870412" << none << false << Weakness::date;
        QTest::newRow("own address") << "minji.kim@corp.example" << me << false << Weakness::personal;
        // No personal words are passed here, so the app's name has to count as personal without
        // the caller's help. It is also one part typed twice, and personal is expected to win over
        // repeated.
        QTest::newRow("app's name") << "zarvozarvo" << none << false << Weakness::personal;
        QTest::newRow("empty") << "" << none << false << Weakness::tooShort;
        // Words that belong together only for their owner.
        QTest::newRow("four words") << "river quartz lantern 42" << none << true << Weakness::none;
        QTest::newRow("three words") << "correct horse battery" << none << true << Weakness::none;
        QTest::newRow("korean sentence") << "월요일 아침의 비밀 문장" << none << true << Weakness::none;
        // Ten characters, as many as in the refused qwertyuiop and zzzzzzzzzz, so this row differs
        // from them in content and not in length.
        QTest::newRow("random") << "kq8#Lm2pZ!" << none << true << Weakness::none;
    }

    // Korean is judged per character: zxcvbn alone reads the bytes of a
    // syllable and finds every Hangul passphrase random.
    void judgeKorean_data()
    {
        // The four columns need the same names and types as in judge_data(), because judgeKorean()
        // hands over to judge(), which fetches them by name.
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<QStringList>("personal");
        QTest::addColumn<bool>("strong");
        QTest::addColumn<Weakness>("weakness");
        const QStringList none;
        // 비밀번호 is a common word too, yet the reason must be the repeat. Compare the home row typed
        // twice further down, where commonWord wins although that text is also one part repeated.
        QTest::newRow("password twice") << "비밀번호비밀번호" << none << false << Weakness::repeated;
        QTest::newRow("I love you twice") << "사랑해요사랑해요" << none << false << Weakness::repeated;
        QTest::newRow("I love you three times") << "사랑해사랑해사랑해" << none << false << Weakness::repeated;
        QTest::newRow("the country twice") << "대한민국대한민국" << none << false << Weakness::repeated;
        // Two different greetings joined without a space: nothing repeats, so each part has to be
        // recognised as a common word inside the longer text.
        QTest::newRow("two greetings") << "안녕하세요반가워요" << none << false << Weakness::commonWord;
        // The syllables follow the order of the alphabet but skip those with doubled consonants,
        // so their code points are unevenly spaced: 가 to 나 is 1176 apart, 나 to 다 is 588. A test
        // for a constant step would miss this sequence.
        QTest::newRow("the alphabet in order") << "가나다라마바사아" << none << false << Weakness::sequence;
        QTest::newRow("letters in order") << "ㄱㄴㄷㄹㅁㅂㅅㅇ" << none << false << Weakness::sequence;
        // asdfasdf and qwerasdf typed on the Korean layout: passwords people use.
        QTest::newRow("home row, Korean layout, twice") << "ㅁㄴㅇㄹㅁㄴㅇㄹ" << none << false << Weakness::commonWord;
        QTest::newRow("top and home rows, Korean layout") << "ㅂㅈㄷㄱㅁㄴㅇㄹ" << none << false << Weakness::commonWord;
        // On the 2-set layout these letters are the keys g h j k l, followed by ; and ', so the
        // run shows once the letters are turned back into keys.
        QTest::newRow("keyboard run, Korean layout") << "ㅎㅗㅓㅏㅣ;'" << none << false << Weakness::keyboardRun;
        // The keys are d f g h j k l ; ' in a row. The input method joined g and h into the
        // syllable 호, which must be taken apart again before the run can be seen.
        QTest::newRow("keyboard run, a syllable formed") << "ㅇㄹ호ㅓㅏㅣ;'" << none << false << Weakness::keyboardRun;
        QTest::newRow("12345678 in words") << "일이삼사오육칠팔" << none << false << Weakness::sequence;
        // The native numbers one to five are words of one or two syllables (하나, 둘, 셋, 넷, 다섯), so
        // counting has to be matched word by word, unlike the row above, where each digit is one
        // syllable.
        QTest::newRow("counting in native words") << "하나둘셋넷다섯" << none << false << Weakness::sequence;
        // The owner's name is known in Latin letters while the passphrase has it in Hangul. Even
        // for the owner the expected reason is nameAndDate, the same as for a caller who passes no
        // personal words.
        QTest::newRow("own name in Latin, passphrase in Hangul")
            << "김철수19900101" << QStringList{QStringLiteral("Kim Cheolsu"), QStringLiteral("cheolsu.kim@corp.example")}
            << false << Weakness::nameAndDate;
        // The opposite direction: 김철수 romanises to gimcheolsu, which leaves 1990 as the sole
        // addition. Here the match with the owner's name gives the reason.
        QTest::newRow("own name in Hangul, passphrase in Latin")
            << "gimcheolsu1990" << QStringList{QStringLiteral("김철수")} << false << Weakness::personal;
        // The given name comes first and is spelled Chulsoo instead of Cheolsu. The rest of the
        // passphrase, 사랑해, is common, and that is the reason expected.
        QTest::newRow("own name and a word") << "김철수사랑해" << QStringList{QStringLiteral("Chulsoo Kim")} << false
                                             << Weakness::commonWord;
        // Sentences that belong together only for their owner.
        QTest::newRow("monday's secret sentence") << "월요일 아침의 비밀 문장" << none << true << Weakness::none;
        QTest::newRow("a small scene") << "고양이가 창문 밖 눈을 센다" << none << true << Weakness::none;
        QTest::newRow("mixed scripts") << "바다향기 lantern 일곱개" << none << true << Weakness::none;
    }
    // A slot of its own makes Qt Test pair it with judgeKorean_data(). The plain call to judge()
    // still sees the right values, since QFETCH reads the current row of whichever test function
    // is running.
    void judgeKorean() { judge(); }
    void judge()
    {
        QFETCH(QString, passphrase);
        QFETCH(QStringList, personal);
        QFETCH(bool, strong);
        QFETCH(Weakness, weakness);
        const PassphraseStrength::Verdict verdict = PassphraseStrength::judge(passphrase, personal);
        QVERIFY2(verdict.isStrong() == strong, qPrintable(QStringLiteral("score %1").arg(verdict.score)));
        // Ties isStrong() to the score, so that the verdict and the kMinScore threshold cannot
        // drift apart.
        QCOMPARE(verdict.isStrong(), verdict.score >= PassphraseStrength::kMinScore);
        // Compared as int so that a failure prints both numbers.
        QCOMPARE(int(verdict.weakness), int(weakness));
    }

    // A weak passphrase in another form is still weak: typed with the
    // keyboard left in English, romanised, English in Hangul, with spaces or
    // digits between its repeats, in full-width digits, a name and a birthday.
    // The reason says what was found and in which form, in both languages.
    void disguisedPassphraseIsRefusedWithItsReason_data()
    {
        // There is no column for strength or for personal words: each row must be refused, and
        // judge() is called with the passphrase alone.
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<Weakness>("weakness");
        QTest::addColumn<Reading>("reading");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("korean");
        // The wording is spelled out here instead of being taken from the string tables, so a
        // change to a message there has to be made here as well.
        const QString repeated = QStringLiteral("Too easy to guess: it is mostly one part repeated, such as aaaa, abcabc or abc 12 abc.");
        const QString repeatedKo = QStringLiteral("추측하기 쉬운 암호입니다. aaaa, abcabc, abc 12 abc처럼 같은 부분을 되풀이한 것에 가깝습니다.");
        const QString common = QStringLiteral("Too easy to guess: it is mostly a common word or password. Add a few uncommon words.");
        const QString commonKo
            = QStringLiteral("추측하기 쉬운 암호입니다. 흔한 단어나 자주 쓰이는 비밀번호에 가깝습니다. 흔하지 않은 단어를 몇 개 더하세요.");
        const QString sequence = QStringLiteral("Too easy to guess: it is mostly a sequence, such as 1234 or abcd.");
        const QString sequenceKo = QStringLiteral("추측하기 쉬운 암호입니다. 1234나 abcd 같은 연속된 문자에 가깝습니다.");
        const QString nameDate = QStringLiteral("Too easy to guess: it is mostly a name with a date, such as a birthday.");
        const QString nameDateKo = QStringLiteral("추측하기 쉬운 암호입니다. 이름과 생일 같은 날짜를 붙인 것에 가깝습니다.");
        // The notes on the reading start with a space because reason() is expected to return the
        // weakness text with the note directly behind it. A passphrase judged as typed gets no
        // note.
        const QString keys = QStringLiteral(" Typed with the keyboard set to English, it spells Korean: qlalfqjsgh is 비밀번호.");
        const QString keysKo = QStringLiteral(" 영문 자판 상태로 친 한글로 읽힙니다. qlalfqjsgh는 비밀번호입니다.");
        const QString latin = QStringLiteral(" It is Korean written in Latin letters: saranghae is 사랑해.");
        const QString latinKo = QStringLiteral(" 한국어를 로마자로 적은 것입니다. saranghae는 사랑해입니다.");
        const QString hangul = QStringLiteral(" Written in Hangul, it reads the same in Latin letters: 아이러브유 is iloveyou.");
        const QString hangulKo = QStringLiteral(" 한글로 적어도 로마자로 읽으면 같습니다. 아이러브유는 iloveyou입니다.");
        const QString plain = QStringLiteral(" Full-width and other special forms of letters and digits count as the plain ones.");
        const QString plainKo = QStringLiteral(" 전각 문자처럼 모양만 다른 글자와 숫자도 보통 글자로 봅니다.");

        // The keys spell ql 비, alf 밀, qjs 번, gh 호, and then the same again. The repeat is the
        // reason, and the reading tells the user in which form it was found.
        QTest::newRow("비밀번호 twice on the Latin layout")
            << "qlalfqjsghqlalfqjsgh" << Weakness::repeated << Reading::koreanKeys << repeated + keys << repeatedKo + keysKo;
        QTest::newRow("사랑해 twice on the Latin layout")
            << "tkfkdgotkfkdgo" << Weakness::repeated << Reading::koreanKeys << repeated + keys << repeatedKo + keysKo;
        // The digits are no letter keys and stay as they are, so this reads 안녕하세요123. The greeting
        // decides the reason, not the short run of digits behind it.
        QTest::newRow("안녕하세요123 on the Latin layout")
            << "dkssudgktpdy123" << Weakness::commonWord << Reading::koreanKeys << common + keys << commonKo + keysKo;
        QTest::newRow("비밀번호! on the Latin layout")
            << "qlalfqjsgh!" << Weakness::commonWord << Reading::koreanKeys << common + keys << commonKo + keysKo;
        QTest::newRow("saranghae twice")
            << "saranghaesaranghae" << Weakness::repeated << Reading::latinKorean << repeated + latin << repeatedKo + latinKo;
        // Reads as iloveyouiloveyou. Unlike saranghae twice above, the expected reason is the
        // common word and not the repeat.
        QTest::newRow("I love you in Hangul, twice")
            << "아이러브유아이러브유" << Weakness::commonWord << Reading::hangulLatin << common + hangul << commonKo + hangulKo;
        QTest::newRow("비밀번호, a space, 비밀번호")
            << "비밀번호 비밀번호" << Weakness::repeated << Reading::asTyped << repeated << repeatedKo;
        // The ideographic space becomes a plain one under plainForms(), yet the reading must stay
        // asTyped: a different space alone does not earn the full-width note.
        QTest::newRow("비밀번호, an ideographic space, 비밀번호")
            << "비밀번호\u3000비밀번호" << Weakness::repeated << Reading::asTyped << repeated << repeatedKo;
        QTest::newRow("사랑해, a year, 사랑해")
            << "사랑해2024사랑해" << Weakness::repeated << Reading::asTyped << repeated << repeatedKo;
        // The separators differ, !! and then ~~, so repeats must be found without asking for the
        // same text between them.
        QTest::newRow("사랑해, marks, 사랑해, marks, 사랑해")
            << "사랑해!!사랑해~~사랑해" << Weakness::repeated << Reading::asTyped << repeated << repeatedKo;
        // The Latin digits 12345678 are refused as a common password, while this longer full-width
        // run is expected as a sequence, with the note that plain forms were read.
        QTest::newRow("full-width digits")
            << "１２３４５６７８９０" << Weakness::sequence << Reading::plainForms << sequence + plain << sequenceKo + plainKo;
        QTest::newRow("a name and a birth date")
            << "김철수19900101" << Weakness::nameAndDate << Reading::asTyped << nameDate << nameDateKo;
        QTest::newRow("a birth date and a name")
            << "19900101김철수" << Weakness::nameAndDate << Reading::asTyped << nameDate << nameDateKo;
        // No surname, a space between the parts and dots inside the date: none of these may hide
        // the pattern.
        QTest::newRow("a given name and a dotted date")
            << "민지 1995.05.05" << Weakness::nameAndDate << Reading::asTyped << nameDate << nameDateKo;
        // The surname 남궁 has two syllables, and the date is month and day without a year, so
        // neither a one-syllable surname nor an eight-digit date may be assumed.
        QTest::newRow("a compound surname and a date")
            << "남궁민0505" << Weakness::nameAndDate << Reading::asTyped << nameDate << nameDateKo;
        // rla is 김, cjf is 철 and tn is 수. The date is the same on both layouts and passes through
        // unchanged.
        QTest::newRow("a name and a date on the Latin layout")
            << "rlacjftn19900101" << Weakness::nameAndDate << Reading::koreanKeys << nameDate + keys << nameDateKo + keysKo;
        // The surname is spelled kim here and gim in the Korean table above; both spellings of 김
        // have to be recognised.
        QTest::newRow("a name and a date romanised")
            << "kimcheolsu19900101" << Weakness::nameAndDate << Reading::latinKorean << nameDate + latin << nameDateKo + latinKo;
        // Two steps lie on top of each other: the full-width letters become plain, and those keys
        // then spell 비밀번호 twice. One reading is reported, koreanKeys, so the message has no note
        // on full-width forms.
        QTest::newRow("full-width keys on the Latin layout")
            << "ｑｌａｌｆｑｊｓｇｈｑｌａｌｆｑｊｓｇｈ" << Weakness::repeated << Reading::koreanKeys << repeated + keys
            << repeatedKo + keysKo;
    }
    void disguisedPassphraseIsRefusedWithItsReason()
    {
        QFETCH(QString, passphrase);
        QFETCH(Weakness, weakness);
        QFETCH(Reading, reading);
        QFETCH(QString, english);
        QFETCH(QString, korean);
        const PassphraseStrength::Verdict verdict = PassphraseStrength::judge(passphrase);
        QVERIFY2(!verdict.isStrong(), qPrintable(QStringLiteral("score %1").arg(verdict.score)));
        QCOMPARE(int(verdict.weakness), int(weakness));
        QCOMPARE(int(verdict.reading), int(reading));
        // S::of() picks the language, false for English and true for Korean. The same verdict is
        // put into words twice, so both tables have to cover its weakness and its reading.
        QCOMPARE(PassphraseStrength::reason(verdict, S::of(false)), english);
        QCOMPARE(PassphraseStrength::reason(verdict, S::of(true)), korean);
    }

    // The forms above must not make a strong passphrase weak: random words,
    // a long sentence, random characters, a strong part typed twice, and a
    // strong Korean sentence typed with the keyboard left in English.
    void strongPassphraseStaysStrongInEveryReading_data()
    {
        QTest::addColumn<QString>("passphrase");
        QTest::newRow("four random words in Hangul") << QStringLiteral("호랑이 연필 구름 사다리");
        // The same kind of passphrase without separators: 자전거, 망고, 수요일 and 바늘 run together and
        // must still count as four words.
        QTest::newRow("four random words, no spaces") << QStringLiteral("자전거망고수요일바늘");
        QTest::newRow("long mixed sentence") << QStringLiteral("나는 Tuesday마다 초록색 우산을 들고 7번 버스를 탄다");
        QTest::newRow("16 random characters") << QStringLiteral("Xq7$vR2!mK9@pL4#");
        // Sixteen different letters, all of which are also keys of the Korean layout. Reading them
        // as Hangul must not turn the text into something that looks easy to guess.
        QTest::newRow("16 random lowercase letters") << QStringLiteral("vtqzmbkwhjxrnpcg");
        // The part repeated is the strong text from two rows above. A repeat is weak when its part
        // is weak, so typing a strong part twice must not lower it to a refusal.
        QTest::newRow("a strong part twice") << QStringLiteral("Xq7$vR2!mK9@pL4# Xq7$vR2!mK9@pL4#");
        // Spells 호랑이 연필 구름 사다리, the four words of the first row, so the koreanKeys reading applies
        // and still has to come out strong.
        QTest::newRow("a Korean sentence on the Latin layout") << QStringLiteral("ghfkddl dusvlf rnfma tkekfl");
        QTest::newRow("English words") << QStringLiteral("river quartz lantern 42");
    }
    void strongPassphraseStaysStrongInEveryReading()
    {
        QFETCH(QString, passphrase);
        const PassphraseStrength::Verdict verdict = PassphraseStrength::judge(passphrase);
        QVERIFY2(verdict.isStrong(), qPrintable(QStringLiteral("score %1, weakness %2, reading %3")
                                                    .arg(verdict.score)
                                                    .arg(int(verdict.weakness))
                                                    .arg(int(verdict.reading))));
        // A strong verdict is worded the same whatever its reading: no note on the form may
        // follow.
        QCOMPARE(PassphraseStrength::reason(verdict, S::of(false)), QStringLiteral("Strong enough."));
        QCOMPARE(PassphraseStrength::reason(verdict, S::of(true)), QStringLiteral("충분히 안전한 암호입니다."));
    }

    // The readings themselves: the 2-set layout as its input method composes
    // (a final consonant moves on before a vowel, two finals join and split),
    // romanisation, NFKC that leaves letters typed alone as they are.
    void readings_data()
    {
        // The kind column selects the function under test in readings(), so one table covers five
        // conversions.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        // After q l a the ㅁ first looks like a final, 빔; the vowel l then pulls it over to begin
        // the next syllable, which gives 비미 and, with f, 비밀.
        QTest::newRow("keys: password") << "keys" << "qlalfqjsgh" << "비밀번호";
        QTest::newRow("keys: I love you") << "keys" << "tkfkdgo" << "사랑해";
        QTest::newRow("keys: hello") << "keys" << "dkssudgktpdy" << "안녕하세요";
        // s and w join into the double final ㄵ, giving 앉. The following d is the consonant ㅇ, not
        // a vowel, so the final is not split and 아 starts cleanly.
        QTest::newRow("keys: two finals, then a vowel") << "keys" << "dkswdkdy" << "앉아요";
        QTest::newRow("keys: two finals kept") << "keys" << "rkqtdl" << "값이";
        // h and k are ㅗ and ㅏ, which join into ㅘ, so g h k gives the single syllable 화.
        QTest::newRow("keys: joined vowels") << "keys" << "ghkdlxld" << "화이팅";
        // Shift and q give ㅃ. The first a closes 람; the second cannot join it as a double final,
        // so it stands alone.
        QTest::newRow("keys: shifted doubles") << "keys" << "Qkfkaa" << "빠람ㅁ";
        // A mark ends the syllable being composed: without the ! the keys r and k would give 가.
        QTest::newRow("keys: letters alone, marks between") << "keys" << "r!k 1" << "ㄱ!ㅏ 1";
        QTest::newRow("romanised") << "roman" << "사랑해" << "saranghae";
        QTest::newRow("romanised, others kept") << "roman" << "안녕 123" << "annyeong 123";
        QTest::newRow("plain: full-width") << "plain" << "１２３ＡＢＣ" << "123ABC";
        // Full NFKC would turn these compatibility letters into conjoining ones, which are other
        // code points, and the comparison with letters typed on a keyboard would then fail.
        QTest::newRow("plain: letters alone kept") << "plain" << "ㅂㅈㄷㄱ" << "ㅂㅈㄷㄱ";
        // The half-width letters become the ordinary ㄱ and ㅏ and stop there. Full NFKC would go on
        // to compose them into 가.
        QTest::newRow("plain: half-width letters") << "plain" << "\uFFA1\uFFC2" << "ㄱㅏ";
        QTest::newRow("plain: ideographic space") << "plain" << "가\u3000나" << "가 나";
        QTest::newRow("English in Hangul") << "english" << "아이러브유" << "iloveyou";
        QTest::newRow("Korean in Latin letters") << "latin" << "saranghae" << "사랑해";
    }
    void readings()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, read);
        // A kind that matches none of the names ends up in hangulFromLatin(), so a new kind needs
        // its own branch here.
        if (kind == u"keys")
            QCOMPARE(Hangul::fromKeys(text), read);
        else if (kind == u"roman")
            QCOMPARE(Hangul::romanOf(text), read);
        else if (kind == u"plain")
            QCOMPARE(PassphraseReadings::plainForms(text), read);
        else if (kind == u"english")
            QCOMPARE(PassphraseReadings::englishFromHangul(text), read);
        else
            QCOMPARE(PassphraseReadings::hangulFromLatin(text), read);
    }

    // The user's own address counts against a passphrase only for that user.
    void personalWordsCountOnlyForTheirOwner()
    {
        // The address matches although its case differs and a dot splits the name: MinJi.Kim
        // against minjikim. The year 2026 is what remains for the owner.
        const QString passphrase = QStringLiteral("minjikim2026");
        const PassphraseStrength::Verdict stranger = PassphraseStrength::judge(passphrase);
        const PassphraseStrength::Verdict owner
            = PassphraseStrength::judge(passphrase, {QStringLiteral("MinJi.Kim@corp.example")});
        // The scores are compared instead of the reasons, because a stranger's verdict is left
        // open here; it just has to be strictly better than the owner's.
        QVERIFY2(owner.score < stranger.score, qPrintable(QStringLiteral("%1 vs %2").arg(owner.score).arg(stranger.score)));
        QVERIFY(!owner.isStrong());
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below it
// is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPassphraseStrength)
#include "test_passphrase_strength.moc"

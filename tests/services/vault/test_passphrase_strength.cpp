// The vault passphrase is judged by how hard it is to guess, not by its
// length: what an attacker holding the sealed cloud copy would try first
// must be refused, with the reason the user is told.

#include "services/vault/passphrase_strength.h"

#include <QTest>

using PassphraseStrength::Weakness;

Q_DECLARE_METATYPE(PassphraseStrength::Weakness)

class TestPassphraseStrength : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("digits down") << "98765432" << none << false << Weakness::sequence;
        QTest::newRow("letters in a row") << "abcdefgh" << none << false << Weakness::sequence;
        QTest::newRow("common password") << "password" << none << false << Weakness::commonWord;
        QTest::newRow("common password, l33t") << "P@ssw0rd" << none << false << Weakness::commonWord;
        QTest::newRow("common keyboard row") << "qwertyuiop" << none << false << Weakness::commonWord;
        QTest::newRow("keyboard run") << "hjkl;'" << none << false << Weakness::keyboardRun;
        QTest::newRow("one key held") << "zzzzzzzzzz" << none << false << Weakness::repeated;
        QTest::newRow("a birthday") << "19870412" << none << false << Weakness::date;
        QTest::newRow("own address") << "minji.kim@corp.example" << me << false << Weakness::personal;
        QTest::newRow("app's name") << "zarvozarvo" << none << false << Weakness::personal;
        QTest::newRow("empty") << "" << none << false << Weakness::tooShort;
        // Words that belong together only for their owner.
        QTest::newRow("four words") << "river quartz lantern 42" << none << true << Weakness::none;
        QTest::newRow("three words") << "correct horse battery" << none << true << Weakness::none;
        QTest::newRow("korean sentence") << "월요일 아침의 비밀 문장" << none << true << Weakness::none;
        QTest::newRow("random") << "kq8#Lm2pZ!" << none << true << Weakness::none;
    }

    // Korean is judged per character: zxcvbn alone reads the bytes of a
    // syllable and finds every Hangul passphrase random.
    void judgeKorean_data()
    {
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<QStringList>("personal");
        QTest::addColumn<bool>("strong");
        QTest::addColumn<Weakness>("weakness");
        const QStringList none;
        QTest::newRow("password twice") << "비밀번호비밀번호" << none << false << Weakness::repeated;
        QTest::newRow("I love you twice") << "사랑해요사랑해요" << none << false << Weakness::repeated;
        QTest::newRow("I love you three times") << "사랑해사랑해사랑해" << none << false << Weakness::repeated;
        QTest::newRow("the country twice") << "대한민국대한민국" << none << false << Weakness::repeated;
        QTest::newRow("two greetings") << "안녕하세요반가워요" << none << false << Weakness::commonWord;
        QTest::newRow("the alphabet in order") << "가나다라마바사아" << none << false << Weakness::sequence;
        QTest::newRow("letters in order") << "ㄱㄴㄷㄹㅁㅂㅅㅇ" << none << false << Weakness::sequence;
        // asdfasdf and qwerasdf typed on the Korean layout: passwords people use.
        QTest::newRow("home row, Korean layout, twice") << "ㅁㄴㅇㄹㅁㄴㅇㄹ" << none << false << Weakness::commonWord;
        QTest::newRow("top and home rows, Korean layout") << "ㅂㅈㄷㄱㅁㄴㅇㄹ" << none << false << Weakness::commonWord;
        QTest::newRow("keyboard run, Korean layout") << "ㅎㅗㅓㅏㅣ;'" << none << false << Weakness::keyboardRun;
        QTest::newRow("keyboard run, a syllable formed") << "ㅇㄹ호ㅓㅏㅣ;'" << none << false << Weakness::keyboardRun;
        QTest::newRow("12345678 in words") << "일이삼사오육칠팔" << none << false << Weakness::sequence;
        QTest::newRow("counting in native words") << "하나둘셋넷다섯" << none << false << Weakness::sequence;
        QTest::newRow("own name in Latin, passphrase in Hangul")
            << "김철수19900101" << QStringList{QStringLiteral("Kim Cheolsu"), QStringLiteral("cheolsu.kim@corp.example")}
            << false << Weakness::date;
        QTest::newRow("own name in Hangul, passphrase in Latin")
            << "gimcheolsu1990" << QStringList{QStringLiteral("김철수")} << false << Weakness::personal;
        QTest::newRow("own name and a word") << "김철수사랑해" << QStringList{QStringLiteral("Chulsoo Kim")} << false
                                             << Weakness::commonWord;
        // Sentences that belong together only for their owner.
        QTest::newRow("monday's secret sentence") << "월요일 아침의 비밀 문장" << none << true << Weakness::none;
        QTest::newRow("a small scene") << "고양이가 창문 밖 눈을 센다" << none << true << Weakness::none;
        QTest::newRow("mixed scripts") << "바다향기 lantern 일곱개" << none << true << Weakness::none;
    }
    void judgeKorean() { judge(); }
    void judge()
    {
        QFETCH(QString, passphrase);
        QFETCH(QStringList, personal);
        QFETCH(bool, strong);
        QFETCH(Weakness, weakness);
        const PassphraseStrength::Verdict verdict = PassphraseStrength::judge(passphrase, personal);
        QVERIFY2(verdict.isStrong() == strong, qPrintable(QStringLiteral("score %1").arg(verdict.score)));
        QCOMPARE(verdict.isStrong(), verdict.score >= PassphraseStrength::kMinScore);
        QCOMPARE(int(verdict.weakness), int(weakness));
    }

    // The user's own address counts against a passphrase only for that user.
    void personalWordsCountOnlyForTheirOwner()
    {
        const QString passphrase = QStringLiteral("minjikim2026");
        const PassphraseStrength::Verdict stranger = PassphraseStrength::judge(passphrase);
        const PassphraseStrength::Verdict owner
            = PassphraseStrength::judge(passphrase, {QStringLiteral("MinJi.Kim@corp.example")});
        QVERIFY2(owner.score < stranger.score, qPrintable(QStringLiteral("%1 vs %2").arg(owner.score).arg(stranger.score)));
        QVERIFY(!owner.isStrong());
    }
};

QTEST_GUILESS_MAIN(TestPassphraseStrength)
#include "test_passphrase_strength.moc"

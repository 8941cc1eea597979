#include "utils/voice_mode_intents.h"

#include <QTest>

class TestVoiceModeIntents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endPhrases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ends");
        const auto row = [](const char *text, bool ends) { QTest::newRow(text) << QString::fromUtf8(text) << ends; };
        // Punctuation becomes a blank and is trimmed away.
        row("Bye!", true);
        row("Goodbye.", true);
        // A listed phrase without its apostrophe.
        row("Thats it.", true);
        row("that's all", true);
        // Blanks do not count for the Korean words.
        row("끝 내자", true);
        row("잘 가", true);
        row("안녕", true);
        row("끝", true);
        row("안녕하세요", false);
        // The Korean pattern matches anywhere.
        row("오늘 일정 그만 알려줘", true);
        row("그만 좀 물어봐", true);
        row("수고했어", true);
        // English phrases inside a sentence; single words only alone.
        row("please end the call now", true);
        row("I'm done with the report", true);
        row("weekend plans", false);
        row("stop the music", false);
        row("done with that", false);
        row("STOP", true);
        row("!!!", false);
        row("", false);
        row("   ", false);
    }

    void endPhrases()
    {
        QFETCH(QString, text);
        QFETCH(bool, ends);
        QCOMPARE(isVoiceConversationEndPhrase(text), ends);
    }

    // The Korean pattern's spaces include the ideographic space, which
    // PCRE's \s leaves out; other scripts' letters and digits are kept.
    void unicodeSpacesAndScripts()
    {
        QVERIFY(isVoiceConversationEndPhrase(QString::fromUtf8("대화\u3000종료해")));
        QVERIFY(isVoiceConversationEndPhrase(QString::fromUtf8("끝\u00A0내자")));
        QCOMPARE(VoiceModeIntents::_normalize(QString::fromUtf8("  Ça va?\u3000١٢٣ — 끝!! ")),
                 QString::fromUtf8("Ça va ١٢٣ 끝"));
        QCOMPARE(VoiceModeIntents::_normalize(QStringLiteral("I'm\r\n done")), QStringLiteral("I'm done"));
        // A letter outside the basic plane survives as a whole.
        QCOMPARE(VoiceModeIntents::_normalize(QString::fromUtf8("𝐀bc…")), QString::fromUtf8("𝐀bc"));
    }
};

QTEST_GUILESS_MAIN(TestVoiceModeIntents)
#include "test_voice_mode_intents.moc"

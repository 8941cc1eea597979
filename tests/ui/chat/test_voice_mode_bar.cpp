/*
 * Checks how the voice bar inside AiChatBar follows the voice mode controller. The tests force a
 * session state on the controller, notify the listeners by hand and then read the bar's
 * visibility, state and text; in the other direction they press the bar's end control or the
 * microphone and read the controller. No real voice session is needed, since the only start that
 * is tried ends in an auth error.
 */
#include "workspace_fixture.h"

#include "providers/chat/chat_controller.h"
#include "providers/voice/voice_mode_controller.h"
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/chat/chat_input_row.h"
#include "widgets/chat/voice_mode_bar.h"
#include "widgets/common/tap_box.h"

#include <QDir>
#include <QTest>

class TestVoiceModeBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void states_data()
    {
        // The flags are what the controller is given, state and text what the bar must make of
        // them. The rows with two flags set fix the precedence: listening goes before thinking,
        // and thinking before speaking. The status text replaces the label only while listening;
        // "Processing..." is passed while thinking and must not show.
        QTest::addColumn<bool>("korean");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("thinking");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<QString>("status");
        // The enum travels as an int, which Qt Test can store and print without registering the
        // type.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        using S = VoiceModeBar::State;
        QTest::newRow("listening, no status") << false << true << false << false << "" << int(S::listening) << "Listening...";
        QTest::newRow("listening, answer") << false << true << true << false << "Two meetings" << int(S::listening) << "Two meetings";
        QTest::newRow("thinking") << false << false << true << true << "Processing..." << int(S::thinking) << "AI thinking...";
        QTest::newRow("speaking") << false << false << false << true << "" << int(S::speaking) << "AI speaking...";
        QTest::newRow("idle") << false << false << false << false << "" << int(S::idle) << "Voice mode";
        QTest::newRow("ko listening") << true << true << false << false << "" << int(S::listening) << "듣고 있어요...";
        QTest::newRow("ko thinking") << true << false << true << false << "" << int(S::thinking) << "AI가 생각하는 중...";
        QTest::newRow("ko speaking") << true << false << false << true << "" << int(S::speaking) << "AI가 말하는 중...";
        QTest::newRow("ko idle") << true << false << false << false << "" << int(S::idle) << "음성 대화 모드";
    }

    void states()
    {
        QFETCH(bool, korean);
        QFETCH(bool, listening);
        QFETCH(bool, thinking);
        QFETCH(bool, speaking);
        QFETCH(QString, status);
        QFETCH(int, state);
        QFETCH(QString, text);
        WorkspaceFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        AiChatBar bar(f.p(), false);
        bar.resize(760, 200);
        bar.show();
        VoiceModeBar *vb = bar.voiceModeBar();
        QVERIFY(!vb->isVisible());
        // The first argument marks the session as active, which is what brings the bar up, in the
        // idle rows too.
        f.p().voiceMode().setStateForTests(true, listening, thinking, status);
        f.p().voiceMode().setIsSpeaking(speaking);
        f.p().notifyListeners();
        QVERIFY(vb->isVisible());
        QCOMPARE(int(vb->state()), state);
        QCOMPARE(vb->statusText(), text);

        if (const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR"); !dir.isEmpty()) {
            for (const bool dark : {false, true}) {
                // The provider is only toggled here, so the current theme is compared first.
                if (f.p().isDarkMode() != dark)
                    f.p().toggleDarkMode();
                QCoreApplication::processEvents();
                QDir().mkpath(dir);
                // The data tag becomes a file name: "listening, no status" turns into
                // "voicebar_listening_no_status_dark.png".
                bar.grab().save(QStringLiteral("%1/voicebar_%2_%3.png")
                                    .arg(dir, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(','),
                                         dark ? "dark" : "light"));
            }
        }

        // "End" stops the session and the bar goes.
        vb->endControl()->tap();
        QVERIFY(!f.p().voiceMode().voiceModeActive());
        // vb is still used after the session ended, so the bar has to be hidden and not deleted.
        QVERIFY(!vb->isVisible());
    }

    // The microphone toggles: it stops a session that is on and starts one
    // otherwise (signed out here, so the start ends with the auth message).
    void microphoneToggles()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.show();
        ChatInputRow *row = bar.inputRow();
        // With nothing typed the right button is the microphone and not the send button, so the
        // clicks below reach voice mode.
        QVERIFY(!row->showsSendButton());
        f.p().voiceMode().setStateForTests(true, true, false, QString());
        f.p().notifyListeners();
        QTest::mouseClick(row->rightButton(), Qt::LeftButton);
        QVERIFY(!f.p().voiceMode().voiceModeActive());
        QVERIFY(!bar.voiceModeBar()->isVisible());

        QTest::mouseClick(row->rightButton(), Qt::LeftButton);
        const ChatTabPtr tab = f.p().chat().currentChatTab();
        // The failed start reports later, so the message is waited for. Exactly one is expected:
        // stopping the session before added none to the tab.
        QTRY_COMPARE(tab->messages.size(), qsizetype(1));
        QCOMPARE(tab->messages.first()->text,
                 QStringLiteral("Voice connection error: Google auth expired. Please sign in again."));
        QVERIFY(!f.p().voiceMode().voiceModeActive());
    }
};

QTEST_MAIN(TestVoiceModeBar)
#include "test_voice_mode_bar.moc"

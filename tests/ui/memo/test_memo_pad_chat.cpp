#include "workspace_fixture.h"

#include "providers/chat/chat_controller.h"
#include "recording_notifier.h"
#include "services/calendar/notification_service.h"
#include "widgets/memo/memo_pad.h"

#include <QTest>

// The memo pad's chat commands reach the chat of the state object.
class TestMemoPadChat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The desktop stays untouched: a finished answer is recorded instead.
    void initTestCase() { NotificationService::instance().setNotifier(std::make_shared<RecordingNotifier>()); }

    void investigateOpensTheRequestInTheChat()
    {
        WorkspaceFixture f({QStringLiteral("보고서 제출")});
        MemoPad pad(f.p());
        pad.hooks().investigateText(QStringLiteral("보고서"));
        const ChatTabPtr tab = f.p().chat().currentChatTab();
        QCOMPARE(tab->title, QStringLiteral("보고서"));
        QVERIFY(!tab->messages.isEmpty());
        QCOMPARE(tab->messages.first()->text, QStringLiteral("Investigate \"보고서\" in more detail"));
        QVERIFY(tab->messages.first()->isUser);
        // The road ends on its own (here without a back-end, with an error answer).
        QTRY_VERIFY(!f.p().chat().isChatLoading());
    }

    void centreChatModeIsTheStates()
    {
        WorkspaceFixture f;
        MemoPad pad(f.p());
        QVERIFY(!pad.hooks().centerChatMode());
        pad.hooks().toggleCenterChatMode();
        QVERIFY(f.p().chat().centerChatMode());
        QVERIFY(pad.hooks().centerChatMode());
    }
};

QTEST_MAIN(TestMemoPadChat)
#include "test_memo_pad_chat.moc"

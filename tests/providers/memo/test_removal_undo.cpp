// Removing a page with text or a chat tab with messages can be taken back
// while its notice shows: until the notice goes, the store and the back-end
// keep what was removed; Undo puts it back whole.
#include "backend_fixture.h"

#include "dev_server.h"
#include "models/chat_tab.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "services/chat/chat_tab_store.h"
#include "task_outcome.h"
#include "utils/account_key.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

// Three lines, so a page put back with its line breaks lost or its text cut would not compare
// equal.
const QString kText = QStringLiteral("first line\nsecond line\nthird line");

} // namespace

// Tests that need a notice to stay set its time to 600'000 ms, ten minutes, so it cannot run out
// in the middle of the checks. Those that want it gone restart its timer with 0 and wait until no
// removal is pending, which takes the same path as a notice running out.
class TestRemovalUndo : public QObject
{
    Q_OBJECT

    // The page ids the back-end holds for the account.
    static QStringList serverPageIds(BackendFixture &b)
    {
        // Reads the server's own database instead of asking the client, so it shows what really
        // arrived. The account is looked up in lower case. A failed query or a missing row gives
        // an empty list, which then fails the comparison with the expected ids.
        QSqlQuery q(b.server.server().store().database());
        q.prepare(QStringLiteral("SELECT pages FROM sync_state WHERE account = ?"));
        q.addBindValue(WorkspaceFixture::kEmail.toLower());
        QStringList ids;
        if (!q.exec() || !q.next())
            return ids;
        for (const QJsonValue &v : QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array())
            ids << MemoPage::fromJson(v.toObject()).id;
        return ids;
    }

    static QStringList storedPageIds(BackendFixture &b)
    {
        QStringList ids;
        for (const MemoPage &page : b.f.storedPages())
            ids << page.id;
        return ids;
    }

    // Runs the push to its end before returning, so the server's rows can be read straight after.
    // An error and a missing value both count as a failed push.
    static bool push(BackendFixture &b)
    {
        const Outcome<bool> pushed = QCoro::waitFor(capture(b.p().sync()._pushToCloudImmediate()));
        return !pushed.error && pushed.value.value_or(false);
    }

    // The chat tabs as the store holds them: id and message count.
    static QList<std::pair<QString, int>> storedTabs(BackendFixture &b)
    {
        // Saves first, so that the result does not depend on whether an earlier change has already
        // reached the store.
        b.p().chat().saveNow();
        const std::optional<QString> raw = b.f.prefs().getString(
            AccountKey::forAccount(QString::fromLatin1(PrefKeys::chatTabs), WorkspaceFixture::kEmail));
        QList<std::pair<QString, int>> out;
        for (const ChatTabPtr &tab : ChatTabStore::decode(raw.value_or(QString())).tabs)
            out.append({tab->id, int(tab->messages.size())});
        return out;
    }

private Q_SLOTS:
    void pageRemoval_data()
    {
        QTest::addColumn<bool>("undo");
        QTest::addColumn<int>("removed"); // index of the page removed; the first page is current
        QTest::newRow("current page, undone") << true << 0;
        QTest::newRow("current page, notice goes") << false << 0;
        QTest::newRow("another page, undone") << true << 1;
        QTest::newRow("another page, notice goes") << false << 1;
    }

    void pageRemoval()
    {
        QFETCH(bool, undo);
        QFETCH(int, removed);
        BackendFixture b({kText, QStringLiteral("other page")});
        MemoController &memo = b.p().memo();
        memo.timings().undoPageRemovalMs = 600'000;
        // Both pages have text; the removed one is made the one with kText.
        if (removed == 1) {
            // updateMemo writes to the shown page, so page 2 is shown while it gets kText. Going
            // back to page 1 afterwards makes the removed page one that is not current.
            memo.switchPage(1);
            memo.updateMemo(kText);
            memo.switchPage(0);
            memo.updateMemo(QStringLiteral("first page"));
        }
        // The back-end must hold both pages before the removal; otherwise finding them there later
        // would say nothing about the hold.
        QVERIFY(push(b));
        const QStringList all{QStringLiteral("1"), QStringLiteral("2")};
        QCOMPARE(serverPageIds(b), all);
        // Ids count from 1 and indexes from 0: removed = 1 means the page with id "2".
        const QString id = all.at(removed);

        memo.removePageWithUndo(id, false);
        QVERIFY(memo.pendingPageRemoval());
        QCOMPARE(memo.pages().size(), 1);
        QVERIFY(memo.pages().first().id != id);
        // With two pages, 1 - removed is the index of the other one. Removing page 1 while it is
        // shown moves the view to page 2; removing page 2 leaves page 1 shown.
        QCOMPARE(std::as_const(memo).currentPage()->id, all.at(1 - removed));
        // Not yet taken: the store and the back-end still have it, also
        // after a sync in between.
        QCOMPARE(storedPageIds(b), all);
        QVERIFY(push(b));
        QCOMPARE(serverPageIds(b), all);
        // The sync must not bring the held page back into view, although the back-end still has
        // it.
        QCOMPARE(memo.pages().size(), 1);

        if (undo) {
            QVERIFY(memo.undoPageRemoval());
            QCOMPARE(memo.pages().size(), 2);
            QCOMPARE(memo.pages().at(removed).id, id);
            QCOMPARE(memo.pages().at(removed).text, kText);
            // Page 1 in both rows: as the removed page it is shown again after the undo, and as
            // the other page it never left the view.
            QCOMPARE(std::as_const(memo).currentPage()->id, QStringLiteral("1"));
            QCOMPARE(storedPageIds(b), all);
            QVERIFY(push(b));
            QCOMPARE(serverPageIds(b), all);
        } else {
            // The notice goes by its own timer.
            memo.pageRemovalTimer()->start(0);
            // The removal settles from the event loop, not inside start(0), so this has to wait.
            QTRY_VERIFY(!memo.pendingPageRemoval());
            QCOMPARE(storedPageIds(b), QStringList{all.at(1 - removed)});
            QVERIFY(push(b));
            QCOMPARE(serverPageIds(b), QStringList{all.at(1 - removed)});
        }
        QVERIFY(!memo.pendingPageRemoval());
        // Whichever way the removal was settled, there is nothing left to take back and a further
        // undo reports false.
        QVERIFY(!memo.undoPageRemoval());
    }

    // Nothing to lose: a blank page goes at once, without a notice.
    void blankPageGoesAtOnce()
    {
        // Spaces and a line break alone count as blank.
        BackendFixture b({QStringLiteral("text"), QStringLiteral("  \n ")});
        MemoController &memo = b.p().memo();
        memo.removePageWithUndo(QStringLiteral("2"), false);
        QVERIFY(!memo.pendingPageRemoval());
        QCOMPARE(storedPageIds(b), QStringList{QStringLiteral("1")});
    }

    // A second removal settles the first: only the last can be taken back.
    void secondRemovalSettlesTheFirst()
    {
        BackendFixture b({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        MemoController &memo = b.p().memo();
        memo.timings().undoPageRemovalMs = 600'000;
        memo.removePageWithUndo(QStringLiteral("2"), false);
        memo.removePageWithUndo(QStringLiteral("3"), false);
        QCOMPARE(memo.pendingPageRemoval()->page.id, QStringLiteral("3"));
        // Page 2 left the store when the removal of page 3 began, while page 3 is still there
        // because it is only held.
        QCOMPARE(storedPageIds(b), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
        QVERIFY(memo.undoPageRemoval());
        // The same list as before the undo: page 3 never left the store, and page 2 does not
        // return.
        QCOMPARE(storedPageIds(b), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    }

    // The page comes back with its workspace's chat tabs and messages and
    // its bookmarks, which only go when the removal takes effect.
    void workspaceGoesOnlyWithTheNotice()
    {
        BackendFixture b({QStringLiteral("a"), QStringLiteral("b")});
        MemoController &memo = b.p().memo();
        ChatController &chat = b.p().chat();
        memo.timings().undoPageRemovalMs = 600'000;
        memo.switchPage(1);
        ChatTabPtr tab = chat.addChatTab(QStringLiteral("plans"));
        // Ties the tab to page 2, whose removal is to take it along. The message posted next shows
        // that the tab's content survives the undo, not just the tab.
        tab->workspaceId = QStringLiteral("2");
        chat.postAssistant(tab, QStringLiteral("an answer"));
        memo.switchPage(0);

        // With true as the second argument the page's workspace goes too, but the tab can still be
        // found while the notice shows.
        memo.removePageWithUndo(QStringLiteral("2"), true);
        QVERIFY(chat._chatTabById(tab->id));
        QVERIFY(memo.undoPageRemoval());
        QVERIFY(chat._chatTabById(tab->id));
        QCOMPARE(chat._chatTabById(tab->id)->messages.size(), 1);

        // The same page is removed a second time, now without an undo, so the tab's disappearance
        // comes from the notice going and not from the first removal.
        memo.removePageWithUndo(QStringLiteral("2"), true);
        memo.pageRemovalTimer()->start(0);
        QTRY_VERIFY(!memo.pendingPageRemoval());
        QVERIFY(!chat._chatTabById(tab->id));
    }

    void chatTabRemoval_data()
    {
        QTest::addColumn<bool>("undo");
        QTest::newRow("undone") << true;
        QTest::newRow("notice goes") << false;
    }

    void chatTabRemoval()
    {
        QFETCH(bool, undo);
        BackendFixture b({QStringLiteral("a")});
        ChatController &chat = b.p().chat();
        chat.timings().undoTabRemovalMs = 600'000;
        // This tab has no messages and still appears in the store with a count of 0: being empty
        // does not keep a tab from being saved.
        const ChatTabPtr first = chat.currentChatTab();
        const ChatTabPtr talk = chat.addChatTab(QStringLiteral("talk"));
        for (int i = 0; i < 14; ++i)
            chat.postAssistant(talk, QStringLiteral("message %1").arg(i));
        b.p().notifyListeners();
        QCOMPARE(storedTabs(b), (QList<std::pair<QString, int>>{{first->id, 0}, {talk->id, 14}}));

        chat.removeChatTabId(talk->id);
        QVERIFY(chat.pendingChatTabRemoval());
        QVERIFY(!chat._chatTabById(talk->id));
        QCOMPARE(chat.currentChatTab()->id, first->id);
        b.p().notifyListeners();
        // The held tab can no longer be found by its id, yet the store still lists it, in its
        // place and with all 14 messages.
        QCOMPARE(storedTabs(b), (QList<std::pair<QString, int>>{{first->id, 0}, {talk->id, 14}}));

        if (undo) {
            QVERIFY(chat.undoChatTabRemoval());
            QCOMPARE(chat.chatTabs().size(), 2);
            QCOMPARE(chat.chatTabs().at(1)->messages.size(), 14);
            // Undo also makes the tab current again; while it was held, the first tab was.
            QCOMPARE(chat.currentChatTab()->id, talk->id);
            QCOMPARE(storedTabs(b), (QList<std::pair<QString, int>>{{first->id, 0}, {talk->id, 14}}));
        } else {
            chat.chatTabRemovalTimer()->start(0);
            QTRY_VERIFY(!chat.pendingChatTabRemoval());
            QCOMPARE(storedTabs(b), (QList<std::pair<QString, int>>{{first->id, 0}}));
        }
    }

    // A tab without messages goes at once.
    void emptyChatTabGoesAtOnce()
    {
        BackendFixture b({QStringLiteral("a")});
        ChatController &chat = b.p().chat();
        chat.currentChatTab();
        const ChatTabPtr empty = chat.addChatTab(QStringLiteral("empty"));
        chat.removeChatTabId(empty->id);
        QVERIFY(!chat.pendingChatTabRemoval());
        // The one left is the tab that was there before "empty" was added.
        QCOMPARE(storedTabs(b).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRemovalUndo)
#include "test_removal_undo.moc"

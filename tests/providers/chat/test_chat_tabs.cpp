/*
 * Runs a chat controller, and the account and workspace code around it, inside a throwaway
 * workspace fixture and checks how chat tabs are created, numbered, selected, saved and restored.
 * Each test builds its own fixture and drives the controller directly. Many then send a notify,
 * since that is the point at which the controller compares its state with what it last saved.
 * Results are read back from the tab list, from the change signal, or from the fixture's
 * preference store under a key that belongs to one account. The clock source, the log capture and
 * the notification service are shared by the whole process, so the tests set them up and reset
 * them around their use.
 */
#include "stored_prefs.h"
#include "providers/chat/chat_controller.h"
#include "providers/google/session_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "recording_notifier.h"
#include "services/calendar/notification_service.h"
#include "services/chat/chat_tab_store.h"
#include "utils/clock.h"
#include "workspace_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kChatKey = QStringLiteral("zarvo_chat_tabs");

// The key depends on the account, so the same base key gives separate values for two emails. The
// default is the account the fixture signs in with; accountSwitchKeepsEachAccountsTabs passes a
// second one.
QString chatKey(const QString &email = WorkspaceFixture::kEmail)
{
    return AccountKey::forAccount(kChatKey, email);
}

QStringList titlesOf(const QList<ChatTabPtr> &tabs)
{
    QStringList out;
    for (const ChatTabPtr &tab : tabs)
        out << tab->title;
    return out;
}

// A stored value of `tabs` tabs, tab i holding messages "i-0", "i-1", ...
QString storedTabs(int tabs, int messages, int idx)
{
    QJsonArray list;
    // storedTabs(2, 3, 1) gives tabs with ids "1000" and "1001", titles "Chat 1" and "Chat 2", and
    // three messages each, the first and third from the user. The idx is written unchecked, so a
    // test can store one that no tab has.
    for (int t = 0; t < tabs; ++t) {
        QJsonArray ms;
        for (int m = 0; m < messages; ++m)
            ms.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("%1-%2").arg(t).arg(m)},
                                  {QStringLiteral("isUser"), m % 2 == 0},
                                  {QStringLiteral("ts"), qint64(1'700'000'000'000) + m}});
        list.append(QJsonObject{{QStringLiteral("id"), QString::number(1000 + t)},
                                {QStringLiteral("title"), QStringLiteral("Chat %1").arg(t + 1)},
                                {QStringLiteral("createdAt"), qint64(1'700'000'000'000)},
                                {QStringLiteral("messages"), ms}});
    }
    // Compact output puts no space after a colon. unreadableStoreIsSetAside_data relies on that
    // when it searches for the exact text of a title entry.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("idx"), idx}, {QStringLiteral("tabs"), list}}).toJson(QJsonDocument::Compact));
}

} // namespace

// QtTest runs initTestCase once, then init, the test and cleanup for every test function and every
// data row, then cleanupTestCase. A slot ending in _data fills the table for the test of the same
// name.
class TestChatTabs : public QObject
{
    Q_OBJECT

private:
    // Not reset between tests, so the time keeps rising over the whole run. The first read gives
    // 1'710'000'000'001, because the source increments before it returns.
    qint64 _ms = 1'710'000'000'000;

private Q_SLOTS:
    void init()
    {
        // Tab ids are creation milliseconds: every read of the clock is a new millisecond.
        Clock::setSource([this] { return QDateTime::fromMSecsSinceEpoch(++_ms); });
    }
    // Also drops the fixed clock that tabsMadeInOneMillisecondKeepTheirOwnIds installs, so no
    // source outlives its test.
    void cleanup() { Clock::setSource({}); }
    void initTestCase() { startLogCapture(); }
    void cleanupTestCase() { stopLogCapture(); }

    void defaultTabAndNumbering()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        // Asking for the current tab of an empty list creates one and selects it; asking again
        // returns the same object, so the list stays at one tab.
        const ChatTabPtr first = chat.currentChatTab();
        QCOMPARE(first->title, QStringLiteral("Chat 1"));
        QCOMPARE(first->workspaceId, std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(chat.currentChatTab(), first);
        QCOMPARE(chat.chatTabs().size(), 1);

        chat.addChatTab();
        chat.addChatTab(QStringLiteral("renamed"));
        chat.removeChatTab(0);
        chat.addChatTab();
        // Three tabs were present: the new one is "Chat 4" whatever happened to the others.
        QCOMPARE(titlesOf(chat.chatTabs()), (QStringList{QStringLiteral("Chat 2"), QStringLiteral("renamed"), QStringLiteral("Chat 3")}));
        // The list holds three tabs here, so this one gets number four, goes to the end and
        // becomes the selection at index 3.
        chat.addChatTab();
        QCOMPARE(chat.chatTabs().last()->title, QStringLiteral("Chat 4"));
        QCOMPARE(chat.currentChatTabIndex(), 3);
    }

    // A new tab is named in the user's language; a tab already made keeps
    // its name when the language changes.
    void newTabsAreNamedInTheUsersLanguage()
    {
        WorkspaceFixture f;
        // The language must be set before the first currentChatTab(), because that call makes the
        // tab and fixes its title.
        f.p().setLocale(AppLocale::ko);
        ChatController &chat = f.p().chat();
        QCOMPARE(chat.currentChatTab()->title, QStringLiteral("채팅 1"));
        f.p().setLocale(AppLocale::en);
        // Numbering carries on across languages: one tab is present, so the English title gets
        // number 2.
        chat.addChatTab();
        QCOMPARE(titlesOf(chat.chatTabs()), (QStringList{QStringLiteral("채팅 1"), QStringLiteral("Chat 2")}));
    }

    void tabsMadeInOneMillisecondKeepTheirOwnIds()
    {
        // Set before the fixture is built, so all three tabs see the same millisecond, 1000. An id
        // already taken moves up by one until it is free, which gives 1000, 1001 and 1002; with
        // equal ids, a lookup by id could not tell the tabs apart.
        Clock::setSource([] { return QDateTime::fromMSecsSinceEpoch(1'000); });
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        const ChatTabPtr first = chat.currentChatTab();
        const ChatTabPtr second = chat.addChatTab();
        const ChatTabPtr third = chat.addChatTab();
        QCOMPARE(first->id, QStringLiteral("1000"));
        QCOMPARE(second->id, QStringLiteral("1001"));
        QCOMPARE(third->id, QStringLiteral("1002"));
        QCOMPARE(chat._chatTabById(second->id), second);
    }

    void taskTabs()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        // Twenty characters is the longest title kept whole. With 21, the first 18 stay and two
        // dots follow, so the shortened title is again 20 long, not counting the icon prefix.
        const QString twenty(20, QLatin1Char('a'));
        QCOMPARE(chat.getOrCreateChatTabForTask(twenty, QStringLiteral("t1"))->title, QStringLiteral("🔍 ") + twenty);
        QCOMPARE(chat.getOrCreateChatTabForTask(twenty + QLatin1Char('b'), QStringLiteral("t2"))->title,
                 QStringLiteral("🔍 ") + QString(18, QLatin1Char('a')) + QStringLiteral(".."));
        const int before = int(chat.chatTabs().size());
        QSignalSpy changed(&f.p(), &ZarvoProvider::changed);
        // The task id decides the match, not the title: "t1" already has a tab, so that one is
        // selected again at index 0 and no tab is added. The selection moves from index 1, which
        // accounts for the single change signal.
        const ChatTabPtr again = chat.getOrCreateChatTabForTask(QStringLiteral("other"), QStringLiteral("t1"));
        QCOMPARE(chat.chatTabs().size(), before);
        QCOMPARE(chat.currentChatTabIndex(), 0);
        QCOMPARE(again->linkedTaskId, std::optional<QString>(QStringLiteral("t1")));
        QCOMPARE(changed.size(), 1);
        // Without a task id there is nothing to match on, so two calls with the same title make
        // two tabs.
        chat.getOrCreateChatTabForTask(QStringLiteral("x"), std::nullopt);
        chat.getOrCreateChatTabForTask(QStringLiteral("x"), std::nullopt);
        QCOMPARE(chat.chatTabs().size(), before + 2);
    }

    void removalKeepsTheSelection_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("selectedAfter");
        // Tab 0 goes, so the selected "Chat 3" slides from index 2 to 1. The index has to follow
        // it, or the selection would run past the end.
        QTest::newRow("below the selection") << 3 << 2 << 0 << QStringLiteral("Chat 3");
        // Nothing slides into the place of a removed last tab, so the selection falls back to the
        // one before it.
        QTest::newRow("the selected last") << 3 << 2 << 2 << QStringLiteral("Chat 2");
        // "Chat 3" slides into index 1, so the index stays and the next tab becomes the selection.
        QTest::newRow("the selected middle") << 3 << 1 << 1 << QStringLiteral("Chat 3");
        QTest::newRow("above the selection") << 3 << 0 << 2 << QStringLiteral("Chat 1");
        // The list still holds one tab afterwards, which is why the test expects std::max(1, tabs
        // - 1).
        QTest::newRow("the only tab") << 1 << 0 << 0 << QStringLiteral("Chat 1");
    }

    void removalKeepsTheSelection()
    {
        QFETCH(int, tabs);
        QFETCH(int, selected);
        QFETCH(int, removed);
        QFETCH(QString, selectedAfter);
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        // Makes tab 0, so the loop starts at 1 and ends with exactly `tabs` tabs.
        chat.currentChatTab();
        for (int i = 1; i < tabs; ++i)
            chat.addChatTab();
        // Adding a tab selects it, so the starting selection has to be set after the loop.
        chat.switchChatTab(selected);
        chat.removeChatTab(removed);
        QCOMPARE(chat.chatTabs().size(), std::max(1, tabs - 1));
        QCOMPARE(chat.currentChatTab()->title, selectedAfter);
    }

    void idleCallsDoNotNotify()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        chat.currentChatTab();
        chat.addChatTab();
        // The spy starts after the setup, whose own notifies would otherwise be counted. Two tabs
        // exist now, with index 1 selected.
        QSignalSpy changed(&f.p(), &ZarvoProvider::changed);
        chat.switchChatTab(1);  // already selected
        chat.switchChatTab(2);  // past the end
        chat.switchChatTab(-1);
        chat.removePendingAttachment(-1);
        chat.removePendingAttachment(0);
        QCOMPARE(changed.size(), 0);
        chat.addPendingAttachment(ChatAttachment{QStringLiteral("/tmp/a.txt"), QStringLiteral("a.txt")});
        // One attachment is pending, so index 1 is just past the end: nothing is removed, and the
        // only signal counted is the one from adding.
        chat.removePendingAttachment(1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(chat.pendingAttachments().size(), 1);
    }

    void workspacesScopeTheTabs()
    {
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        ChatController &chat = f.p().chat();
        const ChatTabPtr onFirst = chat.currentChatTab();
        f.p().workspaces().setActiveWorkspace(QStringLiteral("2"));
        // No tab of the second yet: a fresh one of it is selected, so the
        // list beside the chat and the chat show the same project.
        const ChatTabPtr onSecond = chat.currentChatTab();
        QVERIFY(onSecond != onFirst);
        QCOMPARE(onSecond->workspaceId, std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(chat.visibleChatTabs(), QList<ChatTabPtr>{onSecond});

        f.p().workspaces().setActiveWorkspace(QStringLiteral("1"));
        // Going back selects the tab this workspace already had instead of making another.
        QCOMPARE(chat.currentChatTab(), onFirst);

        f.p().workspaces().enterAllProjects();
        const ChatTabPtr everywhere = chat.addChatTab();
        // A tab made while all projects are shown belongs to none of them and carries the marker
        // "__all__". It shows up in that view beside the other two, but not once a single project
        // is active again.
        QCOMPARE(everywhere->workspaceId, std::optional<QString>(QStringLiteral("__all__")));
        QCOMPARE(chat.visibleChatTabs().size(), 3);
        f.p().workspaces().setActiveWorkspace(QStringLiteral("1"));
        QCOMPARE(chat.visibleChatTabs(), QList<ChatTabPtr>{onFirst});

        // Selects a tab of the workspace about to go, so the removal also takes away the selected
        // tab and the index has to be brought back into range.
        chat.switchToChatTabId(onSecond->id);
        f.p().workspaces().removeWorkspace(QStringLiteral("2"));
        // Removing a workspace deletes its tabs only; the "__all__" tab stays.
        QCOMPARE(chat.chatTabs(), (QList<ChatTabPtr>{onFirst, everywhere}));
        QVERIFY(chat.currentChatTabIndex() < chat.chatTabs().size());

        // A new project is the active one at once, and so is its chat.
        const QString made = f.p().workspaces().addWorkspace(QString(), std::nullopt);
        QCOMPARE(f.p().workspaces().activeWorkspaceId(), made);
        const ChatTabPtr onNew = chat.currentChatTab();
        QCOMPARE(onNew->workspaceId, std::optional<QString>(made));
        QCOMPARE(chat.visibleChatTabs(), QList<ChatTabPtr>{onNew});
    }

    // A notify without a chat change starts nothing. A new message, an
    // answer that finished typing and a new tab are written at once (and
    // handed to the disk); only a streaming answer's growing text waits for
    // the delay, with one write for all changes within it.
    void finishedChangesAreSavedAtOnce()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        // A minute is far longer than the test runs, so the timer can't fire by itself. Whatever
        // appears in the store was written directly by a notify.
        chat.timings().saveDelayMs = 60'000;
        QTimer *timer = chat.chatSaveTimer();
        f.p().notifyListeners();
        QVERIFY(!timer->isActive());
        // Decodes the store afresh on each call, so it shows what was written and not the
        // controller's live tabs. A value must already exist under the key, as the optional is
        // dereferenced unchecked.
        const auto stored = [&] { return ChatTabStore::decode(*f.prefs().getString(chatKey())); };

        chat.postToCurrentTab(QStringLiteral("one"));
        f.p().notifyListeners();
        QVERIFY(!timer->isActive());
        QVERIFY(!f.prefs().hasPendingWrite());
        QCOMPARE(stored().tabs[0]->messages.size(), 1);

        const ChatMessagePtr answer = chat.postToCurrentTab(QStringLiteral("Hel"));
        // Marks the answer as still growing. The message itself is new, so the next notify still
        // writes it at once, with the text "Hel".
        chat.setMessageStreaming(answer, true);
        f.p().notifyListeners();
        QCOMPARE(stored().tabs[0]->messages.size(), 2);

        chat.setMessageText(answer, QStringLiteral("Hello, wor"));
        f.p().notifyListeners();
        QVERIFY(timer->isActive());
        // Waits until more than 100 ms of the 60'000 have passed. A restart would put the
        // remaining time back near 60'000, and the same check after the second change would then
        // fail.
        QTRY_VERIFY(timer->remainingTime() < 59'900);
        chat.setMessageText(answer, QStringLiteral("Hello, world"));
        f.p().notifyListeners();
        QVERIFY(timer->remainingTime() < 59'900); // not restarted by the later change
        // The store still has the old text, since both changes are waiting for the timer.
        QCOMPARE(stored().tabs[0]->messages[1]->text, QStringLiteral("Hel"));

        // The end of streaming makes the change a finished one: the notify writes the full text
        // and stops the timer, so no second write follows.
        chat.setMessageStreaming(answer, false);
        f.p().notifyListeners();
        QVERIFY(!timer->isActive());
        QCOMPARE(stored().tabs[0]->messages[1]->text, QStringLiteral("Hello, world"));

        chat.addChatTab();
        f.p().notifyListeners();
        QCOMPARE(stored().tabs.size(), 2);
        QCOMPARE(stored().index, 1);
        f.p().notifyListeners();
        QVERIFY(!timer->isActive());
        // The signature kept from the last save equals one computed from the present state, which
        // is how a notify can tell that there is nothing to save.
        QCOMPARE(chat.savedChatSig(), chat._computeChatSig());
    }

    // An answer that finishes after a later message arrived changes neither
    // the count nor the last message; it is saved whole, at once, all the same.
    void anEarlierMessageChangeIsSaved()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        const ChatMessagePtr answer = chat.postToCurrentTab(QStringLiteral("Hel"));
        chat.setMessageStreaming(answer, true);
        chat.postToCurrentTab(QStringLiteral("[step:analyzing] later"));
        // Sets the saved baseline with both messages and the text "Hel". What changes after it
        // concerns message 0 only, so a check of the count or the last message would miss it.
        chat._saveChatTabs();
        chat.setMessageText(answer, QStringLiteral("Hello, world"));
        chat.setMessageStreaming(answer, false);
        f.p().notifyListeners();
        // It finished typing: written at once.
        QVERIFY(!chat.chatSaveTimer()->isActive());
        const auto stored = ChatTabStore::decode(*f.prefs().getString(chatKey()));
        QCOMPARE(stored.tabs[0]->messages[0]->text, QStringLiteral("Hello, world"));
    }

    void reloadLimitsAndIndex_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("idx");
        QTest::addColumn<int>("loadedMessages");
        QTest::addColumn<int>("loadedIndex");
        // Loading doesn't cut the list: all 350 messages come in. The limit of 300 shows only
        // after a save and a second load.
        QTest::newRow("350 messages") << 1 << 350 << 0 << 350 << 0;
        // An index past the end is clamped to the last tab, 2 of 0 to 2; the negative one in the
        // next row becomes 0.
        QTest::newRow("idx 7 of 3") << 3 << 2 << 7 << 2 << 2;
        QTest::newRow("idx -1") << 2 << 2 << -1 << 2 << 0;
    }

    // The account's tabs load at sign-in; a tab saved with 350 messages comes back with 300.
    void reloadLimitsAndIndex()
    {
        QFETCH(int, tabs);
        QFETCH(int, messages);
        QFETCH(int, idx);
        QFETCH(int, loadedMessages);
        QFETCH(int, loadedIndex);
        // The callback fills the store before the controller loads from it, so the tabs are there
        // as soon as the fixture is built.
        WorkspaceFixture f({QString()}, [&](PreferenceStore &store) { store.setString(chatKey(), storedTabs(tabs, messages, idx)); });
        ChatController &chat = f.p().chat();
        QCOMPARE(chat.chatTabs().size(), tabs);
        QCOMPARE(chat.chatTabs()[0]->messages.size(), loadedMessages);
        QCOMPARE(chat.currentChatTabIndex(), loadedIndex);
        // A load alone never writes.
        f.p().notifyListeners();
        QVERIFY(!chat.chatSaveTimer()->isActive());

        chat.saveNow();
        chat.postToCurrentTab(QStringLiteral("more"));
        chat.saveNow();
        // A second fixture starts from the text the first one saved, which makes this a full round
        // trip through the store.
        WorkspaceFixture again({QString()}, [&](PreferenceStore &store) {
            store.setString(chatKey(), *f.prefs().getString(chatKey()));
        });
        // The extra message goes to the selected tab, so tab 0 grows only if the loaded index is
        // 0. The rows give min(300, 351) = 300, then 2, as tab 2 got the message, then 3.
        QCOMPARE(again.p().chat().chatTabs()[0]->messages.size(), std::min(300, loadedMessages + (loadedIndex == 0 ? 1 : 0)));
    }

    // One unreadable value costs itself only, and the raw text is kept
    // aside before the next save writes over it.
    void unreadableStoreIsSetAside_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("tabsAfter");
        QTest::addColumn<QString>("log");
        QString badTitle = storedTabs(2, 3, 1);
        // Valid JSON with one value of the wrong type: only that title is lost. The next two rows
        // can't be read as an object at all, so no tab is restored from them.
        badTitle.replace(QStringLiteral("\"title\":\"Chat 2\""), QStringLiteral("\"title\":7"));
        QTest::newRow("a number as title") << badTitle << 2 << QStringLiteral("[Chat] Restore skipped 1 unreadable value(s)");
        QTest::newRow("malformed") << QStringLiteral("{\"idx\":0,\"tabs\":[{") << 0 << QStringLiteral("[Chat] Restore failed: ");
        QTest::newRow("not an object") << QStringLiteral("[1,2]") << 0 << QStringLiteral("[Chat] Restore failed: ");
    }

    void unreadableStoreIsSetAside()
    {
        QFETCH(QString, stored);
        QFETCH(int, tabsAfter);
        QFETCH(QString, log);
        // The capture runs for the whole test case, so lines from earlier tests or rows could
        // otherwise satisfy the check below.
        capturedLog().clear();
        WorkspaceFixture f({QString()}, [&](PreferenceStore &store) { store.setString(chatKey(), stored); });
        ChatController &chat = f.p().chat();
        // chatTabs() only reads the list. currentChatTab() would create a tab and hide that
        // nothing was restored.
        QCOMPARE(chat.chatTabs().size(), tabsAfter);
        QVERIFY(!capturedLog().filter(log).isEmpty());
        if (tabsAfter > 0) {
            // The unreadable title is replaced by a plain "Chat" without a number, and the tab
            // keeps its three messages.
            QCOMPARE(chat.chatTabs()[1]->title, QStringLiteral("Chat"));
            QCOMPARE(chat.chatTabs()[1]->messages.size(), 3);
        }
        // A real change followed by a save overwrites the main key, so from here on the raw text
        // can only be found in the copy set aside.
        chat.postToCurrentTab(QStringLiteral("new"));
        chat.saveNow();
        // The raw value lies beside the store under the key with a ".corrupt" suffix.
        const QJsonObject all = storedOnDisk(f.prefs());
        QStringList aside;
        for (const QString &key : all.keys()) {
            // Matches by prefix, so whatever follows ".corrupt" in the key is accepted. Exactly
            // one copy may exist, and it must equal the stored text character for character.
            if (key.startsWith(chatKey() + QStringLiteral(".corrupt")))
                aside << key;
        }
        QCOMPARE(aside.size(), 1);
        QCOMPARE(all.value(aside[0]).toString(), stored);
    }

    void accountSwitchKeepsEachAccountsTabs()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        chat.timings().saveDelayMs = 60'000;
        chat.postToCurrentTab(QStringLiteral("kim's"));
        f.p().notifyListeners();
        // Pending changes are written under the leaving account's key first.
        f.p().session()._clearAllUserData();
        QVERIFY(chat.chatTabs().isEmpty());
        QVERIFY(f.prefs().getString(chatKey())->contains(QStringLiteral("kim's")));
        // The list is empty after the clearing. Saving that state would overwrite the tabs just
        // stored for the account that is leaving.
        f.p().notifyListeners();
        QVERIFY(!chat.chatSaveTimer()->isActive()); // the empty state is never saved

        f.p().setUserEmail(QStringLiteral("lee@example.com"));
        // The email has to be set first, because the load looks up the key of the current account.
        // Nothing is stored for this one, so it starts with a fresh "Chat 1".
        f.p()._loadUserData();
        QCOMPARE(chat.currentChatTab()->title, QStringLiteral("Chat 1"));
        QVERIFY(chat.currentChatTab()->messages.isEmpty());
        // Writes under the second account's key; the first account's value must still hold its own
        // message.
        chat.saveNow();
        QVERIFY(f.prefs().getString(chatKey())->contains(QStringLiteral("kim's")));
        QVERIFY(f.prefs().contains(chatKey(QStringLiteral("lee@example.com"))));
    }

    // Pausing and teardown write what the timer has not written yet.
    void pauseAndDisposeSaveAtOnce()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        chat.timings().saveDelayMs = 60'000;
        chat.postToCurrentTab(QStringLiteral("before pause"));
        f.p().notifyListeners();
        // Pausing leaves no save waiting on the timer: it is stopped, and the message is in the
        // store.
        f.p().onAppPaused();
        QVERIFY(!chat.chatSaveTimer()->isActive());
        QVERIFY(f.prefs().getString(chatKey())->contains(QStringLiteral("before pause")));

        chat.postToCurrentTab(QStringLiteral("before quit"));
        f.p().notifyListeners();
        // The fixture owns the preference store apart from the provider, so it can still be read
        // after the teardown.
        f.p().dispose();
        QVERIFY(f.prefs().getString(chatKey())->contains(QStringLiteral("before quit")));
    }

    void settingsPersist()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        chat.toggleCenterChatMode();
        QVERIFY(chat.centerChatMode());
        QCOMPARE(f.prefs().getBool(QStringLiteral("zarvo_center_chat_mode")), std::optional<bool>(true));
        // Ends on false after going through true, so the stored value has to be the last one set,
        // not the first or a default.
        chat.setDesktopAlarmEnabled(false);
        chat.setDesktopAlarmEnabled(true);
        chat.setDesktopAlarmEnabled(false);
        // Reads the settings back from the preferences; both must come out as they were last set.
        f.p()._loadLeftSidebarState();
        QVERIFY(chat.centerChatMode());
        QVERIFY(!chat.desktopAlarmEnabled());
    }

    void desktopAlarm()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        // The service gets a shared pointer and the test keeps its own, so it can read what was
        // shown.
        auto desktop = std::make_shared<RecordingNotifier>();
        NotificationService::instance().setNotifier(desktop);
        chat.setDesktopAlarmEnabled(false);
        chat._maybeFireDesktopAlarm(QStringLiteral("회의 10분 전"));
        QVERIFY(desktop->shown.isEmpty());
        chat.setDesktopAlarmEnabled(true);
        // An empty text fires nothing even with the alarm on, while the two spaces further down
        // count as text and do fire.
        chat._maybeFireDesktopAlarm(QString());
        QVERIFY(desktop->shown.isEmpty());
        f.p().setLocale(AppLocale::ko);
        const QString longText(150, QLatin1Char('x'));
        // The 150 characters must arrive uncut. The title is taken from the language in force when
        // the alarm fires, hence one Korean and one English title.
        chat._maybeFireDesktopAlarm(longText);
        f.p().setLocale(AppLocale::en);
        chat._maybeFireDesktopAlarm(QStringLiteral("  "));
        QCOMPARE(desktop->shown.size(), 2);
        QCOMPARE(desktop->shown[0].title, QStringLiteral("Zarvo 알람"));
        QCOMPARE(desktop->shown[0].body, longText);
        QCOMPARE(desktop->shown[0].appId, QStringLiteral("Zarvo"));
        QCOMPARE(desktop->shown[1].title, QStringLiteral("Zarvo Alarm"));
        // The service is a single instance for the process, so the recorder is taken out again
        // before the next test.
        NotificationService::instance().setNotifier(nullptr);
    }
};

// Needs no display, as it sets up a core application only, which is enough for the timers used
// here. The generated moc code is included below because the Q_OBJECT class is declared in a
// source file, not a header.
QTEST_GUILESS_MAIN(TestChatTabs)
#include "test_chat_tabs.moc"

/*
 * Drives the sidebar's history, bookmark and recipe lists, the add dialog and the whole sidebar
 * against the provider of a WorkspaceFixture. A test changes a controller or taps a row, then
 * compares what the controller holds with what the widgets show. Controller state is compared at
 * once; row changes and closed dialogs that may arrive with a later turn of the event loop are
 * polled with the QTRY macros. The URL launcher, AppTheme::isDark and the application style sheet
 * are process-wide, so cleanup() resets them between tests.
 */
#include "paint_count.h"
#include "workspace_fixture.h"

#include "utils/url_launcher.h"
#include "providers/chat/chat_controller.h"
#include "providers/home/home_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "theme/app_theme.h"
#include "utils/url_utils.h"
#include "widgets/chat/bookmark_dialog.h"
#include "widgets/chat/bookmark_list.h"
#include "widgets/chat/chat_history_list.h"
#include "widgets/chat/recipe_list.h"
#include "widgets/common/transient_notice.h"
#include "widgets/common/zarvo_style.h"
#include "widgets/home/left_sidebar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {
// Stands in for the real launcher so that no browser opens. Both ways of launching append to the
// same list, so a test can compare the addresses and their order without caring which way was
// taken.
class RecordingLauncher final : public UrlLauncher
{
public:
    QStringList opened;
    QCoro::Task<LaunchOutcome> launchExternal(QUrl url) override
    {
        // Nothing is awaited before this line, and a QCoro task starts running when called, so the
        // address is recorded by the time the call returns.
        opened << url.toString();
        co_return LaunchOutcome::answer(true);
    }
    QCoro::Task<LaunchOutcome> launchDefault(QUrl url) override
    {
        opened << url.toString();
        co_return LaunchOutcome::answer(true);
    }
};

// Posts n assistant messages, "m0" to "m(n-1)". The tests use only their number, which the history
// row shows in its second line.
void addMessages(ZarvoProvider &p, const ChatTabPtr &tab, int n)
{
    for (int i = 0; i < n; ++i)
        p.chat().postAssistant(tab, QStringLiteral("m%1").arg(i));
}

// Screens of the sidebar for a look, when ZARVO_SHOT_DIR names a folder.
void shoot(QWidget &w, const QString &name)
{
    // Installed again on each shot because a test may have changed AppTheme::isDark since the last
    // one. cleanup() clears the application style sheet afterwards.
    ZarvoStyle::install(AppTheme::isDark);
    QCoreApplication::processEvents();
    const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR");
    // The grab is made even with no folder named, so an ordinary run still paints the widget once
    // and checks the result.
    const QPixmap shot = w.grab();
    // A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test
    // goes on.
    QVERIFY(!shot.isNull());
    if (!dir.isEmpty())
        shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
// True when the text holds at least one precomposed Hangul syllable, U+AC00 to U+D7A3. "새"
// (U+C0C8) counts; Latin letters, digits and single jamo do not, and an empty string gives false.
bool hasHangul(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
            return true;
    return false;
}
} // namespace

// The sidebar's chat history and bookmark lists.
class TestSidebarLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, also after a failed one.
    // Without it the dark theme set by one test would colour the next, and a recording launcher
    // would stay installed after its test.
    void cleanup()
    {
        setUrlLauncher(nullptr);
        AppTheme::isDark = false;
        qApp->setStyleSheet(QString());
    }

    // One tab in all: no close mark; its line reads "새 채팅" until it has
    // messages, then "메시지 12개"; a second tab gives every row a close
    // mark; taps switch, close and add.
    void chatHistoryRows()
    {
        WorkspaceFixture f;
        f.p().setLocale(AppLocale::ko);
        ChatController &chat = f.p().chat();
        const ChatTabPtr first = chat.currentChatTab();
        first->id = QStringLiteral("first"); // tabs made in one millisecond share an id
        // The accent is passed as a function and not as a colour, so the list can ask for it again
        // on a later refresh.
        ChatHistoryList list(f.p(), [] { return AppTheme::accentBlue; });
        list.resize(260, 400);
        list.show();
        QCOMPARE(list.rows().size(), 1);
        QCOMPARE(list.rows()[0]->content().subtitle, QStringLiteral("새 채팅"));
        QVERIFY(!list.rows()[0]->content().closable);
        // isHidden() reads the button's own flag, so the check does not depend on whether the
        // parents are on screen.
        QVERIFY(list.rows()[0]->closeButton()->isHidden());
        QVERIFY(list.rows()[0]->content().selected);

        // Twelve messages turn the subtitle of the first row from the "new chat" text into the
        // count checked below.
        addMessages(f.p(), first, 12);
        list.addButton()->tap();
        QCOMPARE(chat.chatTabs().size(), 2);
        // The controller has its second tab at once; the rows may follow later, so they are
        // polled. The macro evaluates list.rows() anew on each try, which matters when rows are
        // replaced.
        QTRY_COMPARE(list.rows().size(), 2);
        QCOMPARE(list.rows()[0]->content().subtitle, QStringLiteral("메시지 12개"));
        QVERIFY(list.rows()[0]->content().closable && list.rows()[1]->content().closable);
        QVERIFY(list.rows()[1]->content().selected); // the new tab, oldest first
        QVERIFY(!list.rows()[0]->content().selected);
        shoot(list, QStringLiteral("history-rows"));

        list.rows()[0]->tap();
        QTRY_VERIFY(list.rows()[0]->content().selected);
        QCOMPARE(chat.currentChatTab(), first);
        // Closes the tab that is not selected, since the tap above went back to the first. One tab
        // is left, so its row must lose the close mark again.
        list.rows()[1]->closeButton()->tap();
        QCOMPARE(chat.chatTabs().size(), 1);
        QTRY_COMPARE(list.rows().size(), 1);
        QVERIFY(!list.rows()[0]->content().closable);
    }

    // Every notification refreshes the list: one that changes nothing it
    // shows repaints none of it; a row's new line repaints that row, a new
    // accent or theme the whole list.
    void rowsRepaintOnlyForWhatTheyShow()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        const ChatTabPtr tab = chat.currentChatTab();
        // Captured by reference below: assigning a new colour changes what the list reads at its
        // next refresh, with no setter involved.
        QColor accent = AppTheme::accentBlue;
        ChatHistoryList list(f.p(), [&accent] { return accent; });
        list.resize(260, 400);
        list.show();
        // A window that is not exposed gets no paint events, and every count below would be zero
        // for the wrong reason.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        PaintCount count;
        // value(0) gives a null pointer for an empty list, where an index would assert, so the
        // check after it can fail cleanly.
        SidebarListRow *row = list.rows().value(0);
        QVERIFY(row);
        count.watch(row);
        count.watch(list.addButton());
        const auto notify = [&] { f.p().notifyListeners(); };
        // A first notification is let through and its paints are thrown away, so that what is left
        // over from showing the window does not count against the next one.
        PaintCount::after(notify);
        count.painted.clear();

        PaintCount::after(notify);
        // Nothing changed between the two notifications, so neither the row nor the add button may
        // have been painted.
        QCOMPARE(count.painted.size(), 0);

        // Going from no messages to three changes the subtitle of this row only. The add button
        // shows nothing that depends on it and must stay unpainted.
        addMessages(f.p(), tab, 3);
        PaintCount::after(notify);
        QVERIFY(count.of(row) > 0);
        QCOMPARE(count.of(list.addButton()), 0);

        count.painted.clear();
        accent = QColor(0xE1, 0x1D, 0x48);
        PaintCount::after(notify);
        QVERIFY(count.of(row) > 0);
        QVERIFY(count.of(list.addButton()) > 0);

        count.painted.clear();
        // Setting the flag tells nobody; the notification that follows is what makes the list look
        // at the theme again.
        AppTheme::isDark = true;
        PaintCount::after(notify);
        QVERIFY(count.of(row) > 0);
        QVERIFY(count.of(list.addButton()) > 0);
    }

    // Every tab bound to another workspace: the list is empty, the panel's
    // own tab is still there.
    void otherWorkspacesTabsAreNotListed()
    {
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        f.p().setLocale(AppLocale::ko);
        ChatController &chat = f.p().chat();
        // Both the tab the controller starts with and the added one are moved away, which leaves
        // visibleChatTabs() empty while the controller still holds tabs.
        chat.currentChatTab()->workspaceId = QStringLiteral("2");
        chat.addChatTab()->workspaceId = QStringLiteral("2");
        ChatHistoryList list(f.p(), [] { return AppTheme::accentBlue; });
        list.resize(260, 400);
        list.show();
        QVERIFY(chat.visibleChatTabs().isEmpty());
        QVERIFY(list.rows().isEmpty());
        QVERIFY(list.showsEmptyText());
        QCOMPARE(list.emptyText(), QStringLiteral("채팅 기록이 없습니다"));
        QVERIFY(chat.currentChatTab());
    }

    void bookmarkRowsOpenAndClose()
    {
        WorkspaceFixture f;
        f.p().setLocale(AppLocale::ko);
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        ChatController &chat = f.p().chat();
        chat.setBookmarks({Bookmark(QStringLiteral("a"), QStringLiteral("Docs"), QStringLiteral("https://docs.io/x")),
                           Bookmark(QStringLiteral("b"), QStringLiteral("Odd"), QStringLiteral("javascript:alert(1)")),
                           Bookmark(QStringLiteral("c"), QStringLiteral("Plain"), QStringLiteral("http://plain.io")),
                           Bookmark(QStringLiteral("d"), QStringLiteral("Near"), QStringLiteral("httpx://near.io"))});
        // Declared before the list on purpose. The list is destroyed first and takes itself out of
        // its parent, so the window does not delete a child that lives on the stack.
        QWidget window;
        window.resize(400, 500);
        BookmarkList list(f.p(), [] { return AppTheme::accentBlue; }, &window);
        list.resize(260, 500);
        window.show();
        QCOMPARE(list.rows().size(), 4);
        QCOMPARE(list.rows()[0]->content().subtitle, QStringLiteral("docs.io/x"));
        QCOMPARE(list.rows()[2]->content().subtitle, QStringLiteral("plain.io"));
        QCOMPARE(list.rows()[0]->content().icon, GlyphIcon::Kind::globe);

        list.rows()[0]->tap();
        list.rows()[2]->tap();
        QCOMPARE(launcher->opened, (QStringList{"https://docs.io/x", "http://plain.io"}));
        // Anything but a web address is refused with the notice.
        for (int row : {1, 3}) {
            // Copied before the tap, so the expected text does not depend on what the tap does to
            // the bookmarks.
            const QString url = chat.bookmarks()[row].url;
            list.rows()[row]->tap();
            const QList<TransientNotice *> notices = window.findChildren<TransientNotice *>();
            QVERIFY(!notices.isEmpty());
            // Also holds on the second pass: the notice for row 3 takes the place of the one for
            // row 1 and does not stack on it.
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.last()->text(), QStringLiteral("열 수 없는 주소: ") + url);
            QVERIFY(notices.last()->problem());
        }
        // Still the two web addresses from before: the refused ones never reached the launcher.
        QCOMPARE(launcher->opened.size(), 2);

        // Row 1 is bookmark "b", so the ids left to remove below are "a", "c" and "d".
        list.rows()[1]->closeButton()->tap();
        QCOMPARE(chat.bookmarks().size(), 3);
        QTRY_COMPARE(list.rows().size(), 3);
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")})
            chat.removeBookmark(id);
        QTRY_VERIFY(list.showsEmptyText());
        QCOMPARE(list.emptyText(), QStringLiteral("북마크가 없습니다"));
    }

    // The add dialog: the first field (the name) has the focus, Enter there
    // moves to the address and Enter in the address adds; "추가" with a
    // blank address adds nothing but closes; "취소" only closes.
    void addDialog()
    {
        WorkspaceFixture f;
        f.p().setLocale(AppLocale::ko);
        ChatController &chat = f.p().chat();
        QWidget window;
        window.resize(500, 500);
        BookmarkList list(f.p(), [] { return AppTheme::accentBlue; }, &window);
        window.show();
        // Keyboard focus is checked below, and a window has to be on screen before it can take it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        list.addButton()->tap();
        auto *dialog = window.findChild<BookmarkDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("북마크 추가"));
        QTRY_VERIFY(dialog->nameField()->hasFocus());
        // Focus lands once, after the frame: it must not move on by itself.
        QCoreApplication::processEvents();
        QVERIFY(dialog->nameField()->hasFocus());
        shoot(*dialog, QStringLiteral("bookmark-dialog"));
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Ex"));
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        // Return in the name field must neither close the dialog nor add a bookmark, even though
        // the dialog has an add button.
        QVERIFY(window.findChild<BookmarkDialog *>());
        QVERIFY(chat.bookmarks().isEmpty());
        QTRY_VERIFY(dialog->addressField()->hasFocus());
        QTest::keyClicks(dialog->addressField(), QStringLiteral("example.com"));
        QTest::keyClick(dialog->addressField(), Qt::Key_Return);
        QCOMPARE(chat.bookmarks().size(), 1);
        QCOMPARE(chat.bookmarks()[0].label, QStringLiteral("Ex"));
        QCOMPARE(chat.bookmarks()[0].url, QStringLiteral("https://example.com"));
        // The closed dialog may be deleted only in a later turn of the event loop. Waiting until
        // it is gone keeps the next findChild() from returning the old one.
        QTRY_VERIFY(!window.findChild<BookmarkDialog *>());

        list.addButton()->tap();
        dialog = window.findChild<BookmarkDialog *>();
        QVERIFY(dialog);
        dialog->nameField()->setText(QStringLiteral("Name"));
        // Spaces only count as blank, so a name alone does not make a bookmark: the count stays at
        // one.
        dialog->addressField()->setText(QStringLiteral("   "));
        dialog->addButton()->click();
        QCOMPARE(chat.bookmarks().size(), 1);
        QTRY_VERIFY(!window.findChild<BookmarkDialog *>());

        // No web address: refused with the reason, the dialog and the
        // typed text stay for a correction; typing takes the reason away.
        list.addButton()->tap();
        dialog = window.findChild<BookmarkDialog *>();
        dialog->addressField()->setText(QStringLiteral("not a url"));
        dialog->addButton()->click();
        QCOMPARE(chat.bookmarks().size(), 1);
        QVERIFY(window.findChild<BookmarkDialog *>());
        QVERIFY(dialog->errorLabel()->isVisible());
        QVERIFY2(dialog->errorLabel()->text().contains(QStringLiteral("웹 주소")), qPrintable(dialog->errorLabel()->text()));
        QCOMPARE(dialog->addressField()->text(), QStringLiteral("not a url"));
        // Real key events edit the field as a user would: End puts the cursor last and Backspace
        // removes the "l", leaving "not a ur". That edit alone must hide the reason, though the
        // text is still no address.
        QTest::keyClick(dialog->addressField(), Qt::Key_End);
        QTest::keyClick(dialog->addressField(), Qt::Key_Backspace);
        QVERIFY(!dialog->errorLabel()->isVisible());
        dialog->addressField()->setText(QStringLiteral("naver.com"));
        dialog->addButton()->click();
        QCOMPARE(chat.bookmarks().size(), 2);
        QCOMPARE(chat.bookmarks().last().url, QStringLiteral("https://naver.com"));
        QTRY_VERIFY(!window.findChild<BookmarkDialog *>());

        list.addButton()->tap();
        dialog = window.findChild<BookmarkDialog *>();
        // A valid address, so the unchanged count can only come from cancelling and not from a
        // refusal.
        dialog->addressField()->setText(QStringLiteral("kept.io"));
        dialog->cancelButton()->click();
        QCOMPARE(chat.bookmarks().size(), 2);
        QTRY_VERIFY(!window.findChild<BookmarkDialog *>());
    }

    // The lists and the add dialog in the chosen language, following a
    // switch while they are up: no Hangul in English, the Korean as before.
    void listsSpeakTheChosenLanguage_data()
    {
        QTest::addColumn<bool>("korean");
        // Texts that must turn up somewhere among those collected. The Korean row also names the
        // recipe list's hint, which the English row leaves to the check for leftover Hangul.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("english") << false
                                 << QStringList{"New Chat", "No bookmarks", "Record New Macro", "No saved macros", "3 messages",
                                                "Add Bookmark", "Name (optional)", "Address", "Cancel", "Add"};
        QTest::newRow("korean") << true
                                << QStringList{"새 채팅", "북마크가 없습니다", "새 매크로 녹화", "저장된 매크로가 없습니다",
                                               "메시지 3개", "북마크 추가", "이름 (선택)", "주소", "취소", "추가",
                                               "한 번 시연하면 AI가 학습해 다음부터 자동 실행합니다."};
    }
    void listsSpeakTheChosenLanguage()
    {
        QFETCH(bool, korean);
        QFETCH(QStringList, expected);
        WorkspaceFixture f;
        // Built in the other language first: the texts follow the switch.
        f.p().setLocale(korean ? AppLocale::en : AppLocale::ko);
        ChatController &chat = f.p().chat();
        // Emptied so that the bookmark list shows its empty text, one of the expected strings.
        chat.setBookmarks({});
        addMessages(f.p(), chat.currentChatTab(), 3);
        chat.currentChatTab()->id = QStringLiteral("first");
        chat.addChatTab(QStringLiteral("Plans"));
        QWidget window;
        window.resize(500, 500);
        ChatHistoryList history(f.p(), [] { return AppTheme::accentBlue; }, &window);
        BookmarkList bookmarks(f.p(), [] { return AppTheme::accentBlue; }, &window);
        RecipeList recipes(f.p(), [] { return AppTheme::accentBlue; }, &window);
        window.show();
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        f.p().notifyListeners();
        // Polls one text until the switch has arrived; the others are then read once.
        QTRY_COMPARE(history.buttonText(), QString(korean ? "새 채팅" : "New Chat"));

        QStringList texts{history.buttonText(), bookmarks.buttonText(), bookmarks.emptyText(), recipes.buttonText(),
                          recipes.emptyText(), recipes.hintText()};
        for (const SidebarListRow *row : history.rows())
            texts << row->content().subtitle;
        bookmarks.addButton()->tap();
        auto *dialog = window.findChild<BookmarkDialog *>();
        QVERIFY(dialog);
        texts << dialog->windowTitle() << dialog->nameField()->placeholderText()
              << dialog->addressField()->placeholderText() << dialog->addButton()->text()
              << dialog->cancelButton()->text();
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        // Only presence is tested, so order and additional texts do not matter; a failure prints
        // the missing string.
        for (const QString &t : expected)
            QVERIFY2(texts.contains(t), qPrintable(t));
        // Catches a text that stayed Korean after the switch even when it is not among the
        // expected ones. Tab titles are not collected, only the second lines of the rows.
        if (!korean)
            for (const QString &t : texts)
                QVERIFY2(!hasHangul(t), qPrintable(t));
        dialog->reject();
    }

    // The sidebar's three segments with their lists, light and dark, in
    // both locales.
    void sidebarSegments_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("korean");
        QTest::newRow("light en") << false << false;
        QTest::newRow("dark en") << true << false;
        QTest::newRow("light ko") << false << true;
        QTest::newRow("dark ko") << true << true;
    }
    void sidebarSegments()
    {
        QFETCH(bool, dark);
        QFETCH(bool, korean);
        // Set before the fixture and the sidebar are built, so the widgets start out in the theme
        // of the row.
        AppTheme::isDark = dark;
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        ChatController &chat = f.p().chat();
        addMessages(f.p(), chat.currentChatTab(), 12);
        chat.currentChatTab()->id = QStringLiteral("first");
        // Too long for the 280 pixel sidebar, as is the address of the bookmark added below, so
        // the shots show how both are fitted in.
        chat.addChatTab(QStringLiteral("A much longer chat title that does not fit the sidebar"));
        chat.setBookmarks(Bookmark::defaults());
        chat.addBookmark(QString(), QStringLiteral("example.com/a/very/long/path/that/goes/on"));
        LeftSidebar sidebar(f.p());
        sidebar.resize(280, 560);
        sidebar.show();
        QCOMPARE(sidebar.listArea()->count(), 3);
        QCOMPARE(sidebar.listArea()->widget(0)->objectName(), QStringLiteral("chatHistoryList"));
        QCOMPARE(sidebar.listArea()->widget(1)->objectName(), QStringLiteral("bookmarkList"));
        const QString suffix = QStringLiteral("%1-%2").arg(dark ? "dark" : "light", korean ? "ko" : "en");
        // The number of the segment is also the index of its page in the list area: 0 is the
        // history, 1 the bookmarks.
        for (int segment = 0; segment < 3; ++segment) {
            f.p().home().setLeftSidebarTab(segment);
            QTRY_COMPARE(sidebar.listArea()->currentIndex(), segment);
            // With the suffix "dark-ko", segment 2 is saved as "sidebar-2-dark-ko.png".
            shoot(sidebar, QStringLiteral("sidebar-%1-%2").arg(segment).arg(suffix));
        }
    }
};

// Creates the QApplication and runs the slots. The .moc file is included after it because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSidebarLists)
#include "test_sidebar_lists.moc"

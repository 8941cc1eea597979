// The notice at the foot of the home screen after a page with text was
// removed: it names the page in the user's language, and its Undo puts the
// page back where it stood.

#include "backend_fixture.h"

#include "providers/memo/memo_controller.h"
#include "screens/home_screen.h"
#include "services/ai/zarvo_api_client.h"
#include "theme/app_theme.h"
#include "widgets/common/removal_undo_notice.h"

#include <QPushButton>
#include <QTest>

// Each case builds its screen with open(), removes the page "quarterly" through the memo
// controller and finds the notice by object name among the home screen's children.
class TestRemovalUndoNotice : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> _b;
    // Holds the home screen, which is built on the fixture's _b->p(). Declared after _b so that it
    // is destroyed before it; cleanup() keeps the same order.
    std::unique_ptr<QWidget> _window;

    // A home screen in a window of this width, with a second page holding text.
    HomeScreen *open(bool ko, bool dark, int width)
    {
        // Call open() only after cleanup(): this assignment destroys the previous fixture at once,
        // while an old _window would still hold a screen built on it.
        _b = std::make_unique<BackendFixture>(QStringList{QStringLiteral("first page line")});
        // The client is one shared instance, so it has to be pointed at the server of each new
        // fixture.
        ZarvoApiClient::instance().setBaseUrl(_b->server.baseUrl());
        if (_b->p().isDarkMode() != dark)
            _b->p().toggleDarkMode();
        _b->p().setLocale(ko ? AppLocale::ko : AppLocale::en);
        _window = std::make_unique<QWidget>();
        _window->resize(width, 820);
        // The window owns the screen as its parent. The returned pointer is borrowed and ends with
        // _window.
        auto *home = new HomeScreen(_b->p(), _window.get());
        home->setGeometry(_window->rect());
        MemoPage page;
        page.id = QStringLiteral("quarterly");
        page.title = ko ? QStringLiteral("분기 계획") : QStringLiteral("Quarterly plan");
        page.text = QStringLiteral("Draft the budget\nBook the venue\nSend the agenda");
        _b->p().memo().appendPageAndSelect(page);
        _b->p().notifyListeners();
        _window->show();
        if (!QTest::qWaitForWindowExposed(_window.get()))
            return nullptr;
        return home;
    }

private Q_SLOTS:
    // QTest runs this after every test function and data row; screenshots() also calls it by hand.
    // The theme flag is global, so a dark run would otherwise colour the next case.
    void cleanup()
    {
        _window.reset();
        _b.reset();
        AppTheme::isDark = false;
    }

    void undoPutsThePageBack_data()
    {
        QTest::addColumn<bool>("ko");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << false << QStringLiteral("Page \"Quarterly plan\" deleted");
        QTest::newRow("ko") << true << QStringLiteral("페이지 \"분기 계획\"을 삭제했어요");
    }
    void undoPutsThePageBack()
    {
        QFETCH(bool, ko);
        QFETCH(QString, expected);
        HomeScreen *home = open(ko, false, 1000);
        QVERIFY(home);
        MemoController &memo = _b->p().memo();
        const qsizetype before = memo.pages().size();
        memo.removePageWithUndo(QStringLiteral("quarterly"), false);
        home->refresh(); // as the window does on every change
        // The lookup goes by QFrame and object name; the cast then gives null if the frame found
        // is of another type, which the next check catches.
        auto *notice = dynamic_cast<RemovalUndoNotice *>(home->findChild<QFrame *>(QStringLiteral("removalUndoNotice")));
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(), expected);
        // The page leaves the list while the notice is still up, not when the notice goes away.
        QCOMPARE(memo.pages().size(), before - 1);
        // The whole notice is inside the window, clear of the chat's input.
        QVERIFY(_window->rect().contains(notice->geometry()));
        // A row may sit deep in the widget tree, so its corner is mapped to the home screen's
        // coordinates. The notice's geometry is relative to its parent, and the home screen fills
        // the window from (0, 0), so the rectangles can be compared.
        for (const QWidget *row : home->findChildren<QWidget *>(QStringLiteral("chatInputRow"))) {
            if (row->isVisible())
                QVERIFY(!QRect(row->mapTo(home, QPoint(0, 0)), row->size()).intersects(notice->geometry()));
        }

        notice->undoButton()->click();
        home->refresh();
        QTRY_VERIFY(!notice->isVisible());
        QCOMPARE(memo.pages().size(), before);
        // The page was selected when it was removed, so Undo has to bring back the selection as
        // well as the text.
        QCOMPARE(std::as_const(memo).currentPage()->id, QStringLiteral("quarterly"));
        QCOMPARE(std::as_const(memo).currentPage()->text, QStringLiteral("Draft the budget\nBook the venue\nSend the agenda"));
    }

    // Pictures of the notice: set ZARVO_SHOT_DIR to write them.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (folder.isEmpty())
            QSKIP("ZARVO_SHOT_DIR not set");
        // Two themes, two languages and two widths make eight pictures, with names such as
        // removal-undo-600-dark-ko.png.
        for (const bool dark : {false, true}) {
            for (const bool ko : {false, true}) {
                for (const int width : {600, 1440}) {
                    // Tears down the previous round, window first, before open() replaces the
                    // fixture.
                    cleanup();
                    HomeScreen *home = open(ko, dark, width);
                    QVERIFY(home);
                    _b->p().memo().removePageWithUndo(QStringLiteral("quarterly"), false);
                    home->refresh();
                    auto *notice = dynamic_cast<RemovalUndoNotice *>(home->findChild<QFrame *>(QStringLiteral("removalUndoNotice")));
                    QTRY_VERIFY(notice->isVisible());
                    // Visible does not yet mean painted in its final state, so the event loop runs
                    // a little longer before the grab.
                    QTest::qWait(50);
                    _window->grab().save(QStringLiteral("%1/removal-undo-%2-%3-%4.png")
                                             .arg(folder, QString::number(width), dark ? "dark" : "light", ko ? "ko" : "en"));
                }
            }
        }
    }
};

QTEST_MAIN(TestRemovalUndoNotice)
#include "test_removal_undo_notice.moc"

/*
 * Drives the two quick-add dialogs, free and structured, with simulated clicks and key presses and
 * checks what reaches the memo. A test that needs a dialog builds a BoardFixture and hands an
 * Opened to open(), which shows a window and the dialog over it. The test then acts on the dialog,
 * waits for its pointer to clear, and compares the callback count and the memo text.
 * structuredLine() checks the text rule alone, without a dialog. urgentBoxIsVisible() looks at
 * pixels and changes theme state shared by the whole application, so it puts that state back at
 * the end.
 */
#include "workspace_fixture.h"
#include "../home/shown_texts.h"

#include "theme/app_theme.h"
#include "widgets/memo/quick_add_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

class TestQuickAdd : public QObject
{
    Q_OBJECT

private:
    // What a test holds of an opened dialog. Tests declare it after their BoardFixture, so the
    // window is destroyed before the fixture. It must stay at its address while the dialog lives,
    // because the callback made in open() keeps a reference to it.
    struct Opened
    {
        std::unique_ptr<QWidget> window;
        // Does not own the dialog. QPointer turns null when the dialog is destroyed, not when it
        // is merely hidden, so waiting for null also proves that the dialog was deleted.
        QPointer<QDialog> dialog;
        // A count, not a flag: comparing it with 1 catches a callback that runs twice as well as
        // one that does not run.
        int done = 0;
    };

    // Hands its results back through o because a failed QVERIFY leaves with a plain return, which
    // only a void function allows.
    static void open(BoardFixture &f, const QString &mode, Opened &o)
    {
        o.window = std::make_unique<QWidget>();
        o.window->resize(600, 400);
        o.window->show();
        o.window->activateWindow();
        // Focus belongs to the active window. Without this wait QApplication::focusWidget() could
        // still be null when pressBesideDismisses() sends its Tab keys.
        QVERIFY(QTest::qWaitForWindowActive(o.window.get()));
        o.dialog = QuickAdd::open(f.p(), o.window.get(), mode, [&o] { ++o.done; });
        QVERIFY(o.dialog->isVisible());
    }

private Q_SLOTS:
    // The line is the urgent keyword, the title and the date, in that order, joined by single
    // blanks. Only outer blanks are cut: " 내일 3시 " keeps the one in its middle and gives "report
    // 내일 3시".
    void structuredLine_data()
    {
        // The rows below use plain literals for QString columns. QTest reads those as UTF-8, so
        // this source has to stay UTF-8 for the Korean rows to match.
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("urgent");
        QTest::addColumn<QString>("line");
        QTest::newRow("urgent, blanks around, no date") << "" << " foo " << true << "긴급 foo";
        QTest::newRow("date of blanks only") << "   " << "foo" << false << "foo";
        QTest::newRow("date trimmed, as typed") << " 내일 3시 " << "report" << false << "report 내일 3시";
        QTest::newRow("all three") << "5월 10일" << "dentist" << true << "긴급 dentist 5월 10일";
        // The title decides whether there is a line at all: a date and the urgent mark are both
        // given here, and still nothing comes out.
        QTest::newRow("blank title adds nothing") << "today" << "  " << true << "";
    }

    void structuredLine()
    {
        QFETCH(QString, date);
        QFETCH(QString, title);
        QFETCH(bool, urgent);
        QFETCH(QString, line);
        QCOMPARE(QuickAdd::structuredLine(date, title, urgent), line);
    }

    void structuredDialogAddsTheLine()
    {
        BoardFixture f;
        f.p().setLocale(AppLocale::ko);
        // Ends in two newlines, while the result below has a single break: the added line takes
        // the place of the trailing blank line, giving "existing\n긴급 foo".
        f.p().memo().updateMemo(QStringLiteral("existing\n\n"));
        Opened o;
        open(f, QStringLiteral("structured"), o);
        auto *dialog = qobject_cast<StructuredQuickAddDialog *>(o.dialog.data());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("박스형 빠른 추가"));
        QVERIFY(!dialog->urgentSwitch()->isChecked());
        const int revision = f.p().memo().memoRevision();

        // An empty title leaves the dialog open and adds nothing.
        dialog->urgentSwitch()->setChecked(true);
        // The urgent switch is on by now, so this also shows that the keyword alone does not count
        // as content.
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("existing\n\n"));

        // Enter in either field does not submit.
        dialog->titleField()->setText(QStringLiteral(" foo "));
        QTest::keyClick(dialog->titleField(), Qt::Key_Return);
        QTest::keyClick(dialog->dateField(), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("existing\n\n"));

        // The title is still " foo " and the switch is still on from the steps above, which is
        // where "긴급 foo" comes from.
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        // Runs the event loop until the dialog is destroyed; the checks after it rely on the
        // closing being over.
        QTRY_VERIFY(!o.dialog);
        QCOMPARE(o.done, 1);
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("existing\n긴급 foo"));
        // A rewrite the editor picks up even while focused.
        QVERIFY(f.p().memo().memoRevision() > revision);
        // Stored before the dialog closed.
        const QString key = f.p()._userKey(QStringLiteral("zarvo_pages"));
        QVERIFY(f.p().storage().prefs().getString(key).value_or(QString()).contains(QStringLiteral("긴급 foo")));
    }

    // The urgent box stands out from the card in both themes.
    void urgentBoxIsVisible_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // AppTheme::isDark and the application palette outlive this test, so both are saved first and
    // restored last. Otherwise later tests would run in this row's theme.
    void urgentBoxIsVisible()
    {
        QFETCH(bool, dark);
        const bool wasDark = AppTheme::isDark;
        const QPalette appPalette = QApplication::palette();
        AppTheme::isDark = dark;
        const ThemeData theme = AppTheme::current(dark);
        QApplication::setPalette(theme.palette());
        {
            // The inner block destroys the dialog and the fixture before the old palette returns,
            // so these widgets see one theme only.
            BoardFixture f;
            Opened o;
            open(f, QStringLiteral("structured"), o);
            QCheckBox *box = qobject_cast<StructuredQuickAddDialog *>(o.dialog.data())->urgentSwitch();
            QStyleOptionButton option;
            option.initFrom(box);
            // Asks the style where it draws the tick box. The answer is in the check box's own
            // coordinates; mapTo() below turns it into the card's.
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            // Grabbed with the card behind it, as it is seen.
            QWidget *card = box->parentWidget();
            const QImage shot = card->grab(QRect(box->mapTo(card, indicator.topLeft()), indicator.size())).toImage();
            int contrast = 0;
            // One pixel that differs enough will do, such as one on the outline. Lightness runs
            // from 0 to 255: on a surface of 255, a pixel of 215 gives 40 and passes, while 216
            // gives 39 and does not. The bounds come from the image because it is measured in
            // device pixels.
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    contrast = std::max(contrast, std::abs(QColor(shot.pixel(x, y)).lightness() - theme.surface.lightness()));
            QVERIFY2(contrast >= 40, qPrintable(QString::number(contrast)));
        }
        QApplication::setPalette(appPalette);
        AppTheme::isDark = wasDark;
    }

    // In English the dialogs hold no Korean; the urgent keyword they write
    // into the memo is the parser's and stays as it is.
    void englishDialogsShowNoKorean_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("free") << QStringLiteral("free");
        QTest::newRow("structured") << QStringLiteral("structured");
    }

    void englishDialogsShowNoKorean()
    {
        // No locale is set here, so the test relies on the fixture starting in English.
        QFETCH(QString, mode);
        BoardFixture f;
        Opened o;
        open(f, mode, o);
        const QStringList hangul = hangulTexts(o.dialog.data());
        QVERIFY2(hangul.isEmpty(), qPrintable(hangul.join(QStringLiteral(" | "))));
        QCOMPARE(o.dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Cancel"));
    }

    // Enter submits in this dialog, unlike in the structured one, where only the button does.
    void freeDialog()
    {
        BoardFixture f;
        f.p().setLocale(AppLocale::ko);
        f.p().memo().updateMemo(QStringLiteral("a"));
        Opened o;
        open(f, QStringLiteral("free"), o);
        auto *dialog = qobject_cast<FreeQuickAddDialog *>(o.dialog.data());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("빠른 메모 추가"));
        QCOMPARE(dialog->textField()->placeholderText(), QStringLiteral("오늘 할 일이나 일정을 자유롭게 적어주세요"));

        // Blank text: Enter adds nothing and the dialog stays.
        dialog->textField()->setPlainText(QStringLiteral("   "));
        QTest::keyClick(dialog->textField(), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("a"));

        // Pasted lines go in unchanged, as several memo lines.
        dialog->textField()->setPlainText(QStringLiteral("  b\nc  "));
        // Outer blanks are cut and the inner newline is kept: "  b\nc  " becomes "b\nc" and
        // follows "a" after a line break. setPlainText() brings that newline in without a key
        // event, so Enter is pressed just once.
        QTest::keyClick(dialog->textField(), Qt::Key_Return);
        QTRY_VERIFY(!o.dialog);
        QCOMPARE(o.done, 1);
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("a\nb\nc"));
    }

    void cancelAddsNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("free") << "free";
        QTest::newRow("structured") << "structured";
        QTest::newRow("any other mode is free") << "widget";
    }

    void cancelAddsNothing()
    {
        QFETCH(QString, mode);
        BoardFixture f;
        f.p().memo().updateMemo(QStringLiteral("a"));
        Opened o;
        f.p().setLocale(AppLocale::ko);
        open(f, mode, o);
        // For "widget" both sides are false: the cast fails and the mode is not "structured".
        QCOMPARE(bool(qobject_cast<StructuredQuickAddDialog *>(o.dialog.data())), mode == QStringLiteral("structured"));
        QPushButton *cancel = o.dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        QCOMPARE(cancel->text(), QStringLiteral("취소"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!o.dialog);
        QCOMPARE(o.done, 1);
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("a"));
    }

    // QTest finds the rows by the test's name plus _data, so sharing them takes a function of this
    // name.
    void pressBesideDismisses_data() { cancelAddsNothing_data(); }

    void pressBesideDismisses()
    {
        QFETCH(QString, mode);
        BoardFixture f;
        f.p().memo().updateMemo(QStringLiteral("a"));
        Opened o;
        open(f, mode, o);
        auto *dialog = qobject_cast<BarrierDialog *>(o.dialog.data());
        QVERIFY(dialog);
        // The barrier covers the window and follows its size; the card sits inside.
        QCOMPARE(dialog->geometry(), o.window->rect());
        // No event loop runs before the next check, so the dialog has to follow the window at
        // once.
        o.window->resize(700, 500);
        QCOMPARE(dialog->geometry(), o.window->rect());
        // Read after the resize, as the press on the card is aimed with it.
        const QRect card = dialog->card()->geometry();
        QVERIFY(dialog->rect().contains(card));
        QVERIFY(card.width() > 0 && card.height() > 0);

        // Something typed, then a press on the card itself keeps it open.
        QLineEdit *title = dialog->findChild<QLineEdit *>(QStringLiteral("quickAddTitle"));
        // The title field marks the structured dialog. In the free one the search for it returns
        // null, and the branch below fills this field instead.
        QPlainTextEdit *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("quickAddText"));
        QVERIFY(QApplication::focusWidget() == title || QApplication::focusWidget() == text);
        if (title)
            title->setText(QStringLiteral("dentist"));
        else
            text->setPlainText(QStringLiteral("dentist"));
        // The event goes straight to the dialog although the card covers that point, so the dialog
        // must tell from the position that the press is not beside the card. The point is halfway
        // across and 4 pixels below the card's top edge.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, card.topLeft() + QPoint(card.width() / 2, 4));
        QVERIFY(o.dialog && o.dialog->isVisible());

        // Tab stays inside the card.
        for (int i = 0; i < 8; ++i) {
            // Sent to whichever widget has the focus now, so each round goes on from where the
            // last Tab led.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        }

        // A press beside the card closes the dialog and adds nothing.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_VERIFY(!o.dialog);
        QCOMPARE(o.done, 1);
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("a"));
    }

    void withoutPagesMakesPageOne()
    {
        BoardFixture f;
        f.p().storage().prefs().setString(f.p()._userKey(QStringLiteral("zarvo_pages")), QStringLiteral("[]"));
        // Reads the stored list again, so that the pages in memory become the empty list just
        // written.
        f.p().memo()._loadPages();
        QVERIFY(f.p().memo().pages().isEmpty());
        Opened o;
        open(f, QStringLiteral("structured"), o);
        auto *dialog = qobject_cast<StructuredQuickAddDialog *>(o.dialog.data());
        dialog->titleField()->setText(QStringLiteral("first"));
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        QTRY_VERIFY(!o.dialog);
        QCOMPARE(f.p().memo().pages().size(), 1);
        QCOMPARE(f.p().memo().pages().at(0).id, QStringLiteral("1"));
        QCOMPARE(f.p().memo().pages().at(0).title, QStringLiteral("Page 1"));
        // No line break comes before the text, as a new page has no earlier line to follow.
        QCOMPARE(f.p().memo().pages().at(0).text, QStringLiteral("first"));
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The .moc include after
// it is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestQuickAdd)
#include "test_quick_add.moc"

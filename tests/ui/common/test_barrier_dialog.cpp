/*
 * Checks the keyboard behaviour of dialogs drawn inside their window: which widget gets the focus
 * when BarrierDialog opens, and which button Enter or Return presses once EnterPressesButton is
 * installed. Both tests build a small form on the dialog's card(), or on the window itself, and
 * need an active window, because Qt gives no focus widget otherwise.
 */
#include "widgets/common/barrier_dialog.h"
#include "widgets/common/enter_presses_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

// A dialog drawn inside the window opens with the keys in its first field.
class TestBarrierDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensWithFocusInItsFirstField_data()
    {
        QTest::addColumn<bool>("fieldFirst");
        QTest::addColumn<bool>("subclassChose");
        QTest::newRow("a button before the fields") << false << false;
        QTest::newRow("the field first") << true << false;
        QTest::newRow("the dialog's own choice stands") << false << true;
    }

    void opensWithFocusInItsFirstField()
    {
        QFETCH(bool, fieldFirst);
        QFETCH(bool, subclassChose);
        QWidget window;
        window.resize(800, 600);
        // Holds the focus before the dialog opens, so the test sees it move from the window into
        // the dialog.
        auto *behind = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        behind->setFocus();

        auto *dialog = new BarrierDialog(&window);
        auto *column = new QVBoxLayout(dialog->card());
        // Made before the fields, because Qt's default tab order follows creation: the button then
        // comes first in the chain, and the dialog has to pass over it to reach the field.
        QPushButton *close = fieldFirst ? nullptr : new QPushButton(QStringLiteral("Close"), dialog->card());
        if (close)
            column->addWidget(close);
        auto *first = new QLineEdit(dialog->card());
        auto *second = new QLineEdit(dialog->card());
        column->addWidget(first);
        column->addWidget(second);
        dialog->open();
        // Set right after open() and before events run, so a focus move that the dialog does later
        // must notice that one of its widgets already has the keys.
        if (subclassChose)
            second->setFocus();
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        // One more turn of the event loop, so that a late focus move would show up in the
        // comparison.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), subclassChose ? second : first);
        dialog->reject();
        delete dialog;
    }

    // Enter and Return press the focused button, in a dialog and in the
    // window (Qt leaves them to the parents for push buttons that are not
    // "auto default" and for tool buttons); a check box keeps Space, and a
    // field's Return still reaches the dialog's default button.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<bool>("inDialog");
        QTest::addColumn<int>("key");
        QTest::newRow("dialog, Return") << true << int(Qt::Key_Return);
        QTest::newRow("dialog, Enter") << true << int(Qt::Key_Enter);
        QTest::newRow("window, Return") << false << int(Qt::Key_Return);
    }

    void enterPressesTheFocusedButton()
    {
        QFETCH(bool, inDialog);
        QFETCH(int, key);
        QWidget window;
        window.resize(600, 400);
        // Installed on the window alone. The dialog is its child and gets nothing of its own, so
        // the dialog rows also prove that the filter reaches inside it.
        EnterPressesButton::install(&window);
        QWidget *host = &window;
        BarrierDialog *dialog = nullptr;
        if (inDialog) {
            dialog = new BarrierDialog(&window);
            host = dialog->card();
        }
        auto *column = new QVBoxLayout(host);
        auto *field = new QLineEdit(host);
        auto *push = new QPushButton(QStringLiteral("Push"), host);
        // Push buttons in a QDialog are auto default unless told otherwise, and Qt presses those
        // on Enter by itself, which would hide whether the installed filter works.
        push->setAutoDefault(false);
        auto *tool = new QToolButton(host);
        tool->setText(QStringLiteral("Tool"));
        // A tool button takes the focus only by Tab by default.
        tool->setFocusPolicy(Qt::StrongFocus);
        auto *check = new QCheckBox(QStringLiteral("Check"), host);
        auto *fallback = new QPushButton(QStringLiteral("Default"), host);
        for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(push), static_cast<QWidget *>(tool),
                           static_cast<QWidget *>(check), static_cast<QWidget *>(fallback)})
            column->addWidget(w);
        if (dialog)
            fallback->setDefault(true);
        window.show();
        if (dialog)
            dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy pushed(push, &QPushButton::clicked);
        QSignalSpy tooled(tool, &QToolButton::clicked);
        QSignalSpy defaulted(fallback, &QPushButton::clicked);
        push->setFocus();
        QTest::keyClick(push, Qt::Key(key));
        QCOMPARE(pushed.size(), 1);
        tool->setFocus();
        QTest::keyClick(tool, Qt::Key(key));
        QCOMPARE(tooled.size(), 1);
        check->setFocus();
        QTest::keyClick(check, Qt::Key(key));
        // Enter does not tick the box. In a dialog the key goes on to the default button, which is
        // the first of the two clicks counted below.
        QVERIFY(!check->isChecked());
        // With a modifier the key is not a press.
        push->setFocus();
        QTest::keyClick(push, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(pushed.size(), 1);
        if (dialog) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key(key));
            // The key with Ctrl adds no click here either, or there would be three.
            QCOMPARE(defaulted.size(), 2); // the check box's Enter and the field's
        }
        // One press each for the push and the tool button, so keys sent to the check box and the
        // field pressed neither.
        QCOMPARE(pushed.size() + tooled.size(), 2);
    }
};

QTEST_MAIN(TestBarrierDialog)
#include "test_barrier_dialog.moc"

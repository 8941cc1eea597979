#include "widgets/common/barrier_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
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
        auto *behind = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        behind->setFocus();

        auto *dialog = new BarrierDialog(&window);
        auto *column = new QVBoxLayout(dialog->card());
        QPushButton *close = fieldFirst ? nullptr : new QPushButton(QStringLiteral("Close"), dialog->card());
        if (close)
            column->addWidget(close);
        auto *first = new QLineEdit(dialog->card());
        auto *second = new QLineEdit(dialog->card());
        column->addWidget(first);
        column->addWidget(second);
        dialog->open();
        if (subclassChose)
            second->setFocus();
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), subclassChose ? second : first);
        dialog->reject();
        delete dialog;
    }
};

QTEST_MAIN(TestBarrierDialog)
#include "test_barrier_dialog.moc"

/*
 * Builds the error box in the desktop's language and turns the application's event loop for it, so
 * a QApplication must exist before run() is called.
 */
#include "app/start_failure_dialog.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace StartFailureDialog {

QMessageBox *create(AppLocale locale, QWidget *parent)
{
    const S s{locale};
    auto *box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Critical);
    box->setWindowTitle(s.tx("StartFailureDialog", "Zarvo cannot start"));
    box->setText(s.tx("StartFailureDialog", "Zarvo is already running for this data folder but does not answer."));
    box->setInformativeText(s.tx("StartFailureDialog", "Close the running Zarvo, or end its process, and start Zarvo again."));
    box->setStandardButtons(QMessageBox::Ok);
    // Named here: Qt's own translations are not loaded this early.
    box->button(QMessageBox::Ok)->setText(s.tx("StartFailureDialog", "OK"));
    return box;
}

AppLocale desktopLocale()
{
    // A system language other than Korean, French for example, gets the English text.
    return QLocale::system().language() == QLocale::Korean ? AppLocale::ko : AppLocale::en;
}

int run()
{
    QMessageBox *box = create(desktopLocale());
    // The box has no parent here, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not block; this connection is what ends exec() below.
    QObject::connect(box, &QDialog::finished, qApp, &QCoreApplication::quit);
    box->open();
    QApplication::exec();
    // exec() gives 0 after quit(), which would read as success.
    return 1;
}

} // namespace StartFailureDialog

#pragma once

#include <QDialog>

class ZarvoProvider;
class QLabel;
class QLineEdit;
class QPushButton;

// "Add Bookmark": an optional name (focused first; Enter moves on) and an
// address (Enter adds). "Add" adds through the state object and closes, also
// when the address is empty (then nothing is added); an address that is no
// web address keeps the dialog open with the reason under the field.
// "Cancel" only closes.
class BookmarkDialog : public QDialog
{
    Q_OBJECT
public:
    BookmarkDialog(ZarvoProvider &provider, QWidget *parent);

    QLineEdit *nameField() const { return _name; }
    QLineEdit *addressField() const { return _address; }
    QPushButton *addButton() const { return _add; }
    QPushButton *cancelButton() const { return _cancel; }
    QLabel *errorLabel() const { return _error; }

    void confirm();

private:
    ZarvoProvider &_provider;
    QLineEdit *_name;
    QLineEdit *_address;
    QLabel *_error;
    QPushButton *_add;
    QPushButton *_cancel;
};

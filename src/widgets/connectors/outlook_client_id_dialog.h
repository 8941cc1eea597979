#pragma once

#include "l10n/strings.h"
#include "widgets/common/barrier_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks once for the Azure app's client ID that signing in to Outlook needs:
// an in-window card like the app's other dialogs, opening with the caret in
// its field. Accepted only with a non-blank ID; the entered text is read
// back with clientId() (trimmed).
class OutlookClientIdDialog : public BarrierDialog
{
    Q_OBJECT
public:
    OutlookClientIdDialog(const QString &initial, const S &s, bool dark, QWidget *parent);

    QString clientId() const;
    QLineEdit *field() const { return _field; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }
    QLabel *titleLabel() const { return _title; }
    QLabel *helpLabel() const { return _help; }

private:
    void updateSave();

    QLabel *_title;
    QLabel *_help;
    QLineEdit *_field;
    QPushButton *_cancel;
    QPushButton *_save;
};

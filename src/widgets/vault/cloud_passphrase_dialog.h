#pragma once

#include "widgets/common/barrier_dialog.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class SecureCredentialsService;

// Asks for the vault passphrase of the cloud copy: a new one (typed twice)
// when the copy is first used, or the existing one when a sealed copy came
// from another device. Save hands it to the vault and waits: a wrong or too
// short passphrase keeps the dialog open with the reason; the dialog closes
// accepted once the vault took it.
class CloudPassphraseDialog : public BarrierDialog
{
    Q_OBJECT
public:
    CloudPassphraseDialog(SecureCredentialsService &vault, bool isKorean, QWidget *parent = nullptr);

    bool asksForNew() const { return _new; }
    QLineEdit *passphraseField() const { return _passphrase; }
    QLineEdit *repeatField() const { return _repeat; } // null when the existing one is asked for
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }
    QString errorText() const;

    QCoro::Task<> save();

private:
    void showError(const QString &text);
    void setBusy(bool busy);

    SecureCredentialsService &_vault;
    bool _isKorean;
    bool _new;
    QLineEdit *_passphrase;
    QLineEdit *_repeat = nullptr;
    QLabel *_error;
    QPushButton *_save;
    QPushButton *_cancel;
};

#pragma once

#include "services/vault/passphrase_strength.h"
#include "widgets/common/barrier_dialog.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class SecureCredentialsService;
struct S;

// Asks for the vault passphrase of the cloud copy and hands it to the vault:
//  - set: a new one (typed twice) when the copy is first used;
//  - restore: the existing one when a sealed copy came from another device;
//  - change: the current one and a new one (typed twice);
//  - startOver: a new one for a forgotten passphrase, under a warning that
//    names how many entries only the cloud copy holds and will be lost.
// A new passphrase must be long and hard enough to guess; the dialog says
// why while it is typed. Save waits for the vault: a refused passphrase
// keeps the dialog open with the reason; it closes accepted once the vault
// took it.
class CloudPassphraseDialog : public BarrierDialog
{
    Q_OBJECT
public:
    enum class Mode { set, restore, change, startOver };

    // Set or restore, as the vault's cloud copy asks.
    CloudPassphraseDialog(SecureCredentialsService &vault, bool isKorean, QWidget *parent = nullptr);
    CloudPassphraseDialog(SecureCredentialsService &vault, Mode mode, bool isKorean, QWidget *parent = nullptr);

    Mode mode() const { return _mode; }
    bool asksForNew() const { return _mode != Mode::restore; }
    QLineEdit *currentField() const { return _current; } // null unless changing
    QLineEdit *passphraseField() const { return _passphrase; }
    QLineEdit *repeatField() const { return _repeat; } // null when the existing one is asked for
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }
    // "Forgot it?": null when starting over or setting the first one.
    QPushButton *forgotButton() const { return _forgot; }
    QString errorText() const;
    // What the strength line says about the new passphrase ("" before typing).
    QString strengthText() const;
    // The start-over warning (empty in other modes).
    QString warningText() const;

    QCoro::Task<> save();

Q_SIGNALS:
    // The user forgot the passphrase and wants to start over.
    void startOverRequested();

private:
    void build();
    void showError(const QString &text);
    void setBusy(bool busy);
    void updateStrength();
    QCoro::Task<> loadWarning();

    SecureCredentialsService &_vault;
    bool _isKorean;
    Mode _mode;
    QLineEdit *_current = nullptr;
    QLineEdit *_passphrase = nullptr;
    QLineEdit *_repeat = nullptr;
    QLabel *_strength = nullptr;
    QLabel *_warning = nullptr;
    QLabel *_error = nullptr;
    QPushButton *_save = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_forgot = nullptr;
    bool _warningReady = true;
    std::optional<int> _warnedLoss;
};

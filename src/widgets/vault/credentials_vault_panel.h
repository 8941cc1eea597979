#pragma once

#include "models/credential_entry.h"
#include "widgets/common/barrier_dialog.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class CloudPassphraseDialog;
class CredentialCard;
class CredentialEditorDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SecureCredentialsService;

// The question before a login is deleted; only Delete accepts it.
class CredentialDeleteDialog : public BarrierDialog
{
    Q_OBJECT
public:
    CredentialDeleteDialog(const CredentialEntry &entry, bool isKorean, QWidget *parent = nullptr);

    QString question() const;
    QPushButton *deleteButton() const { return _delete; }
    QPushButton *cancelButton() const { return _cancel; }

private:
    QString _question;
    QPushButton *_delete;
    QPushButton *_cancel;
};

// The vault panel: what the vault is, an add button, and one card per login
// in store order (or the empty state). Follows the vault's notifications;
// every change goes through the vault.
class CredentialsVaultPanel : public QWidget
{
    Q_OBJECT
public:
    CredentialsVaultPanel(SecureCredentialsService &vault, bool isKorean, QWidget *parent = nullptr);

    // Open the editor (a new login when existing is none) or the delete
    // question; the answer is stored when the dialog closes with one.
    CredentialEditorDialog *openEditor(const std::optional<CredentialEntry> &existing = std::nullopt);
    CredentialDeleteDialog *confirmDelete(const CredentialEntry &entry);

    // The passphrase dialog of the cloud copy (new or existing, as the vault asks).
    CloudPassphraseDialog *openPassphraseDialog();
    // A new passphrase for the copy, the current one asked first.
    CloudPassphraseDialog *openChangePassphraseDialog();
    // A forgotten passphrase: this device's entries replace the copy.
    CloudPassphraseDialog *openStartOverDialog();

    // What the banner says about where the vault's key is kept on this platform.
    static QString introText(bool isKorean, bool keyring);

    QList<CredentialCard *> cards() const { return _cards; }
    QLabel *intro() const { return _intro; }
    // Shown while the cloud copy waits for a passphrase.
    QWidget *cloudPrompt() const { return _cloudPrompt; }
    QPushButton *cloudPromptButton() const { return _cloudPromptButton; }
    // Shown while the copy is in use and this device holds its key.
    QWidget *passphraseRow() const { return _passphraseRow; }
    QPushButton *changePassphraseButton() const { return _changePassphrase; }
    bool showsEmptyState() const;
    QPushButton *addButton() const { return _add; }

private:
    void rebuild();
    CloudPassphraseDialog *showPassphraseDialog(CloudPassphraseDialog *dialog);

    SecureCredentialsService &_svc;
    bool _isKorean;
    QLabel *_intro;
    QWidget *_cloudPrompt;
    QWidget *_cloudPromptGap;
    QLabel *_cloudPromptText;
    QPushButton *_cloudPromptButton;
    QWidget *_passphraseRow;
    QPushButton *_changePassphrase;
    QPushButton *_add;
    QStackedWidget *_stack;
    QWidget *_list;
    QVBoxLayout *_listLayout;
    QWidget *_empty;
    QList<CredentialCard *> _cards;
};

// The window the settings panel shows the vault in: a header with the
// shield, the title and a close button over the panel.
class CredentialsVaultDialog : public BarrierDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 560;

    // Opens it over host's window (not modal to the event loop).
    static CredentialsVaultDialog *showVault(QWidget *host, SecureCredentialsService &vault, bool isKorean);

    CredentialsVaultDialog(SecureCredentialsService &vault, bool isKorean, QWidget *parent = nullptr);
    CredentialsVaultPanel *panel() const { return _panel; }

protected:
    QRect cardRect() const override;
    QWidget *firstFocus() const override;

private:
    CredentialsVaultPanel *_panel;
};

#pragma once

#include "models/credential_entry.h"
#include "widgets/common/barrier_dialog.h"

#include <optional>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The editor of one login, new or existing. Save with a blank label is
// refused with a notice; otherwise the dialog is accepted and result()
// holds the entry to store. Cancel, or a press beside the card, gives none.
class CredentialEditorDialog : public BarrierDialog
{
    Q_OBJECT
public:
    static constexpr int kBodyWidth = 380;
    static constexpr int kNoticeMs = 1'500;

    CredentialEditorDialog(std::optional<CredentialEntry> existing, bool isKorean, QWidget *parent = nullptr);

    const std::optional<CredentialEntry> &result() const { return _result; }
    QString titleText() const;

    // The tags of a comma-separated text: pieces trimmed, empty ones dropped,
    // order and duplicates kept.
    static QStringList parseTags(const QString &text);

    QLineEdit *labelField() const { return _label; }
    QLineEdit *serviceField() const { return _service; }
    QLineEdit *usernameField() const { return _username; }
    QLineEdit *passwordField() const { return _password; }
    QPlainTextEdit *notesField() const { return _notes; }
    QLineEdit *tagsField() const { return _tags; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }
    bool isPasswordShown() const { return _showPassword; }
    void setPasswordShown(bool shown);

    // The Save button: checks the label, builds the entry, closes.
    void save();

protected:
    QRect cardRect() const override;

private:
    std::optional<CredentialEntry> _existing;
    bool _isKorean;
    std::optional<CredentialEntry> _result;
    QLineEdit *_label;
    QLineEdit *_service;
    QLineEdit *_username;
    QLineEdit *_password;
    QPlainTextEdit *_notes;
    QLineEdit *_tags;
    QPushButton *_save;
    QPushButton *_cancel;
    QAction *_eye = nullptr;
    bool _showPassword = false;
};

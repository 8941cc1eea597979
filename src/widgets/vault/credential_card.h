#pragma once

#include "models/credential_entry.h"

#include <QFrame>

#include <functional>

class ElidedLabel;
class QToolButton;

// One login of the vault panel: label and service, the user name and the
// password (masked until the eye shows it) each with a copy button, the
// notes, and Edit and Delete.
class CredentialCard : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kNoticeMs = 1'000;
    static constexpr int kRowLabelWidth = 56;

    CredentialCard(CredentialEntry entry, bool isKorean, QWidget *parent = nullptr);

    const CredentialEntry &entry() const { return _entry; }
    bool isRevealed() const { return _revealed; }
    void setRevealed(bool revealed);

    // "•" as many times as the password has characters, held between 4 and 12.
    static QString maskedPassword(const QString &password);

Q_SIGNALS:
    void editRequested(const CredentialEntry &entry);
    void deleteRequested(const CredentialEntry &entry);

private:
    QWidget *row(const QString &objectName, int iconKind, const QString &label, QWidget *value, QToolButton *trailing,
                 const std::function<void()> &copy);
    QToolButton *smallButton(const QString &objectName, int iconKind, const QString &tooltip);
    void copy(const QString &value, bool secret, const QString &notice);
    void refreshPassword();

    CredentialEntry _entry;
    bool _isKorean;
    bool _revealed = false;
    ElidedLabel *_password = nullptr;
    QToolButton *_eye = nullptr;
};

#include "widgets/vault/cloud_passphrase_dialog.h"

#include "l10n/strings.h"
#include "services/vault/secure_credentials_service.h"
#include "services/vault/vault_seal.h"
#include "theme/app_theme.h"
#include "widgets/common/dialog_parts.h"
#include "widgets/vault/vault_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kErrorRed(0xEF, 0x44, 0x44);

} // namespace

CloudPassphraseDialog::CloudPassphraseDialog(SecureCredentialsService &vault, bool isKorean, QWidget *parent)
    : BarrierDialog(parent)
    , _vault(vault)
    , _isKorean(isKorean)
    , _new(vault.cloudLock() != SecureCredentialsService::CloudLock::needsPassphrase)
{
    setObjectName(QStringLiteral("cloudPassphraseDialog"));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    card()->setStyleSheet(
        QStringLiteral("QFrame#dialogCard { background: %1; border-radius: 16px; }").arg(theme.surface.name())
        + QStringLiteral(" QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                         " padding: 6px 8px; lineedit-password-character: 8226; }"
                         " QLineEdit:focus { border: 1.5px solid %4; }")
              .arg(theme.surface.name(), theme.mainText.name(), theme.cardBorder.name(), AppTheme::accentBlue.name()));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new VaultIconLabel(VaultIcons::Kind::lock, 20, AppTheme::accentBlue, card()));
    auto *title = new QLabel(_new ? S::of(isKorean).tx("CloudPassphraseDialog", "Set a vault passphrase")
                                  : S::of(isKorean).tx("CloudPassphraseDialog", "Enter your vault passphrase"),
                             card());
    title->setFont(AppTheme::font(17, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    head->addWidget(title, 1);
    column->addLayout(head);

    auto *text = new QLabel(
        _new ? S::of(isKorean).tx("CloudPassphraseDialog", "The IDs, passwords and notes in the cloud copy are sealed on this device with this passphrase "
                    "before they leave it. You need it to restore them on another device. It is not stored "
                    "anywhere, so keep it safe.")
             : S::of(isKorean).tx("CloudPassphraseDialog", "The cloud copy was sealed on another device. Enter the vault passphrase you set there to "
                    "restore its entries."),
        card());
    text->setWordWrap(true);
    text->setFont(AppTheme::font(13));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme.secondaryText.name()));
    column->addWidget(text);

    _passphrase = new QLineEdit(card());
    _passphrase->setObjectName(QStringLiteral("passphraseField"));
    _passphrase->setEchoMode(QLineEdit::Password);
    _passphrase->setPlaceholderText(_new ? S::of(isKorean).tx("CloudPassphraseDialog", "New vault passphrase (8+ characters)")
                                         : S::of(isKorean).tx("CloudPassphraseDialog", "Vault passphrase"));
    column->addWidget(_passphrase);
    if (_new) {
        _repeat = new QLineEdit(card());
        _repeat->setObjectName(QStringLiteral("repeatField"));
        _repeat->setEchoMode(QLineEdit::Password);
        _repeat->setPlaceholderText(S::of(isKorean).tx("CloudPassphraseDialog", "Repeat the passphrase"));
        column->addWidget(_repeat);
    }

    _error = new QLabel(card());
    _error->setObjectName(QStringLiteral("passphraseError"));
    _error->setWordWrap(true);
    _error->setFont(AppTheme::font(12));
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(kErrorRed.name()));
    _error->hide();
    column->addWidget(_error);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(S::of(isKorean).tx("CloudPassphraseDialog", "Cancel"), card());
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    DialogParts::styleCancelButton(_cancel, theme.secondaryText);
    _save = new QPushButton(_new ? S::of(isKorean).tx("CloudPassphraseDialog", "Set") : S::of(isKorean).tx("CloudPassphraseDialog", "Restore"), card());
    _save->setObjectName(QStringLiteral("saveButton"));
    DialogParts::styleActionButton(_save, theme.cardBorder);
    actions->addWidget(_cancel);
    actions->addWidget(_save);
    column->addLayout(actions);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    connect(_passphrase, &QLineEdit::returnPressed, this, [this] { save(); });
    if (_repeat)
        connect(_repeat, &QLineEdit::returnPressed, this, [this] { save(); });
}

QString CloudPassphraseDialog::errorText() const
{
    return _error->isHidden() ? QString() : _error->text();
}

void CloudPassphraseDialog::showError(const QString &text)
{
    _error->setText(text);
    _error->show();
}

void CloudPassphraseDialog::setBusy(bool busy)
{
    _save->setEnabled(!busy);
    _passphrase->setEnabled(!busy);
    if (_repeat)
        _repeat->setEnabled(!busy);
    if (busy)
        showError(QString());
    _error->setStyleSheet(QStringLiteral("color: %1;")
                              .arg(busy ? AppTheme::current(AppTheme::isDark).secondaryText.name() : kErrorRed.name()));
    if (busy)
        showError(S::of(_isKorean).tx("CloudPassphraseDialog", "Checking…"));
}

QCoro::Task<> CloudPassphraseDialog::save()
{
    if (!_save->isEnabled())
        co_return;
    const QString passphrase = _passphrase->text();
    if (_new && passphrase.size() < VaultSeal::kMinPassphraseLength) {
        showError(S::of(_isKorean).tx("CloudPassphraseDialog", "Use at least 8 characters."));
        co_return;
    }
    if (_new && _repeat->text() != passphrase) {
        showError(S::of(_isKorean).tx("CloudPassphraseDialog", "The two passphrases differ."));
        co_return;
    }
    if (!_new && passphrase.isEmpty()) {
        showError(S::of(_isKorean).tx("CloudPassphraseDialog", "Enter the passphrase."));
        co_return;
    }
    QPointer<CloudPassphraseDialog> self(this);
    setBusy(true);
    const SecureCredentialsService::PassphraseResult result = co_await _vault.provideCloudPassphrase(passphrase);
    if (!self)
        co_return;
    setBusy(false);
    switch (result) {
    case SecureCredentialsService::PassphraseResult::ok:
        accept();
        break;
    case SecureCredentialsService::PassphraseResult::wrong:
        _passphrase->selectAll();
        showError(S::of(_isKorean).tx("CloudPassphraseDialog", "Wrong passphrase. Nothing was changed."));
        break;
    case SecureCredentialsService::PassphraseResult::tooShort:
        showError(S::of(_isKorean).tx("CloudPassphraseDialog", "Use at least 8 characters."));
        break;
    case SecureCredentialsService::PassphraseResult::failed:
        showError(S::of(_isKorean).tx("CloudPassphraseDialog", "Couldn't apply the passphrase. Try again."));
        break;
    }
}

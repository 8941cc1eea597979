/*
 * Asks for a vault passphrase in one of four modes and hands it to the credentials service.
 * build() creates only the widgets the mode needs, so the other methods test the optional ones for
 * null. save() checks the input, awaits the service and then either closes the dialog or explains
 * the result in the error line. Starting over has an extra step: loadWarning() must first find out
 * how many entries would be lost, and the save button stays disabled until it has. Both coroutines
 * check after their await that the dialog still exists.
 */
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
const QColor kStrongGreen(0x10, 0xB9, 0x81);

// Only a cloud copy that waits for its passphrase leads to restore; every other lock state leads
// to set. Changing and starting over are never picked here, so a caller has to name them through
// the other constructor.
CloudPassphraseDialog::Mode modeFor(const SecureCredentialsService &vault)
{
    return vault.cloudLock() == SecureCredentialsService::CloudLock::needsPassphrase ? CloudPassphraseDialog::Mode::restore
                                                                                      : CloudPassphraseDialog::Mode::set;
}

// Makes a masked field. The parent owns it, but the caller still has to put it into a layout.
QLineEdit *secretField(const QString &name, const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    return field;
}

} // namespace

// The mode is read from the vault once, at opening, and does not follow later changes of its lock.
CloudPassphraseDialog::CloudPassphraseDialog(SecureCredentialsService &vault, bool isKorean, QWidget *parent)
    : CloudPassphraseDialog(vault, modeFor(vault), isKorean, parent)
{
}

// build() has to come first, because the lines after it use widgets that it creates. The vault is
// kept by reference and must outlive the dialog.
CloudPassphraseDialog::CloudPassphraseDialog(SecureCredentialsService &vault, Mode mode, bool isKorean, QWidget *parent)
    : BarrierDialog(parent)
    , _vault(vault)
    , _isKorean(isKorean)
    , _mode(mode)
{
    setObjectName(QStringLiteral("cloudPassphraseDialog"));
    build();
    // Strength is judged only where a new passphrase is chosen, so the other modes skip the
    // warm-up.
    if (asksForNew())
        PassphraseStrength::warmUp();
    if (_mode == Mode::startOver) {
        // The button is locked before loadWarning() is called, not after. The coroutine starts at
        // once and could finish within the call, and locking afterwards would then undo its
        // release.
        _warningReady = false;
        _save->setEnabled(false);
        loadWarning();
    }
}

void CloudPassphraseDialog::build()
{
    const S s = S::of(_isKorean);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    // Each arg() call binds to its own literal, so the two parts number their placeholders
    // separately: %1 is the surface colour in both, while %2 to %4 exist only in the part for the
    // fields.
    card()->setStyleSheet(
        QStringLiteral("QFrame#dialogCard { background: %1; border-radius: 16px; }").arg(theme.surface.name())
        + QStringLiteral(" QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                         " padding: 6px 8px; lineedit-password-character: 8226; }"
                         " QLineEdit:focus { border: 1.5px solid %4; }")
              .arg(theme.surface.name(), theme.mainText.name(), theme.cardBorder.name(), AppTheme::accentBlue.name()));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(10);

    QString title;
    QString intro;
    switch (_mode) {
    case Mode::set:
        title = s.tx("CloudPassphraseDialog", "Set a vault passphrase");
        intro = s.tx("CloudPassphraseDialog", "The IDs, passwords and notes in the cloud copy are sealed on this device with this passphrase "
                               "before they leave it. You need it to restore them on another device. It is not stored "
                               "anywhere, so keep it safe.");
        break;
    case Mode::restore:
        title = s.tx("CloudPassphraseDialog", "Enter your vault passphrase");
        intro = s.tx("CloudPassphraseDialog", "The cloud copy was sealed on another device. Enter the vault passphrase you set there to "
                               "restore its entries.");
        break;
    case Mode::change:
        title = s.tx("CloudPassphraseDialog", "Change vault passphrase");
        intro = s.tx("CloudPassphraseDialog", "The cloud copy is sealed again with the new passphrase and replaced in one step. If that "
                               "fails, the copy stays sealed with the current passphrase.");
        break;
    case Mode::startOver:
        title = s.tx("CloudPassphraseDialog", "Start over with a new passphrase");
        intro = s.tx("CloudPassphraseDialog", "The logins on this device are sealed with a new passphrase and replace the cloud copy. "
                               "The forgotten passphrase is no longer needed.");
        break;
    }
    // Starting over can lose entries, so this one flag turns the lock icon red, adds the warning
    // label and makes the action button red.
    const bool warns = _mode == Mode::startOver;
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new VaultIconLabel(VaultIcons::Kind::lock, 20, warns ? kErrorRed : AppTheme::accentBlue, card()));
    auto *titleLabel = new QLabel(title, card());
    titleLabel->setWordWrap(true);
    titleLabel->setFont(AppTheme::font(17, QFont::Bold));
    titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    head->addWidget(titleLabel, 1);
    column->addLayout(head);

    auto *text = new QLabel(intro, card());
    text->setWordWrap(true);
    text->setFont(AppTheme::font(13));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme.secondaryText.name()));
    column->addWidget(text);

    if (warns) {
        // The text is a placeholder until loadWarning() has its answer.
        _warning = new QLabel(s.tx("CloudPassphraseDialog", "Checking the cloud copy…"), card());
        _warning->setObjectName(QStringLiteral("startOverWarning"));
        _warning->setWordWrap(true);
        _warning->setFont(AppTheme::font(13, QFont::DemiBold));
        _warning->setStyleSheet(QStringLiteral("color: %1;").arg(kErrorRed.name()));
        column->addWidget(_warning);
    }

    // This field exists only when changing. save() relies on that: its presence decides which
    // field a wrong passphrase is blamed on.
    if (_mode == Mode::change) {
        _current = secretField(QStringLiteral("currentField"), s.tx("CloudPassphraseDialog", "Current passphrase"), card());
        column->addWidget(_current);
    }
    QString placeholder;
    if (_mode == Mode::restore)
        placeholder = s.tx("CloudPassphraseDialog", "Vault passphrase");
    else if (_mode == Mode::set)
        placeholder = s.tx("CloudPassphraseDialog", "New vault passphrase (8+ characters)");
    else
        placeholder = s.tx("CloudPassphraseDialog", "New passphrase (8+ characters)");
    // Present in every mode, but with two meanings: the existing passphrase when restoring, the
    // new one otherwise.
    _passphrase = secretField(QStringLiteral("passphraseField"), placeholder, card());
    column->addWidget(_passphrase);
    if (asksForNew()) {
        _repeat = secretField(QStringLiteral("repeatField"),
                              _mode == Mode::set ? s.tx("CloudPassphraseDialog", "Repeat the passphrase")
                                                 : s.tx("CloudPassphraseDialog", "Repeat the new passphrase"),
                              card());
        column->addWidget(_repeat);
        // Created together with the repeat field and hidden until something is typed.
        // updateStrength() fills it on each change of the text.
        _strength = new QLabel(card());
        _strength->setObjectName(QStringLiteral("strengthText"));
        _strength->setWordWrap(true);
        _strength->setFont(AppTheme::font(12));
        _strength->hide();
        column->addWidget(_strength);
        connect(_passphrase, &QLineEdit::textChanged, this, &CloudPassphraseDialog::updateStrength);
    }

    _error = new QLabel(card());
    _error->setObjectName(QStringLiteral("passphraseError"));
    _error->setWordWrap(true);
    _error->setFont(AppTheme::font(12));
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(kErrorRed.name()));
    _error->hide();
    column->addWidget(_error);

    auto *actions = new QHBoxLayout;
    if (_mode == Mode::restore || _mode == Mode::change) {
        _forgot = new QPushButton(s.tx("CloudPassphraseDialog", "Forgot it? Start over"), card());
        _forgot->setObjectName(QStringLiteral("forgotButton"));
        // Push buttons in a QDialog are auto-default, so without this Enter could press this
        // button and leave the dialog.
        _forgot->setAutoDefault(false);
        _forgot->setCursor(Qt::PointingHandCursor);
        _forgot->setFont(AppTheme::font(12));
        _forgot->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 4px 0; }"
                                              " QPushButton:hover { text-decoration: underline; }")
                                   .arg(AppTheme::accentBlue.name()));
        // Closes first and emits second, so this dialog is already out of the way when a receiver
        // opens the one for starting over.
        connect(_forgot, &QPushButton::clicked, this, [this] {
            reject();
            Q_EMIT startOverRequested();
        });
        actions->addWidget(_forgot);
    }
    actions->addStretch(1);
    _cancel = new QPushButton(s.tx("CloudPassphraseDialog", "Cancel"), card());
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    DialogParts::styleCancelButton(_cancel, theme.secondaryText);
    QString action;
    switch (_mode) {
    case Mode::set: action = s.tx("CloudPassphraseDialog", "Set"); break;
    case Mode::restore: action = s.tx("CloudPassphraseDialog", "Restore"); break;
    case Mode::change: action = s.tx("CloudPassphraseDialog", "Change"); break;
    case Mode::startOver: action = s.tx("CloudPassphraseDialog", "Start over"); break;
    }
    _save = new QPushButton(action, card());
    _save->setObjectName(QStringLiteral("saveButton"));
    DialogParts::styleActionButton(_save, theme.cardBorder);
    // The rule is added to the style already set and holds only while the button is enabled, so
    // the red appears once loadWarning() has released it.
    if (warns) {
        // Losing entries is the point of this button: it is red, as a delete is.
        _save->setStyleSheet(_save->styleSheet()
                             + QStringLiteral(" QPushButton:enabled { background: %1; }").arg(kErrorRed.name()));
    }
    actions->addWidget(_cancel);
    actions->addWidget(_save);
    column->addLayout(actions);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    // Enter in a field calls save() directly and does not pass through the button, which is why
    // save() tests the button's state itself. The fields that the mode lacks are null and skipped.
    for (QLineEdit *field : {_current, _passphrase, _repeat}) {
        if (field)
            connect(field, &QLineEdit::returnPressed, this, [this] { save(); });
    }
}

// Judges the text as it is typed, with the same call that save() uses, so the line and the final
// check follow one rule. An empty field shows no verdict at all.
void CloudPassphraseDialog::updateStrength()
{
    if (!_strength)
        return;
    const QString text = _passphrase->text();
    if (text.isEmpty()) {
        _strength->hide();
        return;
    }
    const PassphraseStrength::Verdict verdict = _vault.judgePassphrase(text);
    _strength->setText(PassphraseStrength::reason(verdict, S::of(_isKorean)));
    _strength->setStyleSheet(QStringLiteral("color: %1;").arg((verdict.isStrong() ? kStrongGreen : kErrorRed).name()));
    _strength->show();
}

QString CloudPassphraseDialog::strengthText() const
{
    // isHidden() tells whether the label itself was hidden, so the answer does not depend on the
    // dialog being on screen, as isVisible() would.
    return !_strength || _strength->isHidden() ? QString() : _strength->text();
}

QString CloudPassphraseDialog::warningText() const
{
    return _warning ? _warning->text() : QString();
}

// Asks how many entries exist only in the cloud copy and words the warning to match. No value
// means the copy could not be read; the function then returns early and the save button stays
// disabled.
QCoro::Task<> CloudPassphraseDialog::loadWarning()
{
    QPointer<CloudPassphraseDialog> self(this);
    const std::optional<int> lost = co_await _vault.countCloudOnlyEntries();
    if (!self)
        co_return;
    const S s = S::of(_isKorean);
    if (!lost) {
        // Without the count the user cannot know what they would give up.
        _warning->setText(s.tx("CloudPassphraseDialog", "Couldn't read the cloud copy, so what would be lost is not known. Try again later."));
        co_return;
    }
    // Keeps the number the user has been shown. save() sends it along, and the service can answer
    // lossChanged instead of going ahead.
    _warnedLoss = lost;
    // Zero, one and more have their own sentences; only the last has a placeholder, so 3 gives "3
    // entries exist only in the cloud copy and will be lost."
    if (*lost == 0) {
        // Reassurance, not a danger: drawn as the dialog's other words are.
        _warning->setText(s.tx("CloudPassphraseDialog", "Every entry of the cloud copy is also on this device: nothing will be lost."));
        _warning->setFont(AppTheme::font(13));
        _warning->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current(AppTheme::isDark).mainText.name()));
    } else if (*lost == 1)
        _warning->setText(s.tx("CloudPassphraseDialog", "1 entry exists only in the cloud copy and will be lost."));
    else
        _warning->setText(s.tx("CloudPassphraseDialog", "%1 entries exist only in the cloud copy and will be lost.").arg(*lost));
    // The flag and the button go together: the button can be pressed now, and the flag lets
    // setBusy(false) enable it again after a failed try.
    _warningReady = true;
    _save->setEnabled(true);
}

QString CloudPassphraseDialog::errorText() const
{
    // The label also carries the progress text, so during a save this returns that text and not an
    // error.
    return _error->isHidden() ? QString() : _error->text();
}

void CloudPassphraseDialog::showError(const QString &text)
{
    _error->setText(text);
    _error->show();
}

// Locks the inputs while a request runs and shows progress in the error label, in a quiet colour.
// Ending the busy state restores the red but leaves the progress text standing, so the caller must
// replace it or close the dialog. Cancel is not locked.
void CloudPassphraseDialog::setBusy(bool busy)
{
    // The flag takes part so that the end of a request cannot release the button while the number
    // of lost entries is unknown.
    _save->setEnabled(!busy && _warningReady);
    for (QLineEdit *field : {_current, _passphrase, _repeat}) {
        if (field)
            field->setEnabled(!busy);
    }
    if (_forgot)
        _forgot->setEnabled(!busy);
    _error->setStyleSheet(QStringLiteral("color: %1;")
                              .arg(busy ? AppTheme::current(AppTheme::isDark).secondaryText.name() : kErrorRed.name()));
    if (busy) {
        const S s = S::of(_isKorean);
        showError(_mode == Mode::set || _mode == Mode::restore ? s.tx("CloudPassphraseDialog", "Checking…")
                                                               : s.tx("CloudPassphraseDialog", "Sealing and uploading…"));
    }
}

// Checks run from the cheapest to the strictest, and each one stops at the first problem with a
// message. Nothing reaches the service until all of them have passed.
QCoro::Task<> CloudPassphraseDialog::save()
{
    // Covers calls that come from Enter in a field: they end here while a request is running or
    // the loss is still being counted.
    if (!_save->isEnabled())
        co_return;
    const S s = S::of(_isKorean);
    // A copy in the coroutine's frame, so it can still be used after the await without reading the
    // field again.
    const QString passphrase = _passphrase->text();
    if (_current && _current->text().isEmpty()) {
        showError(s.tx("CloudPassphraseDialog", "Enter the current passphrase."));
        co_return;
    }
    if (asksForNew()) {
        if (passphrase.size() < VaultSeal::kMinPassphraseLength) {
            showError(s.tx("CloudPassphraseDialog", "Use at least 8 characters."));
            co_return;
        }
        const PassphraseStrength::Verdict verdict = _vault.judgePassphrase(passphrase);
        if (!verdict.isStrong()) {
            // The line under the field already says why; saying it again
            // below only doubles it.
            _error->hide();
            // Makes sure the line shows the verdict on the text just submitted; the focus then
            // goes to the field that has to change.
            updateStrength();
            _passphrase->setFocus();
            co_return;
        }
        // Compared exactly as typed, with no trimming, so a trailing space in one field counts as
        // a difference.
        if (_repeat->text() != passphrase) {
            showError(s.tx("CloudPassphraseDialog", "The two passphrases differ."));
            co_return;
        }
    } else if (passphrase.isEmpty()) {
        // Only emptiness is checked when restoring. The passphrase was chosen earlier, so whether
        // it fits is for the service to say.
        showError(s.tx("CloudPassphraseDialog", "Enter the passphrase."));
        co_return;
    }
    // Taken before the first await, since the dialog may be destroyed while the service works.
    QPointer<CloudPassphraseDialog> self(this);
    setBusy(true);
    SecureCredentialsService::PassphraseResult result = SecureCredentialsService::PassphraseResult::failed;
    if (_mode == Mode::change) {
        const QString current = _current->text();
        result = co_await _vault.changeCloudPassphrase(current, passphrase);
    } else if (_mode == Mode::startOver) {
        // Copied into the frame like the passphrase, so the call does not depend on a member of
        // the dialog.
        const std::optional<int> warned = _warnedLoss;
        result = co_await _vault.startCloudOver(passphrase, warned);
    } else {
        // Setting and restoring share this call; the mode changes only the checks and the wording
        // around it.
        result = co_await _vault.provideCloudPassphrase(passphrase);
    }
    if (!self)
        co_return;
    // Must come before the switch: it enables the fields again, and a disabled field cannot take
    // the focus. It also turns the error label back to red for the messages below.
    setBusy(false);
    switch (result) {
    case SecureCredentialsService::PassphraseResult::ok:
        accept();
        break;
    case SecureCredentialsService::PassphraseResult::wrong:
        // With a current field the dialog is in change mode and that field was wrong; otherwise
        // the only passphrase entered was. The text is selected so that typing replaces it.
        if (_current) {
            _current->selectAll();
            _current->setFocus();
            showError(s.tx("CloudPassphraseDialog", "Wrong current passphrase. Nothing was changed."));
        } else {
            _passphrase->selectAll();
            showError(s.tx("CloudPassphraseDialog", "Wrong passphrase. Nothing was changed."));
        }
        break;
    // The service can refuse the length or the strength as well, so both answers are worded here
    // although the checks above cover the same rules.
    case SecureCredentialsService::PassphraseResult::tooShort:
        showError(s.tx("CloudPassphraseDialog", "Use at least 8 characters."));
        break;
    case SecureCredentialsService::PassphraseResult::tooWeak:
        showError(PassphraseStrength::reason(_vault.judgePassphrase(passphrase), s));
        break;
    case SecureCredentialsService::PassphraseResult::lossChanged:
        // Counted again before anything can be started over.
        _warningReady = false;
        // setBusy(false) has just enabled the button, so it is locked again here. This has to
        // happen before loadWarning(), which releases it once there is a new number.
        _save->setEnabled(false);
        showError(S::of(_isKorean).tx("CloudPassphraseDialog", "The cloud copy changed meanwhile. Check what will be lost and try again."));
        // Writes to the warning label and not to the error label, so the message above stays
        // readable while the count runs.
        loadWarning();
        break;
    case SecureCredentialsService::PassphraseResult::failed:
        // Each text says what state the cloud copy is in. Only for setting and restoring does it
        // simply ask for another try.
        if (_mode == Mode::change)
            showError(s.tx("CloudPassphraseDialog", "Couldn't replace the cloud copy. It is still sealed with your current passphrase."));
        else if (_mode == Mode::startOver)
            showError(s.tx("CloudPassphraseDialog", "Couldn't replace the cloud copy. Nothing was changed."));
        else
            showError(s.tx("CloudPassphraseDialog", "Couldn't apply the passphrase. Try again."));
        break;
    }
}

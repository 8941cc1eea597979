/*
 * Shows the vault as one card per stored entry, with banners about encryption and the cloud copy
 * above the list, and offers it inside a framed dialog. Data runs in a circle: the panel reads
 * entries and cloud state from the service and draws them in rebuild(), user answers go back to
 * the service through dialogs, and the service's changed signal brings on the next rebuild().
 * Dialogs are opened without blocking, so results arrive later in signal handlers and not as
 * return values. The panel and the service share no list: cards are thrown away and made again on
 * each change. The service is held by reference and must outlive the panel.
 */
#include "widgets/vault/credentials_vault_panel.h"

#include "l10n/strings.h"
#include "platform/data_protection.h"
#include "services/vault/secure_credentials_service.h"
#include "theme/app_theme.h"
#include "widgets/common/transient_notice.h"
#include "widgets/vault/cloud_passphrase_dialog.h"
#include "widgets/vault/credential_card.h"
#include "widgets/vault/credential_editor_dialog.h"
#include "widgets/vault/vault_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kDeleteRed(0xEF, 0x44, 0x44);
const QColor kPassphraseChangedGreen(0x10, 0xB9, 0x81);
constexpr int kPassphraseChangedNoticeMs = 3000;

// An invalid fill selects the look: a valid color gives a solid button with white text, while a
// default QColor() gives a borderless text button in the theme's secondary color. The delete
// dialog below uses both, passing QColor() for Cancel and kDeleteRed for Delete.
QPushButton *dialogButton(const QString &name, const QString &text, const QColor &fill, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Push buttons inside a QDialog are auto-default unless told otherwise, so Enter could press
    // one of them; for the delete question that could mean deleting by accident.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppTheme::font(13, QFont::DemiBold));
    if (fill.isValid())
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                             " padding: 7px 18px; }")
                                  .arg(fill.name()));
    else
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 7px 12px; }")
                                  .arg(AppTheme::current(AppTheme::isDark).secondaryText.name()));
    return button;
}

} // namespace

// ---------------------------------------------------------------- delete question

CredentialDeleteDialog::CredentialDeleteDialog(const CredentialEntry &entry, bool isKorean, QWidget *parent)
    : BarrierDialog(parent)
{
    setObjectName(QStringLiteral("credentialDelete"));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    // The selector names the card frame by its object name, so the background and the rounded
    // corners stay off the labels and buttons inside it.
    card()->setStyleSheet(QStringLiteral("QFrame#dialogCard { background: %1; border-radius: 16px; }").arg(theme.surface.name()));
    // The entry's label replaces %1 after the translation is looked up, so every translation has
    // to keep that marker. The finished text is stored because the label below and question() both
    // read it.
    _question = S::of(isKorean).tx("CredentialsVaultPanel", "Delete \"%1\"?").arg(entry.label);
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(12);
    // The extra "title" argument tells this "Delete" apart from the button's "Delete" further
    // down, so a language can word the heading and the action differently.
    auto *title = new QLabel(S::of(isKorean).tx("CredentialsVaultPanel", "Delete", "title"), card());
    title->setFont(AppTheme::font(17, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    auto *text = new QLabel(_question, card());
    text->setObjectName(QStringLiteral("question"));
    text->setWordWrap(true);
    text->setFont(AppTheme::font(14));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    column->addWidget(title);
    column->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = dialogButton(QStringLiteral("cancelButton"), S::of(isKorean).tx("CredentialsVaultPanel", "Cancel"), QColor(), card());
    _delete = dialogButton(QStringLiteral("deleteButton"), S::of(isKorean).tx("CredentialsVaultPanel", "Delete"), kDeleteRed, card());
    actions->addWidget(_cancel);
    actions->addWidget(_delete);
    column->addLayout(actions);
    // Both buttons end the dialog through QDialog's own result codes. Nothing is deleted here;
    // confirmDelete() reads the code and acts on it.
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_delete, &QPushButton::clicked, this, &QDialog::accept);
}

QString CredentialDeleteDialog::question() const
{
    return _question;
}

// ---------------------------------------------------------------- panel

CredentialsVaultPanel::CredentialsVaultPanel(SecureCredentialsService &vault, bool isKorean, QWidget *parent)
    : QWidget(parent)
    , _svc(vault)
    , _isKorean(isKorean)
{
    // The column is built from top to bottom in the order it appears: intro banner, cloud prompt,
    // passphrase row, add button, then the stack with the list or the empty state. The prompt and
    // the passphrase row are both built up front, and rebuild() only switches their visibility and
    // text.
    setObjectName(QStringLiteral("credentialsVaultPanel"));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("introBanner"));
    // The accent color with a low alpha, 46 of 255 on dark and 20 on light, so the theme's surface
    // shows through. It is used again as the hover fill of the outlined buttons below.
    const QColor tint(AppTheme::accentBlue.red(), AppTheme::accentBlue.green(), AppTheme::accentBlue.blue(),
                      AppTheme::isDark ? 46 : 20);
    // HexArgb writes the alpha into the style sheet as #AARRGGBB. The plain name() used for opaque
    // colors drops the alpha, and the banner would come out in full accent blue.
    banner->setStyleSheet(QStringLiteral("QFrame#introBanner { background: %1; border: 1px solid %2; border-radius: 12px; }")
                              .arg(tint.name(QColor::HexArgb),
                                   QColor(tint.red(), tint.green(), tint.blue(), AppTheme::isDark ? 90 : 60).name(QColor::HexArgb)));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    bannerRow->setSpacing(10);
    bannerRow->addWidget(new VaultIconLabel(VaultIcons::Kind::shield, 20, AppTheme::accentBlue, banner), 0, Qt::AlignTop);
    // Where the key is kept is asked once, here, and rebuild() does not touch this label, so the
    // sentence stays as it is for the life of the panel.
    _intro = new QLabel(introText(_isKorean, _svc.protection().keyPlace() == DataProtection::KeyPlace::keyring), banner);
    _intro->setObjectName(QStringLiteral("introText"));
    _intro->setWordWrap(true);
    _intro->setFont(AppTheme::font(12));
    _intro->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(theme.mainText.name()));
    bannerRow->addWidget(_intro, 1);
    column->addWidget(banner);
    column->addSpacing(12);

    // The cloud copy's passphrase, asked for here while the copy waits for it.
    auto *prompt = new QFrame(this);
    _cloudPrompt = prompt;
    prompt->setObjectName(QStringLiteral("cloudPrompt"));
    const QColor amber(0xF5, 0x9E, 0x0B);
    prompt->setStyleSheet(QStringLiteral("QFrame#cloudPrompt { background: %1; border: 1px solid %2; border-radius: 12px; }")
                              .arg(QColor(amber.red(), amber.green(), amber.blue(), AppTheme::isDark ? 46 : 24).name(QColor::HexArgb),
                                   QColor(amber.red(), amber.green(), amber.blue(), 110).name(QColor::HexArgb)));
    auto *promptRow = new QHBoxLayout(prompt);
    promptRow->setContentsMargins(12, 10, 12, 10);
    promptRow->setSpacing(10);
    promptRow->addWidget(new VaultIconLabel(VaultIcons::Kind::lock, 20, amber, prompt), 0, Qt::AlignTop);
    // Created without text, as is the button below; rebuild() fills in both from the lock state
    // before the prompt is needed.
    _cloudPromptText = new QLabel(prompt);
    _cloudPromptText->setObjectName(QStringLiteral("cloudPromptText"));
    _cloudPromptText->setWordWrap(true);
    _cloudPromptText->setFont(AppTheme::font(12));
    _cloudPromptText->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(theme.mainText.name()));
    promptRow->addWidget(_cloudPromptText, 1);
    _cloudPromptButton = new QPushButton(prompt);
    _cloudPromptButton->setObjectName(QStringLiteral("cloudPromptButton"));
    _cloudPromptButton->setAutoDefault(false);
    _cloudPromptButton->setCursor(Qt::PointingHandCursor);
    _cloudPromptButton->setFont(AppTheme::font(12, QFont::DemiBold));
    _cloudPromptButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                                     " padding: 6px 12px; }")
                                          .arg(AppTheme::accentBlue.name()));
    // One button serves both waiting states. rebuild() changes its caption, while the dialog gets
    // the service and can tell from it which passphrase is wanted.
    connect(_cloudPromptButton, &QPushButton::clicked, this, [this] { openPassphraseDialog(); });
    promptRow->addWidget(_cloudPromptButton, 0, Qt::AlignVCenter);
    column->addWidget(prompt);
    // A widget of its own rather than addSpacing(), because layout spacing cannot be hidden.
    // rebuild() hides it along with the prompt, so no 12 pixel hole is left behind when the cloud
    // copy is open.
    _cloudPromptGap = new QWidget(this);
    _cloudPromptGap->setFixedHeight(12);
    column->addWidget(_cloudPromptGap);

    // The passphrase of a copy in use can be changed here (or replaced when forgotten).
    _passphraseRow = new QWidget(this);
    _passphraseRow->setObjectName(QStringLiteral("passphraseRow"));
    auto *passphraseLine = new QHBoxLayout(_passphraseRow);
    // The 10 pixels under the row belong to its own margins and so vanish with it when it is
    // hidden, which is why this row needs no separate gap widget.
    passphraseLine->setContentsMargins(4, 0, 0, 10);
    passphraseLine->setSpacing(8);
    auto *passphraseText = new QLabel(S::of(_isKorean).tx("CredentialsVaultPanel", "The cloud copy is sealed with your vault passphrase."),
                                      _passphraseRow);
    passphraseText->setWordWrap(true);
    passphraseText->setFont(AppTheme::font(12));
    passphraseText->setStyleSheet(QStringLiteral("color: %1;").arg(theme.secondaryText.name()));
    passphraseLine->addWidget(passphraseText, 1);
    _changePassphrase = new QPushButton(S::of(_isKorean).tx("CredentialsVaultPanel", "Change passphrase"), _passphraseRow);
    _changePassphrase->setObjectName(QStringLiteral("changePassphraseButton"));
    _changePassphrase->setAutoDefault(false);
    _changePassphrase->setCursor(Qt::PointingHandCursor);
    _changePassphrase->setFont(AppTheme::font(12, QFont::DemiBold));
    _changePassphrase->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                                    " border-radius: 8px; padding: 5px 10px; }"
                                                    " QPushButton:hover { background: %3; }"
                                                    " QPushButton:focus { border: 2px solid %1; }")
                                         .arg(AppTheme::accentBlue.name(), theme.cardBorder.name(), tint.name(QColor::HexArgb)));
    connect(_changePassphrase, &QPushButton::clicked, this, [this] { openChangePassphraseDialog(); });
    passphraseLine->addWidget(_changePassphrase, 0, Qt::AlignVCenter);
    column->addWidget(_passphraseRow);

    _add = new QPushButton(S::of(_isKorean).tx("CredentialsVaultPanel", "Add credential"), this);
    _add->setObjectName(QStringLiteral("addButton"));
    _add->setIcon(VaultIcons::icon(VaultIcons::Kind::plus, 16, AppTheme::accentBlue));
    _add->setIconSize(QSize(16, 16));
    _add->setCursor(Qt::PointingHandCursor);
    _add->setAutoDefault(false);
    _add->setFont(AppTheme::font(13, QFont::DemiBold));
    // The focused button shows it: a solid edge where the dashed one was.
    _add->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1.5px dashed %2;"
                                       " border-radius: 10px; padding: 9px; }"
                                       " QPushButton:hover { background: %3; }"
                                       " QPushButton:focus { border: 2px solid %1; }")
                            .arg(AppTheme::accentBlue.name(),
                                 QColor(AppTheme::accentBlue.red(), AppTheme::accentBlue.green(), AppTheme::accentBlue.blue(), 120)
                                     .name(QColor::HexArgb),
                                 tint.name(QColor::HexArgb)));
    // The lambda drops the bool that clicked carries, so openEditor() runs with its default of no
    // existing entry and starts a new one.
    connect(_add, &QPushButton::clicked, this, [this] { openEditor(); });
    column->addWidget(_add);
    column->addSpacing(14);

    _stack = new QStackedWidget(this);
    auto *scroll = new QScrollArea(_stack);
    scroll->setObjectName(QStringLiteral("entryList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list widget take the viewport's width, so cards stretch and shrink with the panel.
    // That goes together with the horizontal scroll bar being off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list sits on the dialog's own surface, in either theme.
    QPalette surface = scroll->palette();
    surface.setColor(QPalette::Window, theme.surface);
    surface.setColor(QPalette::Base, theme.surface);
    scroll->setPalette(surface);
    // The viewport is a separate widget that paints the area behind the list, so it gets the same
    // palette as the scroll area and the list itself.
    scroll->viewport()->setPalette(surface);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it and the cards in it.
    _list = new QWidget;
    _list->setPalette(surface);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(8);
    // This stretch must remain the last item of the layout. It pushes a short list to the top, and
    // rebuild() counts on it when it works out where to insert a card.
    _listLayout->addStretch(1);
    scroll->setWidget(_list);

    _empty = new QWidget(_stack);
    _empty->setObjectName(QStringLiteral("emptyState"));
    auto *emptyColumn = new QVBoxLayout(_empty);
    // One part of stretch above and two below place the icon and text a little higher than the
    // middle: 300 spare pixels split into 100 above and 200 below.
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new VaultIconLabel(VaultIcons::Kind::lock, 36, theme.secondaryText, _empty), 0, Qt::AlignHCenter);
    auto *emptyText = new QLabel(S::of(_isKorean).tx("CredentialsVaultPanel", "No credentials saved yet"), _empty);
    emptyText->setFont(AppTheme::font(13));
    emptyText->setStyleSheet(QStringLiteral("color: %1;").arg(theme.secondaryText.name()));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(2);

    // The order matters: rebuild() reaches the scroll area as widget(0), since no member keeps a
    // pointer to it.
    _stack->addWidget(scroll);
    _stack->addWidget(_empty);
    column->addWidget(_stack, 1);

    // Connected before ensureLoaded() is called, so a notification sent during the load is not
    // missed. The direct rebuild() covers a vault that is loaded already and may have nothing new
    // to announce.
    connect(&_svc, &SecureCredentialsService::changed, this, &CredentialsVaultPanel::rebuild);
    rebuild();
    // Not awaited: the panel shows the empty state until the load notifies.
    _svc.ensureLoaded();
}

bool CredentialsVaultPanel::showsEmptyState() const
{
    return _stack->currentWidget() == _empty;
}

// Static and free of panel state, so the wording for either key place can be obtained without
// building a panel. The two texts differ only in where the key is kept.
QString CredentialsVaultPanel::introText(bool isKorean, bool keyring)
{
    if (keyring)
        return S::of(isKorean).tx("CredentialsVaultPanel", "IDs and passwords saved here are encrypted on this device with a key kept in your desktop "
                    "keyring. The cloud copy leaves this device only sealed with your vault passphrase. When the AI "
                    "agent needs to log in to a service, it will automatically pick a matching entry.");
    return S::of(isKorean).tx("CredentialsVaultPanel", "IDs and passwords saved here are encrypted on this device with a key kept in a key file only your "
                "user account can read. The cloud copy leaves this device only sealed with your vault passphrase. "
                "When the AI agent needs to log in to a service, it will automatically pick a matching entry.");
}

// The common last step for the three passphrase dialogs, so that each of them can lead to starting
// over. The dialog deletes itself once closed, so the returned pointer is good only while it is
// open; a caller that keeps it longer needs a QPointer.
CloudPassphraseDialog *CredentialsVaultPanel::showPassphraseDialog(CloudPassphraseDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &CloudPassphraseDialog::startOverRequested, this, [this] { openStartOverDialog(); });
    dialog->open();
    return dialog;
}

CloudPassphraseDialog *CredentialsVaultPanel::openPassphraseDialog()
{
    return showPassphraseDialog(new CloudPassphraseDialog(_svc, _isKorean, this));
}

CloudPassphraseDialog *CredentialsVaultPanel::openChangePassphraseDialog()
{
    // Goes through the shared helper first and then adds its own handler. The dialog is already
    // open by then, but it cannot be accepted by the user until control is back in the event loop,
    // so the connection is in time.
    CloudPassphraseDialog *dialog =
        showPassphraseDialog(new CloudPassphraseDialog(_svc, CloudPassphraseDialog::Mode::change, _isKorean, this));
    // The dialog closes on success; the change is said in words, not left
    // to be guessed from a closed dialog.
    connect(dialog, &QDialog::accepted, this, [this] {
        TransientNotice::show(this, S::of(_isKorean).tx("CredentialsVaultPanel", "Vault passphrase changed."), false,
                              kPassphraseChangedGreen, kPassphraseChangedNoticeMs);
    });
    return dialog;
}

CloudPassphraseDialog *CredentialsVaultPanel::openStartOverDialog()
{
    return showPassphraseDialog(new CloudPassphraseDialog(_svc, CloudPassphraseDialog::Mode::startOver, _isKorean, this));
}

// Draws everything that depends on the vault's state anew: the cloud prompt, the passphrase row,
// the cards and the choice between list and empty state. It runs once from the constructor and
// then on each changed signal, and it only reads from the service, so it cannot set off another
// change by writing to it.
void CredentialsVaultPanel::rebuild()
{
    using Lock = SecureCredentialsService::CloudLock;
    // Read once, so the prompt, its gap, its texts and the passphrase row all follow the same
    // state.
    const Lock lock = _svc.cloudLock();
    _cloudPrompt->setVisible(lock != Lock::open);
    _cloudPromptGap->setVisible(lock != Lock::open);
    // With the lock open neither branch runs and the old texts remain, which does no harm because
    // the prompt is hidden then.
    if (lock == Lock::needsNewPassphrase) {
        _cloudPromptText->setText(S::of(_isKorean).tx("CredentialsVaultPanel", "Set a vault passphrase to use the cloud copy. Nothing is sent until you do."));
        _cloudPromptButton->setText(S::of(_isKorean).tx("CredentialsVaultPanel", "Set passphrase"));
    } else if (lock == Lock::needsPassphrase) {
        _cloudPromptText->setText(S::of(_isKorean).tx("CredentialsVaultPanel", "A cloud copy sealed on another device is waiting. Enter your vault passphrase to restore it."));
        _cloudPromptButton->setText(S::of(_isKorean).tx("CredentialsVaultPanel", "Enter passphrase"));
    }
    // An open lock alone is not enough to offer a change of passphrase: a cloud must be
    // configured, an account present and the key held here. If one of these is lacking, the row
    // stays hidden, and as the prompt needs a lock that is not open, the two never show together.
    _passphraseRow->setVisible(lock == Lock::open && _svc.isCloudConfigured() && _svc.account() && _svc.hasCloudKey());

    // deleteLater() waits until control returns to the event loop, so a card with a handler still
    // running is not destroyed under it. The old cards stay in the layout until then, but clearing
    // _cards at once means cards() never returns one that is about to go.
    for (CredentialCard *card : std::as_const(_cards))
        card->deleteLater();
    _cards.clear();
    const QList<CredentialEntry> entries = _svc.entries();
    for (const CredentialEntry &entry : entries) {
        auto *card = new CredentialCard(entry, _isKorean, _list);
        // The card hands over its entry with the signal, so the panel needs no lookup from card to
        // entry.
        connect(card, &CredentialCard::editRequested, this, [this](const CredentialEntry &e) { openEditor(e); });
        connect(card, &CredentialCard::deleteRequested, this, [this](const CredentialEntry &e) { confirmDelete(e); });
        // Inserts just before the closing stretch, which keeps the entries in the service's order.
        // With two old cards still waiting for deletion the layout counts 3, so the first new card
        // goes to index 2 and the next to 3; when the old ones disappear, the new ones are left in
        // sequence above the stretch.
        _listLayout->insertWidget(_listLayout->count() - 1, card);
        _cards.append(card);
    }
    _stack->setCurrentWidget(entries.isEmpty() ? _empty : _stack->widget(0));
}

// The entry is stored when the dialog finishes, not when this returns. The returned dialog is
// still open and deletes itself after closing.
CredentialEditorDialog *CredentialsVaultPanel::openEditor(const std::optional<CredentialEntry> &existing)
{
    auto *dialog = new CredentialEditorDialog(existing, _isKorean, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The handler may run long after this call, so it holds a guarded pointer, which turns null if
    // the service is destroyed first, rather than relying on the reference.
    QPointer<SecureCredentialsService> vault(&_svc);
    const bool isNew = !existing;
    // Using the dialog in here is sound because deletion on close is deferred, so it still exists
    // while finished is being delivered. With the panel as context, the handler is dropped if the
    // panel goes first.
    connect(dialog, &QDialog::finished, this, [dialog, vault, isNew](int code) {
        // Three things must hold before anything is written: the user accepted, the editor
        // produced an entry, and the service still exists. Otherwise the answer is discarded
        // without a message.
        if (code != QDialog::Accepted || !dialog->result() || !vault)
            return;
        // Each completes on its own and notifies the panel.
        if (isNew)
            vault->add(*dialog->result());
        else
            vault->update(*dialog->result());
    });
    dialog->open();
    return dialog;
}

CredentialDeleteDialog *CredentialsVaultPanel::confirmDelete(const CredentialEntry &entry)
{
    auto *dialog = new CredentialDeleteDialog(entry, _isKorean, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SecureCredentialsService> vault(&_svc);
    // Copied because the lambda outlives this call, while entry is a reference that may belong to
    // a card a later rebuild() removes. The id is all the deletion needs.
    const QString id = entry.id;
    connect(dialog, &QDialog::finished, this, [vault, id](int code) {
        // The card is not removed here. It disappears when the service reports the change and
        // rebuild() runs.
        if (code == QDialog::Accepted && vault)
            vault->deleteEntry(id);
    });
    dialog->open();
    return dialog;
}

// ---------------------------------------------------------------- the settings panel's window

CredentialsVaultDialog *CredentialsVaultDialog::showVault(QWidget *host, SecureCredentialsService &vault, bool isKorean)
{
    // The dialog is allocated on the heap and deletes itself on closing, so the caller may ignore
    // the result. open() returns at once, and the caller goes on while the window is shown.
    auto *dialog = new CredentialsVaultDialog(vault, isKorean, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

CredentialsVaultDialog::CredentialsVaultDialog(SecureCredentialsService &vault, bool isKorean, QWidget *parent)
    : BarrierDialog(parent)
{
    setObjectName(QStringLiteral("credentialsVaultDialog"));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    card()->setStyleSheet(QStringLiteral("QFrame#dialogCard { background: %1; border-radius: 16px; }").arg(theme.surface.name()));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 8, 10);
    header->setSpacing(8);
    header->addWidget(new VaultIconLabel(VaultIcons::Kind::shield, 20, AppTheme::accentBlue, card()));
    auto *title = new QLabel(S::of(isKorean).tx("CredentialsVaultPanel", "Credentials Vault"), card());
    title->setObjectName(QStringLiteral("vaultTitle"));
    title->setFont(AppTheme::font(16, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    header->addWidget(title, 1);
    auto *close = new QToolButton(card());
    close->setObjectName(QStringLiteral("closeButton"));
    // The button has only an icon, so the name gives screen readers something to say; the tooltip
    // reuses it to keep both in the same words.
    close->setAccessibleName(S::of(isKorean).tx("CredentialsVaultPanel", "Close"));
    close->setToolTip(close->accessibleName());
    close->setIcon(VaultIcons::icon(VaultIcons::Kind::close, 18, theme.secondaryText));
    close->setIconSize(QSize(18, 18));
    close->setFixedSize(32, 32);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 16px; }"
                                        " QToolButton:hover { background: %1; }")
                             .arg(theme.divider.name()));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    auto *divider = new QFrame(card());
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.divider.name()));
    column->addWidget(divider);

    auto *inset = new QVBoxLayout;
    inset->setContentsMargins(16, 12, 16, 12);
    // The panel saves each change as it is made, so this window has no Save button and closing it
    // through reject() loses nothing that was already confirmed.
    _panel = new CredentialsVaultPanel(vault, isKorean, card());
    inset->addWidget(_panel);
    column->addLayout(inset, 1);
}

// Reads _panel, which is set near the end of the constructor, so this must not be asked for before
// construction is complete.
QWidget *CredentialsVaultDialog::firstFocus() const
{
    // Ready for the vault's own first step rather than on the close mark.
    return _panel->addButton();
}

// Takes the preferred size, or whatever the dialog leaves inside kSideMargin on both sides if that
// is smaller, and centers it. In a dialog of 1000 by 800 with room for the margins, the card is
// 460 by 560 at x = (1000 - 460) / 2 = 270 and y = (800 - 560) / 2 = 120.
QRect CredentialsVaultDialog::cardRect() const
{
    const int width = std::min(kWidth, this->width() - 2 * kSideMargin);
    const int height = std::min(kHeight, this->height() - 2 * kSideMargin);
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

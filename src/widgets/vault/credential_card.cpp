/*
 * Builds the card once, in the constructor, from its own copy of a login, and leaves out the rows
 * of fields that are missing or empty. Later only the password row changes: the eye flips a flag
 * through setRevealed, and refreshPassword redraws text, icon and names from it. Both copy buttons
 * end in one helper that picks the clipboard by whether the value is secret and then shows a short
 * notice. Edit and Delete change nothing here; they emit the entry and leave the work to whoever
 * is connected.
 */
#include "widgets/vault/credential_card.h"

#include "l10n/strings.h"
#include "services/vault/sensitive_clipboard.h"
#include "theme/app_theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/transient_notice.h"
#include "widgets/vault/vault_icons.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kDeleteRed(0xEF, 0x44, 0x44);

} // namespace

// Child widgets are made once and the entry is not changed afterwards, so a changed login needs a
// new card. Theme colours are also read here, which means a later theme switch does not recolour
// an existing card, apart from the eye icon at its next toggle.
CredentialCard::CredentialCard(CredentialEntry entry, bool isKorean, QWidget *parent)
    : QFrame(parent)
    , _entry(std::move(entry))
    , _isKorean(isKorean)
{
    // The name must match the selector in the style sheet below. QLabel is itself a QFrame, so a
    // rule without the name would draw the card's border around the labels inside it too.
    setObjectName(QStringLiteral("credentialCard"));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    setStyleSheet(QStringLiteral("QFrame#credentialCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(theme.card.name(), theme.cardBorder.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 10, 8);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *label = new ElidedLabel(1, this);
    label->setObjectName(QStringLiteral("labelText"));
    label->setFont(AppTheme::font(14, QFont::DemiBold));
    label->setColor(theme.mainText);
    label->setText(_entry.label);
    // The stretch gives the label whatever width the chip leaves. The chip is capped at 180
    // pixels, so a long service name cannot push the label out.
    header->addWidget(label, 1);
    if (_entry.service && !_entry.service->isEmpty()) {
        auto *chip = new QLabel(*_entry.service, this);
        chip->setObjectName(QStringLiteral("serviceChip"));
        chip->setFont(AppTheme::font(11, QFont::Medium));
        // The accent colour gets an alpha of 60 out of 255 on dark and 28 on light, and HexArgb is
        // needed to carry it: plain name() drops the alpha and the chip would turn solid.
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }")
                                .arg(QColor(AppTheme::accentBlue.red(), AppTheme::accentBlue.green(),
                                            AppTheme::accentBlue.blue(), AppTheme::isDark ? 60 : 28)
                                         .name(QColor::HexArgb),
                                     AppTheme::isDark ? QStringLiteral("#93B4FF") : AppTheme::accentBlue.name()));
        chip->setMaximumWidth(180);
        header->addWidget(chip, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    if (_entry.username && !_entry.username->isEmpty()) {
        auto *value = new ElidedLabel(1, this);
        value->setObjectName(QStringLiteral("usernameValue"));
        value->setFont(AppTheme::font(13));
        value->setColor(theme.mainText);
        value->setText(*_entry.username);
        // The handler captures this string by value, so it holds its own text and does not reach
        // back into the optional when clicked.
        const QString user = *_entry.username;
        column->addWidget(row(QStringLiteral("usernameRow"), int(VaultIcons::Kind::person), QStringLiteral("ID"), value,
                              nullptr, [this, user] {
                                  copy(user, false, S::of(_isKorean).tx("CredentialCard", "ID copied"));
                              }));
    }

    if (_entry.password && !_entry.password->isEmpty()) {
        // _password and _eye are set together or both stay null. refreshPassword relies on that
        // and tests only the first.
        _password = new ElidedLabel(1, this);
        _password->setObjectName(QStringLiteral("passwordValue"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(13);
        _password->setFont(mono);
        _password->setColor(theme.mainText);
        // The tooltip is left empty here because refreshPassword, called below, sets it along with
        // the icon that matches the state.
        _eye = smallButton(QStringLiteral("eyeButton"), int(VaultIcons::Kind::eye), QString());
        connect(_eye, &QToolButton::clicked, this, [this] { setRevealed(!_revealed); });
        const QString password = *_entry.password;
        column->addWidget(row(QStringLiteral("passwordRow"), int(VaultIcons::Kind::key),
                              S::of(_isKorean).tx("CredentialCard", "Password"), _password, _eye, [this, password] {
                                  // The password itself, masked or not.
                                  copy(password, true, S::of(_isKorean).tx("CredentialCard", "Password copied"));
                              }));
        // Must come after both the label and the eye exist. It puts the masked text in the label,
        // which has had no text until now.
        refreshPassword();
    }

    // Notes of nothing but spaces or line breaks count as empty, but notes that do show keep their
    // text untrimmed.
    if (_entry.notes && !_entry.notes->trimmed().isEmpty()) {
        auto *notes = new ElidedLabel(3, this);
        notes->setObjectName(QStringLiteral("notesText"));
        notes->setFont(AppTheme::font(12));
        notes->setColor(theme.secondaryText);
        notes->setText(*_entry.notes);
        column->addWidget(notes);
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(2);
    actions->addStretch(1);
    // Makes one button of the bottom line and adds it at once, so the order of the calls is the
    // order on screen. The one colour given tints both icon and text.
    const auto action = [&](const QString &name, VaultIcons::Kind kind, const QString &text, const QColor &color) {
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setText(text);
        button->setIcon(VaultIcons::icon(kind, 14, color));
        button->setIconSize(QSize(14, 14));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(AppTheme::font(12, QFont::Medium));
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; border-radius: 6px; padding: 4px 8px; }"
                                             " QToolButton:hover { background: %2; }")
                                  .arg(color.name(), theme.divider.name()));
        actions->addWidget(button);
        return button;
    };
    QToolButton *edit = action(QStringLiteral("editButton"), VaultIcons::Kind::pencil, S::of(_isKorean).tx("CredentialCard", "Edit"),
                               theme.secondaryText);
    QToolButton *remove =
        action(QStringLiteral("deleteButton"), VaultIcons::Kind::bin, S::of(_isKorean).tx("CredentialCard", "Delete"), kDeleteRed);
    // The signal carries a reference to the card's own member. A directly connected slot that
    // deletes the card must copy the entry first if it still needs it.
    connect(edit, &QToolButton::clicked, this, [this] { Q_EMIT editRequested(_entry); });
    connect(remove, &QToolButton::clicked, this, [this] { Q_EMIT deleteRequested(_entry); });
    column->addLayout(actions);
}

// Clamping keeps very short and very long passwords from showing their length: 2 characters give 4
// bullets, 8 give 8 and 30 give 12. An empty password would also give 4, but the constructor makes
// no row for one.
QString CredentialCard::maskedPassword(const QString &password)
{
    return QString(std::clamp<qsizetype>(password.size(), 4, 12), QChar(0x2022));
}

// Sets the state outright, so repeating a call does no harm. On a card without a password the flag
// still changes, but nothing on screen does.
void CredentialCard::setRevealed(bool revealed)
{
    _revealed = revealed;
    refreshPassword();
}

// Brings the password row in line with _revealed. Every change of the flag has to be followed by
// this call, or text and eye would disagree.
void CredentialCard::refreshPassword()
{
    if (!_password)
        return;
    const QString password = _entry.password.value_or(QString());
    _password->setText(_revealed ? password : maskedPassword(password));
    const QColor tint = AppTheme::current(AppTheme::isDark).secondaryText;
    // The icon stands for what a click will do, not for the present state: the crossed kind while
    // the password shows, the plain eye while it is masked. Tooltip and accessible name follow the
    // same rule.
    _eye->setIcon(VaultIcons::icon(_revealed ? VaultIcons::Kind::eyeOff : VaultIcons::Kind::eye, 16, tint));
    _eye->setToolTip(_revealed ? S::of(_isKorean).tx("CredentialCard", "Hide") : S::of(_isKorean).tx("CredentialCard", "Show"));
    _eye->setAccessibleName(_revealed ? S::of(_isKorean).tx("CredentialCard", "Hide password")
                                      : S::of(_isKorean).tx("CredentialCard", "Show password"));
}

// The icon kind travels as an int because the class header does not include the icon header; it is
// cast back here.
QToolButton *CredentialCard::smallButton(const QString &objectName, int iconKind, const QString &tooltip)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(VaultIcons::icon(VaultIcons::Kind(iconKind), 16, theme.secondaryText));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(28, 28);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; }"
                                         " QToolButton:hover { background: %1; }")
                              .arg(theme.divider.name()));
    return button;
}

// Lays out icon, caption, value, an optional extra button and the copy button. The value and the
// extra button arrive as children of the card and are handed to the row, which then owns them.
QWidget *CredentialCard::row(const QString &objectName, int iconKind, const QString &label, QWidget *value,
                             QToolButton *trailing, const std::function<void()> &copyAction)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *line = new QWidget(this);
    line->setObjectName(objectName);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new VaultIconLabel(VaultIcons::Kind(iconKind), 15, theme.secondaryText, line));
    auto *caption = new QLabel(label, line);
    caption->setFont(AppTheme::font(12));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(theme.secondaryText.name()));
    // One fixed width for the captions makes the values of both rows start at the same place,
    // whatever the caption text.
    caption->setFixedWidth(kRowLabelWidth);
    layout->addWidget(caption);
    value->setParent(line);
    layout->addWidget(value, 1, Qt::AlignVCenter);
    if (trailing) {
        trailing->setParent(line);
        layout->addWidget(trailing);
    }
    // The row's object name decides the copy button's names. Any name but "passwordRow" is treated
    // as the user name, so a third kind of row would need a case of its own here.
    QToolButton *copyButton = smallButton(objectName == QLatin1String("passwordRow") ? QStringLiteral("copyPassword")
                                                                                      : QStringLiteral("copyUsername"),
                                          int(VaultIcons::Kind::copy), S::of(_isKorean).tx("CredentialCard", "Copy"));
    copyButton->setParent(line);
    // Two copy icons sit on one card: each says what it copies.
    copyButton->setAccessibleName(objectName == QLatin1String("passwordRow") ? S::of(_isKorean).tx("CredentialCard", "Copy password")
                                                                             : S::of(_isKorean).tx("CredentialCard", "Copy ID"));
    // The connection keeps its own copy of the function and ends with the card, so the card
    // pointer captured by the callers stays valid for as long as it can be called.
    connect(copyButton, &QToolButton::clicked, this, copyAction);
    layout->addWidget(copyButton);
    return line;
}

// A secret goes through SensitiveClipboard and must not take the plain branch, which leaves the
// text on the system clipboard like any other copy.
void CredentialCard::copy(const QString &value, bool secret, const QString &notice)
{
    if (secret)
        SensitiveClipboard::instance().copy(value);
    else
        QGuiApplication::clipboard()->setText(value);
    // Shown on the window rather than the card, so the notice is not bound to the card's small
    // area. It is given 1000 ms.
    TransientNotice::show(window(), notice, false, QColor(0x33, 0x33, 0x33), kNoticeMs);
}

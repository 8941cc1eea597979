/*
 * Builds a themed prompt on the card of a BarrierDialog. The constructor lays out the title row,
 * and the add methods append text, bullets and an input field to one column in the order they are
 * called, so setButtons belongs last. The buttons end the dialog through accept and reject, and
 * the caller then takes the typed text from value(). Only one field is tracked: a second addField
 * would leave the first on screen but out of reach of value().
 */
#include "widgets/settings/settings_prompt_dialog.h"

#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SettingsPromptDialog::SettingsPromptDialog(const QString &title, std::optional<GlyphIcon::Kind> icon, QWidget *parent)
    : BarrierDialog(parent)
{
    setObjectName(QStringLiteral("settingsPromptDialog"));
    // The dialog deletes itself on close, so a caller that reads value() after a wait has to
    // switch this off first, as SettingsPanel::ask does.
    setAttribute(Qt::WA_DeleteOnClose);
    const ThemeData t = AppTheme::current(AppTheme::isDark);
    // The numbers follow the arguments, not their place in the text: %1 is the text colour, %2 the
    // field background, %3 its border and %4 the card itself.
    card()->setStyleSheet(QStringLiteral("QFrame#dialogCard { background: %4; border-radius: 16px; }"
                                         "QLabel { color: %1; background: transparent; }"
                                         "QLineEdit { color: %1; background: %2;"
                                         " border: 1px solid %3; border-radius: 8px; padding: 7px 9px; }")
                              .arg(t.mainText.name(), t.card.name(), t.cardBorder.name(), t.surface.name()));
    _column = new QVBoxLayout(card());
    _column->setContentsMargins(22, 20, 22, 16);
    _column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    if (icon) {
        auto *glyph = new GlyphLabel(*icon, 20, card());
        glyph->setColor(AppTheme::accentBlue);
        head->addWidget(glyph);
    }
    auto *label = new QLabel(title, card());
    label->setObjectName(QStringLiteral("promptTitle"));
    label->setFont(AppTheme::font(16, QFont::Bold));
    label->setWordWrap(true);
    // The stretch gives the title the width left beside the glyph, so a long one wraps there.
    head->addWidget(label, 1);
    _column->addLayout(head);
}

void SettingsPromptDialog::addText(const QString &text, bool smallGrey)
{
    auto *label = new QLabel(text, card());
    label->setWordWrap(true);
    label->setFont(AppTheme::font(smallGrey ? 11 : 13));
    // The label's own style sheet takes precedence over the colour the card's sheet sets for
    // labels.
    if (smallGrey)
        label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current(AppTheme::isDark).secondaryText.name()));
    _column->addWidget(label);
}

void SettingsPromptDialog::addBullet(const QString &text)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *glyph = new GlyphLabel(GlyphIcon::Kind::checkCircle, 16, card());
    glyph->setColor(AppTheme::accentBlue);
    // Keeps the check mark beside the first line when the text wraps.
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *label = new QLabel(text, card());
    label->setWordWrap(true);
    label->setFont(AppTheme::font(12));
    row->addWidget(label, 1);
    _column->addLayout(row);
}

QLineEdit *SettingsPromptDialog::addField(const QString &text, const QString &hint, bool password, bool enterAccepts)
{
    _field = new QLineEdit(text, card());
    _field->setObjectName(QStringLiteral("promptField"));
    _field->setPlaceholderText(hint);
    if (password)
        _field->setEchoMode(QLineEdit::Password);
    // The buttons have autoDefault off, so without this connection Enter in the field does not
    // close the dialog.
    if (enterAccepts)
        connect(_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    _column->addWidget(_field);
    return _field;
}

// The filled look is a solid accent button, used by the consent prompts; otherwise the confirm
// button is plain accent-coloured text.
void SettingsPromptDialog::setButtons(const QString &cancel, const QString &confirm, bool filled)
{
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(cancel, card());
    _cancel->setObjectName(QStringLiteral("promptCancel"));
    _cancel->setFlat(true);
    _cancel->setAutoDefault(false);
    _confirm = new QPushButton(confirm, card());
    _confirm->setObjectName(QStringLiteral("promptConfirm"));
    // Enter never presses a button by itself: only the field decides.
    _confirm->setAutoDefault(false);
    const ThemeData t = AppTheme::current(AppTheme::isDark);
    _cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; }")
                               .arg(t.secondaryText.name()));
    _confirm->setStyleSheet(filled ? QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                                    " border-radius: 8px; padding: 8px 16px; font-weight: 600; }")
                                         .arg(AppTheme::accentBlue.name())
                                   : QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px;"
                                                    " font-weight: 600; }")
                                         .arg(AppTheme::accentBlue.name()));
    actions->addWidget(_cancel);
    actions->addWidget(_confirm);
    _column->addLayout(actions);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

// A prompt without a field gives an empty string, so acceptance has to be read from the dialog's
// result.
QString SettingsPromptDialog::value() const
{
    return _field ? _field->text() : QString();
}

void SettingsPromptDialog::showEvent(QShowEvent *event)
{
    // The base class handles the event first; the field then takes the focus, so typing can start
    // without a click.
    BarrierDialog::showEvent(event);
    if (_field)
        _field->setFocus();
}

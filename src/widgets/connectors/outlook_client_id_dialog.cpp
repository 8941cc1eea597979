/*
 * Shows a card that asks for the client ID of an Outlook connection and ends as accepted or
 * rejected. The constructor creates the controls on the base dialog's card, styles them, lays them
 * out and connects them. The field's text is the only state: each change runs updateSave, which
 * enables the save button by what clientId() returns, and Return in the field obeys that button.
 * The dialog does not store the ID itself; it is read through clientId().
 */
#include "widgets/connectors/outlook_client_id_dialog.h"

#include "theme/app_theme.h"
#include "widgets/common/dialog_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The controls can take card() as parent in the initializer list because the BarrierDialog base is
// constructed before them. A non-empty initial value appears in the field, ready to edit.
OutlookClientIdDialog::OutlookClientIdDialog(const QString &initial, const S &s, bool dark, QWidget *parent)
    : BarrierDialog(parent)
    , _title(new QLabel(s.tx("OutlookClientIdDialog", "Outlook connection setup"), card()))
    , _help(new QLabel(s.tx("OutlookClientIdDialog",
                            "Register an app in the Azure portal and paste the Application (client) ID it gives you. "
                            "Choose the account type \"any org directory + personal Microsoft accounts\", the "
                            "platform \"Mobile and desktop\" and the redirect URI http://localhost."),
                       card()))
    , _field(new QLineEdit(initial, card()))
    , _cancel(new QPushButton(s.tx("OutlookClientIdDialog", "Cancel"), card()))
    , _save(new QPushButton(s.tx("OutlookClientIdDialog", "Save and connect"), card()))
{
    setObjectName(QStringLiteral("outlookClientIdDialog"));
    setWindowTitle(_title->text());
    const ThemeData theme = AppTheme::current(dark);
    // The id selector keeps the card's border off the labels, since QLabel is a QFrame too. Each
    // arg() call works on its own literal before the two are joined, so the numbering restarts at
    // %1 in the second.
    card()->setStyleSheet(
        QStringLiteral("QFrame#dialogCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(theme.surface.name(), theme.cardBorder.name())
        + QStringLiteral(" QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                         " padding: 6px 8px; } QLineEdit:focus { border: 1.5px solid %4; }")
              .arg(theme.surface.name(), theme.mainText.name(), theme.cardBorder.name(), AppTheme::accentBlue.name()));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(10);

    _title->setObjectName(QStringLiteral("outlookClientIdTitle"));
    _title->setFont(AppTheme::font(17, QFont::Bold));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    _title->setWordWrap(true);
    column->addWidget(_title);

    _help->setObjectName(QStringLiteral("outlookClientIdHelp"));
    _help->setWordWrap(true);
    _help->setFont(AppTheme::font(13));
    _help->setStyleSheet(QStringLiteral("color: %1;").arg(theme.secondaryText.name()));
    // The help names settings to pick, never links to follow.
    _help->setTextFormat(Qt::PlainText);
    column->addWidget(_help);

    _field->setObjectName(QStringLiteral("outlookClientIdField"));
    _field->setPlaceholderText(s.tx("OutlookClientIdDialog", "e.g. 12345678-90ab-cdef-1234-567890abcdef"));
    column->addWidget(_field);

    auto *actions = new QHBoxLayout;
    // The stretch takes the spare width and pushes both buttons to the end of the row.
    actions->addStretch(1);
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    DialogParts::styleCancelButton(_cancel, theme.secondaryText);
    _save->setObjectName(QStringLiteral("saveButton"));
    DialogParts::styleActionButton(_save, theme.cardBorder);
    actions->addWidget(_cancel);
    actions->addWidget(_save);
    column->addLayout(actions);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, &QDialog::accept);
    // Return does not go through the save button, so its enabled state is checked here; otherwise
    // a blank ID could be accepted.
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (_save->isEnabled())
            accept();
    });
    connect(_field, &QLineEdit::textChanged, this, &OutlookClientIdDialog::updateSave);
    // The initial text was set before textChanged was connected, so the button's first state has
    // to be worked out by hand.
    updateSave();
    // The caret waits in the field: the ID is all the dialog asks for.
    setFocusProxy(_field);
    _field->setFocus(Qt::OtherFocusReason);
}

// Spaces or a line end picked up while pasting are cut from both ends, so callers get the bare ID.
QString OutlookClientIdDialog::clientId() const
{
    return _field->text().trimmed();
}

// Tests the trimmed ID, not the raw text: three spaces leave the button disabled.
void OutlookClientIdDialog::updateSave()
{
    // A blank ID would only fail at Microsoft's sign-in page.
    _save->setEnabled(!clientId().isEmpty());
}

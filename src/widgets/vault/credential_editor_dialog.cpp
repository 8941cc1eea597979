/*
 * Shows a form for one login and turns what was typed into an entry. The constructor builds the
 * fields, fills them when an existing entry was given, and wires Save and Cancel. Whether an entry
 * was given also decides the title and whether saving derives from that entry or creates a new
 * one. The result is set only by a successful save, just before the dialog accepts, so callers
 * read it after acceptance and find it empty after a cancel. On a small window the card shrinks
 * and the fields scroll inside it.
 */
#include "widgets/vault/credential_editor_dialog.h"

#include "l10n/strings.h"
#include "theme/app_theme.h"
#include "widgets/common/dialog_parts.h"
#include "widgets/common/transient_notice.h"
#include "widgets/vault/vault_icons.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The sheet is appended to the card's own, so it reaches all fields inside the card. Character
// 8226 is the bullet, U+2022, the same sign the credential card masks with.
QString fieldStyle(const ThemeData &theme)
{
    return QStringLiteral("QLineEdit, QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                          " border-radius: 8px; padding: 5px 8px; selection-background-color: %4; }"
                          " QLineEdit:focus, QPlainTextEdit:focus { border: 1.5px solid %4; }"
                          " QLineEdit { lineedit-password-character: 8226; }")
        .arg(theme.surface.name(), theme.mainText.name(), theme.cardBorder.name(), AppTheme::accentBlue.name());
}

// Only a text of length zero becomes "no value"; spaces count as text, so a caller that wants
// blanks dropped has to trim first.
std::optional<QString> rawOrNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

CredentialEditorDialog::CredentialEditorDialog(std::optional<CredentialEntry> existing, bool isKorean, QWidget *parent)
    : BarrierDialog(parent)
    , _existing(std::move(existing))
    , _isKorean(isKorean)
{
    setObjectName(QStringLiteral("credentialEditor"));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    // The rule names the card's frame, so its background and rounded corners do not spread to
    // other frames in the dialog.
    card()->setStyleSheet(QStringLiteral("QFrame#dialogCard { background: %1; border-radius: 16px; }").arg(theme.surface.name())
                          + fieldStyle(theme));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);

    auto *title = new QLabel(titleText(), card());
    title->setObjectName(QStringLiteral("editorTitle"));
    title->setFont(AppTheme::font(17, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    column->addWidget(title);

    // Made without a parent because the scroll area takes ownership in setWidget further down.
    auto *body = new QWidget;
    body->setFixedWidth(kBodyWidth);
    auto *fields = new QVBoxLayout(body);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(8);
    const auto caption = [&](const QString &text) {
        auto *label = new QLabel(text, body);
        label->setFont(AppTheme::font(11, QFont::Medium));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(theme.secondaryText.name()));
        return label;
    };
    // Adds a captioned field to the form and returns it for the member to keep. Fields appear in
    // the order of the calls, and Tab follows the order of creation, so moving a call moves both.
    // The notes are built by hand between two calls for that reason.
    const auto line = [&](const QString &objectName, const QString &label, const QString &hint) {
        auto *field = new QLineEdit(body);
        field->setObjectName(objectName);
        field->setPlaceholderText(hint);
        field->setFont(AppTheme::font(13));
        auto *box = new QVBoxLayout;
        box->setSpacing(3);
        box->addWidget(caption(label));
        box->addWidget(field);
        fields->addLayout(box);
        return field;
    };
    _label = line(QStringLiteral("labelField"), S::of(_isKorean).tx("CredentialEditorDialog", "Label (required)"),
                  S::of(_isKorean).tx("CredentialEditorDialog", "e.g. Google main account"));
    _service = line(QStringLiteral("serviceField"), S::of(_isKorean).tx("CredentialEditorDialog", "Service / domain"),
                    S::of(_isKorean).tx("CredentialEditorDialog", "e.g. google.com, github.com"));
    _username = line(QStringLiteral("usernameField"), S::of(_isKorean).tx("CredentialEditorDialog", "Username"),
                     S::of(_isKorean).tx("CredentialEditorDialog", "ID or email"));
    _password = line(QStringLiteral("passwordField"), S::of(_isKorean).tx("CredentialEditorDialog", "Password"), QString());
    // The action starts without an icon or text; setPasswordShown supplies both before the dialog
    // is shown.
    _eye = _password->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(_eye, &QAction::triggered, this, [this] { setPasswordShown(!_showPassword); });

    _notes = new QPlainTextEdit(body);
    _notes->setObjectName(QStringLiteral("notesField"));
    _notes->setPlaceholderText(S::of(_isKorean).tx("CredentialEditorDialog", "Reminders, backup notes…"));
    _notes->setFont(AppTheme::font(13));
    // Without this, Tab would type a tab character into the notes and keyboard users could not
    // move on to the tags.
    _notes->setTabChangesFocus(true);
    // Measured after the font is set, since the height depends on it. A line spacing of 17 gives
    // 17 * 3 + 16 = 67 pixels, about three lines of text.
    const int lineHeight = QFontMetrics(_notes->font()).lineSpacing();
    _notes->setFixedHeight(lineHeight * 3 + 16);
    auto *notesBox = new QVBoxLayout;
    notesBox->setSpacing(3);
    notesBox->addWidget(caption(S::of(_isKorean).tx("CredentialEditorDialog", "Notes")));
    notesBox->addWidget(_notes);
    fields->addLayout(notesBox);
    _tags = line(QStringLiteral("tagsField"), S::of(_isKorean).tx("CredentialEditorDialog", "Tags (comma-separated)"),
                 S::of(_isKorean).tx("CredentialEditorDialog", "e.g. work, bank"));

    auto *scroll = new QScrollArea(card());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The field style sheet covers only the inputs. The palette gives the area, its viewport and
    // the body the card's colour, so no differently coloured block shows behind the fields.
    QPalette surface = scroll->palette();
    surface.setColor(QPalette::Window, theme.surface);
    surface.setColor(QPalette::Base, theme.surface);
    scroll->setPalette(surface);
    scroll->viewport()->setPalette(surface);
    body->setPalette(surface);
    scroll->setWidget(body);
    // The horizontal bar is switched off, so the area must not be narrower than the fixed body, or
    // the right edge of the fields would be out of reach.
    scroll->setFixedWidth(kBodyWidth + 6);
    // Whole on an ordinary window; a small one scrolls.
    scroll->setMinimumHeight(std::min(body->sizeHint().height() + 2, 460));
    // The area never grows past its content. A body 400 high gives 402 for both limits and so a
    // fixed height; one 500 high may lie between 460 and 502 and scrolls below the upper limit.
    scroll->setMaximumHeight(body->sizeHint().height() + 2);
    column->addWidget(scroll, 1);

    // Missing values show as blank fields. Tags are joined with a comma and a space, and parseTags
    // trims that space off again on saving.
    if (_existing) {
        _label->setText(_existing->label);
        _service->setText(_existing->service.value_or(QString()));
        _username->setText(_existing->username.value_or(QString()));
        _password->setText(_existing->password.value_or(QString()));
        _notes->setPlainText(_existing->notes.value_or(QString()));
        _tags->setText(_existing->tags.join(QStringLiteral(", ")));
    }
    // Needed even though the flag already starts as false: this first call masks the field and
    // gives the eye its icon and name. It has to follow the creation of both.
    setPasswordShown(false);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(S::of(_isKorean).tx("CredentialEditorDialog", "Cancel"), card());
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _save = new QPushButton(S::of(_isKorean).tx("CredentialEditorDialog", "Save"), card());
    _save->setObjectName(QStringLiteral("saveButton"));
    DialogParts::styleCancelButton(_cancel, theme.secondaryText);
    // Save is never disabled here; its greyed look would not show.
    DialogParts::styleActionButton(_save, theme.cardBorder);
    actions->addWidget(_cancel);
    actions->addWidget(_save);
    column->addLayout(actions);

    // Return in any one-line field saves the form, as in every form.
    _save->setDefault(true);
    // Rejecting closes the dialog without touching _result, which stays empty.
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, &CredentialEditorDialog::save);
    _label->setFocus();
}

QString CredentialEditorDialog::titleText() const
{
    return _existing ? S::of(_isKorean).tx("CredentialEditorDialog", "Edit credential") : S::of(_isKorean).tx("CredentialEditorDialog", "New credential");
}

// The wanted width is 380 + 46 = 426: the body, 6 extra for the scroll area and the 20 pixel
// margins on both sides. Change those and the 46 must change too. Width and height are cut to what
// the side margins leave, and the card is centred; in a dialog 800 wide, a full-width card starts
// at (800 - 426) / 2 = 187.
QRect CredentialEditorDialog::cardRect() const
{
    const int width = std::min(kBodyWidth + 46, this->width() - 2 * kSideMargin);
    const int height = std::min(card()->sizeHint().height(), this->height() - 2 * kSideMargin);
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

// Keeps flag, echo mode, icon and texts in step, so the state should be changed only through here.
// Masking affects the display alone: text() still returns the real password, and saving works in
// either state.
void CredentialEditorDialog::setPasswordShown(bool shown)
{
    _showPassword = shown;
    _password->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    const QColor tint = AppTheme::current(AppTheme::isDark).secondaryText;
    _eye->setIcon(VaultIcons::icon(shown ? VaultIcons::Kind::eyeOff : VaultIcons::Kind::eye, 16, tint));
    // The field's icon button is named after the action it runs.
    _eye->setText(shown ? S::of(_isKorean).tx("CredentialEditorDialog", "Hide password")
                        : S::of(_isKorean).tx("CredentialEditorDialog", "Show password"));
    _eye->setToolTip(_eye->text());
}

// "work, , bank,work" gives work, bank, work. An empty text splits into one empty piece, which is
// dropped, so the list is empty.
QStringList CredentialEditorDialog::parseTags(const QString &text)
{
    QStringList tags;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

// Reads the fields in one go and leaves the existing entry unchanged. The entry is fetched through
// result(), which hides QDialog's int function of the same name.
void CredentialEditorDialog::save()
{
    // The trimmed label is also the one stored, so a label of spaces is refused and " Bank " is
    // saved as "Bank".
    const QString label = _label->text().trimmed();
    if (label.isEmpty()) {
        TransientNotice::show(this, S::of(_isKorean).tx("CredentialEditorDialog", "Label is required"), false,
                              QColor(0xEF, 0x44, 0x44), kNoticeMs);
        // Leaves before _result is set, so the dialog stays open with everything typed still in
        // place.
        return;
    }
    const QStringList tags = parseTags(_tags->text());
    const QString service = _service->text();
    // The raw fields, as typed: an empty one stays an empty text.
    const std::optional<QString> username = _username->text();
    const std::optional<QString> password = _password->text();
    const std::optional<QString> notes = _notes->toPlainText();
    // The service is trimmed and becomes no value when blank. User name, password and notes are
    // passed exactly as typed, since a space at either end may be part of a password.
    if (_existing) {
        _result = _existing->copyWith(label, rawOrNone(service.trimmed()), username, password, notes, tags);
    } else {
        _result = CredentialEntry::create(label, service, username, password, notes, tags);
    }
    // Has to come last: accept() emits its signals at once, and a connected slot may read the
    // result right then.
    accept();
}

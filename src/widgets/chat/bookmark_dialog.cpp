/*
 * Builds the modal bookmark form and hands what was typed to the chat controller. The Add button
 * and Enter in the address field both lead to confirm(), which either shows the reason for a
 * refusal and stays open, or passes on both fields and accepts. Cancel rejects the dialog without
 * calling the controller. Colours are read from the theme once, during construction.
 */
#include "widgets/chat/bookmark_dialog.h"

#include "l10n/strings.h"
#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;")
                             .arg(AppTheme::current(AppTheme::isDark).secondaryText.name()));
    return label;
}
} // namespace

BookmarkDialog::BookmarkDialog(ZarvoProvider &provider, QWidget *parent)
    : QDialog(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("bookmarkDialog"));
    const S s = provider.s();
    setWindowTitle(s.tx("BookmarkDialog", "Add Bookmark"));
    setModal(true);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    setPalette(theme.palette());
    setAutoFillBackground(true);
    setMinimumWidth(340);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(6);
    auto *title = new QLabel(s.tx("BookmarkDialog", "Add Bookmark"), this);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(theme.mainText.name()));
    column->addWidget(title);
    column->addSpacing(8);

    const QString field = QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                         " border-radius: 8px; padding: 7px 10px; font-size: 13px; }")
                              .arg(theme.card.name(), theme.mainText.name(), theme.cardBorder.name());
    column->addWidget(fieldLabel(s.tx("BookmarkDialog", "Name (optional)"), this));
    _name = new QLineEdit(this);
    _name->setObjectName(QStringLiteral("bookmarkNameField"));
    _name->setPlaceholderText(s.tx("BookmarkDialog", "e.g. Naver"));
    _name->setStyleSheet(field);
    column->addWidget(_name);
    column->addSpacing(6);
    column->addWidget(fieldLabel(s.tx("BookmarkDialog", "Address"), this));
    _address = new QLineEdit(this);
    _address->setObjectName(QStringLiteral("bookmarkAddressField"));
    _address->setPlaceholderText(s.tx("BookmarkDialog", "e.g. naver.com"));
    _address->setStyleSheet(field);
    column->addWidget(_address);
    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("bookmarkAddressError"));
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(theme.error.name()));
    // A hidden widget takes no room in the layout, so the row appears only with a refusal.
    _error->hide();
    column->addWidget(_error);
    // textEdited fires for the user's own typing and not for setText, so the message goes at the
    // first correction.
    connect(_address, &QLineEdit::textEdited, _error, &QWidget::hide);
    // Enter in the name goes on to the address, which the bookmark needs.
    connect(_name, &QLineEdit::returnPressed, _address, [this] { _address->setFocus(Qt::TabFocusReason); });
    connect(_address, &QLineEdit::returnPressed, this, &BookmarkDialog::confirm);
    column->addSpacing(12);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = new QPushButton(s.tx("BookmarkDialog", "Cancel"), this);
    _add = new QPushButton(s.tx("BookmarkDialog", "Add"), this);
    for (QPushButton *b : {_cancel, _add}) {
        // Enter belongs to the fields.
        b->setAutoDefault(false);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the name
        // field would then click one of them as well as move the focus.
        b->setDefault(false);
        b->setCursor(Qt::PointingHandCursor);
    }
    _cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                          " padding: 7px 12px; }")
                               .arg(theme.secondaryText.name()));
    _add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                       " padding: 7px 16px; font-weight: 600; }")
                            .arg(AppTheme::accentBlue.name()));
    buttons->addWidget(_cancel);
    buttons->addWidget(_add);
    column->addLayout(buttons);
    // Rejecting leaves out confirm(), so an invalid address does not stop the user from closing.
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_add, &QPushButton::clicked, this, &BookmarkDialog::confirm);
    // The first field has the focus once the dialog is up.
    QTimer::singleShot(0, _name, [this] { _name->setFocus(Qt::OtherFocusReason); });
    // Also set at once, so the name is already the dialog's focus widget when it is first shown;
    // the timer repeats it when the event loop runs.
    _name->setFocus(Qt::OtherFocusReason);
}

void BookmarkDialog::confirm()
{
    // The check comes before anything is stored. A result here is the reason to show, already in
    // the user's language, and no result means the dialog may close.
    if (const auto refusal = ChatController::bookmarkRefusal(_address->text(), _provider.s())) {
        _error->setText(*refusal);
        _error->show();
        _address->setFocus(Qt::OtherFocusReason);
        // With the whole address selected, the next key typed replaces it.
        _address->selectAll();
        return;
    }
    // Both texts are passed on just as typed; the controller received the same address text for
    // the check above.
    _provider.chat().addBookmark(_name->text(), _address->text());
    // Reached only without a refusal, so an accepted result means that the address passed the
    // check, not that a bookmark was added.
    accept();
}

#pragma once

#include <QFont>

class QColor;
class QLabel;
class QPushButton;
class QString;
class QWidget;

// Pieces the in-window notice dialogs (past-due tasks, reminders) share.
namespace DialogParts {

// A label in the app's face at a pixel size, weight and text colour.
QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent);

// The blue-to-violet "Got it" button that closes such a dialog; Enter in
// the dialog does not press it.
QPushButton *confirmButton(const QString &text, QWidget *parent);

// The card dialogs' two action buttons (vault, passphrase, Outlook client
// id): a plain text "Cancel" in `text` and a filled blue action that greys
// out while it cannot be taken. Enter in a field does not press them.
void styleCancelButton(QPushButton *button, const QColor &text);
void styleActionButton(QPushButton *button, const QColor &disabledFill);

} // namespace DialogParts

#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPainter;
class QPushButton;
class QRectF;
class QWidget;

// Pieces the in-window notice dialogs (past-due tasks, reminders) share.
namespace DialogParts {

// A label in the app's face at a pixel size, weight and text colour.
QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent);

// The head of such a dialog: the icon and a badge on one row, then the
// title (18 px bold, object name "title") and the message under it (13 px,
// object name "message"), `spacing` apart. The icon and the badge become
// the head's children.
struct Header
{
    QWidget *icon = nullptr;
    QWidget *badge = nullptr;
    QString title, message;
    QColor titleColor, messageColor;
    bool wrapMessage = false;
};
QWidget *header(const Header &parts, int spacing, QWidget *parent);

// The tag of a task's category in these dialogs' rows and chips: a label
// shape with its eyelet, stroked with the painter's pen and left unfilled.
void paintTag(QPainter &painter, const QRectF &rect);

// The blue-to-violet "Got it" button that closes such a dialog; Enter in
// the dialog does not press it.
QPushButton *confirmButton(const QString &text, QWidget *parent);

// The card dialogs' two action buttons (vault, passphrase, Outlook client
// id): a plain text "Cancel" in `text` and a filled blue action that greys
// out while it cannot be taken. Enter in a field does not press them.
void styleCancelButton(QPushButton *button, const QColor &text);
void styleActionButton(QPushButton *button, const QColor &disabledFill);

} // namespace DialogParts

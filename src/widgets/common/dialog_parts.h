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

} // namespace DialogParts

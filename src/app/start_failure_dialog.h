#pragma once

#include "l10n/strings.h"

#include <QString>

class QMessageBox;
class QWidget;

// A start that cannot go on says why in a window as well as on stderr: a
// start from the desktop has no terminal to read the line in.
namespace StartFailureDialog {

// The dialog, not shown yet. The technical reason goes to stderr only: it
// is English whatever the language of the dialog.
QMessageBox *create(AppLocale locale, QWidget *parent = nullptr);
// The desktop's language: the user's own choice sits in the data that a
// start which cannot go on must not open.
AppLocale desktopLocale();
// Shows the dialog and runs the event loop until it is closed; returns the
// exit code of the failed start.
int run();

} // namespace StartFailureDialog

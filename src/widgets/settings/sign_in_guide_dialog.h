#pragma once

#include "l10n/strings.h"
#include "widgets/common/barrier_dialog.h"

#include <functional>

class QPushButton;

// "Connect Google Account": what happens in the browser, what Zarvo is
// granted, and the button that closes the dialog and then starts the sign-in.
class SignInGuideDialog : public BarrierDialog
{
    Q_OBJECT
public:
    // The real grant of the sign-in (calendar, mail, name and address).
    static QString grantNote(const S &s);

    SignInGuideDialog(std::function<void()> signIn, QWidget *parent = nullptr, const S &s = S{});
    // Opens a guide over the window of `anchor` and returns at once.
    static SignInGuideDialog *showFor(QWidget *anchor, std::function<void()> signIn, const S &s = S{});

    QPushButton *signInButton() const { return _signIn; }
    QPushButton *cancelButton() const { return _cancel; }

private:
    QPushButton *_signIn;
    QPushButton *_cancel;
};

#pragma once

#include <QObject>

class QWidget;

// Enter and Return press the focused button of a surface, as Space does.
// Qt's push buttons outside a dialog (and inside one when they are not
// "auto default") and every tool button leave those keys to their parents,
// so a user who reached a button by Tab pressed Enter and nothing happened.
// Check boxes and radio buttons keep Space as their key: Enter on them goes
// on to the surface (a dialog's default button).
class EnterPressesButton : public QObject
{
public:
    // The buttons inside `surface` answer Enter from now on.
    static void install(QWidget *surface);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EnterPressesButton() = default;
};

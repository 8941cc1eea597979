#include "widgets/common/enter_presses_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QWidget>

EnterPressesButton::EnterPressesButton(QWidget *surface)
    : QObject(surface)
    , _surface(surface)
{
    _surface->installEventFilter(this);
}

void EnterPressesButton::install(QWidget *surface)
{
    static const char kInstalled[] = "zarvoEnterPressesButton";
    if (!surface || surface->property(kInstalled).toBool())
        return;
    surface->setProperty(kInstalled, true);
    new EnterPressesButton(surface);
}

bool EnterPressesButton::eventFilter(QObject *watched, QEvent *event)
{
    // A key the focused widget left unanswered travels up its parents; it
    // reaches the surface here.
    if (watched != _surface || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || mods != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (!button || qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)
        || (button != _surface && !_surface->isAncestorOf(button)))
        return QObject::eventFilter(watched, event);
    if (button->isVisible() && button->isEnabled() && !key->isAutoRepeat())
        button->click();
    return true;
}

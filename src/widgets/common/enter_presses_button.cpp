#include "widgets/common/enter_presses_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace {

const char kSurface[] = "zarvoEnterPressesButton";

bool insideSurface(const QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (w->property(kSurface).toBool())
            return true;
    return false;
}

} // namespace

void EnterPressesButton::install(QWidget *surface)
{
    if (!surface)
        return;
    surface->setProperty(kSurface, true);
    // One watcher for the application: a key's first receiver is the widget
    // it was meant for, which a surface's own filter would not learn (it
    // sees the key only after the receiver left it).
    static EnterPressesButton *watcher = nullptr;
    if (!watcher) {
        watcher = new EnterPressesButton;
        watcher->setParent(qApp);
        qApp->installEventFilter(watcher);
    }
}

bool EnterPressesButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || mods != Qt::NoModifier)
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
        return false;
    // A push button that presses itself on Enter keeps doing so.
    if (auto *push = qobject_cast<QPushButton *>(button); push && (push->autoDefault() || push->isDefault()))
        return false;
    if (!insideSurface(button))
        return false;
    if (button->isVisible() && button->isEnabled() && !key->isAutoRepeat())
        button->click();
    return true;
}

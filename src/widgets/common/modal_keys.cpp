/*
 * Handles the keyboard of an overlay through one event filter on the surface and its listed
 * buttons. Showing the surface queues takeFocus() and hiding it calls giveBack(); _remembered
 * pairs the two. Key presses count while the surface is visible: Escape, Enter and Tab come first,
 * then the keys registered through onKey().
 */
#include "widgets/common/modal_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

ModalKeys::ModalKeys(QWidget *surface, QList<QAbstractButton *> buttons, QAbstractButton *main,
                     std::function<void()> close)
    : QObject(surface)
    , _surface(surface)
    , _buttons(std::move(buttons))
    , _main(main)
    , _close(std::move(close))
{
    _surface->installEventFilter(this);
    for (QAbstractButton *b : _buttons) {
        // Reachable from the keyboard even where the look asked for none.
        b->setFocusPolicy(Qt::StrongFocus);
        // Key presses reach the focused widget first, so the buttons need the filter as well as
        // the surface.
        b->installEventFilter(this);
    }
}

void ModalKeys::onKey(int key, std::function<void()> action)
{
    _keys.insert(key, std::move(action));
}

void ModalKeys::takeFocus()
{
    // A repeated call during one showing must not replace the widget remembered by the first.
    if (!_remembered) {
        QWidget *now = QApplication::focusWidget();
        _before = now && !_surface->isAncestorOf(now) ? now : nullptr;
        _remembered = true;
    }
    if (_main && _main->isVisible())
        _main->setFocus(Qt::OtherFocusReason);
}

void ModalKeys::giveBack()
{
    if (!_remembered)
        return;
    _remembered = false;
    QWidget *surfaceFocus = QApplication::focusWidget();
    if (surfaceFocus && !_surface->isAncestorOf(surfaceFocus) && surfaceFocus != _surface)
        return; // the user has moved on already
    if (_before && _before->isVisible() && _before->isEnabled())
        _before->setFocus(Qt::OtherFocusReason);
    else if (surfaceFocus)
        surfaceFocus->clearFocus();
}

QList<QAbstractButton *> ModalKeys::shownButtons() const
{
    QList<QAbstractButton *> shown;
    for (QAbstractButton *b : _buttons)
        if (b->isVisible() && b->isEnabled())
            shown << b;
    return shown;
}

bool ModalKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _surface) {
        if (event->type() == QEvent::Show)
            // After the frame: the surface's own first layout shows its buttons.
            QTimer::singleShot(0, this, [this] {
                // The surface may be hidden again before this queued call runs; taking the focus
                // then would have no later hide to undo it.
                if (_surface->isVisible())
                    takeFocus();
            });
        else if (event->type() == QEvent::Hide)
            giveBack();
    }
    if (event->type() != QEvent::KeyPress || !_surface->isVisible())
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad's Enter carries KeypadModifier; masking it lets that key count as unmodified.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Escape:
        if (_close)
            _close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods == Qt::NoModifier) {
            auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            // When the focus is on none of the listed buttons, Enter falls back to the main one.
            QAbstractButton *press = focused && _buttons.contains(focused) ? focused : _main;
            if (press && press->isVisible() && press->isEnabled())
                press->click();
            return true;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const QList<QAbstractButton *> shown = shownButtons();
        // With no button to go to, Tab is still consumed, so the focus can't leave the surface.
        if (shown.isEmpty())
            return true;
        const bool back = key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        qsizetype at = focused ? shown.indexOf(focused) : -1;
        // Adding size - 1 steps back without going negative. With three buttons, Tab from index 2
        // gives 3 % 3 = 0 and Shift+Tab from 0 gives 2 % 3 = 2. Without a listed button in focus,
        // Tab starts at the first and Shift+Tab at the last.
        at = at < 0 ? (back ? shown.size() - 1 : 0) : (at + (back ? shown.size() - 1 : 1)) % shown.size();
        shown.at(at)->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    default:
        break;
    }
    // Registered keys answer without modifiers, so combinations such as Ctrl with an arrow pass
    // on.
    if (mods == Qt::NoModifier) {
        if (const auto it = _keys.constFind(key->key()); it != _keys.constEnd()) {
            it.value()();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QWidget;

// The keyboard of a surface that lies over the window and asks for an
// answer (the guide, the morning briefing): while it shows, its main button
// has the focus, Enter presses the focused button (the main one unless Tab
// moved on), Escape closes the surface, Tab and Shift+Tab go round its own
// buttons only; when it hides, the focus goes back where the user was.
class ModalKeys : public QObject
{
public:
    ModalKeys(QWidget *surface, QList<QAbstractButton *> buttons, QAbstractButton *main, std::function<void()> close);

    // Another key the surface answers (the guide's arrows).
    void onKey(int key, std::function<void()> action);
    // Gives the main button the focus, remembering the widget that had it
    // before the surface first showed.
    void takeFocus();
    // The focus back on the widget that had it, when it still can take it.
    void giveBack();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QAbstractButton *> shownButtons() const;

    QWidget *_surface;
    QList<QAbstractButton *> _buttons;
    QAbstractButton *_main;
    std::function<void()> _close;
    QHash<int, std::function<void()>> _keys;
    QPointer<QWidget> _before;
    bool _remembered = false;
};

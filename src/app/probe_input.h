#pragma once

// What the whole-app probe (startup_probe) and its baseline, the bare Qt
// window of bench/, share: keys that travel the way typed keys do, through
// the window to its focus widget, and the moment the event loop answers one.
// Header-only so that the baseline links nothing but Qt Widgets.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace ProbeInput {

// Posts a key press and release to the widget's top-level window, which
// hands them to its focus widget as it does with typed keys. Posted, not
// sent: they wait behind whatever the event loop has queued, as input does.
inline void postKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *top = widget->window();
    QObject *target = top->windowHandle() ? static_cast<QObject *>(top->windowHandle()) : top;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
}

// Posts a harmless key (Shift) and calls `answered` with the milliseconds it
// waited once the application picks it up: how long a user's key would
// have waited at this moment.
class AnswerWatch : public QObject
{
public:
    AnswerWatch(QWidget *widget, std::function<void(qint64 waitedMs)> answered)
        : QObject(widget)
        , _answered(std::move(answered))
    {
        QCoreApplication::instance()->installEventFilter(this);
        _clock.start();
        postKey(widget, Qt::Key_Shift);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!_done && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Shift) {
            _done = true;
            QCoreApplication::instance()->removeEventFilter(this);
            const qint64 waited = _clock.elapsed();
            auto answered = std::move(_answered);
            deleteLater();
            answered(waited);
        }
        return false;
    }

private:
    std::function<void(qint64)> _answered;
    QElapsedTimer _clock;
    bool _done = false;
};

} // namespace ProbeInput

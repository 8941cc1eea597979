#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

// Calls `then` once, after the widget's first paint, when the event loop is
// free again; goes with the widget when it never paints.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> then)
        : QObject(widget)
        , _then(std::move(then))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                _then();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> _then;
    bool _seen = false;
};

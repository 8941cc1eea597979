#pragma once

// Counts the paint events of the widgets it watches, so that a test can
// tell that a refresh repainted what changed and left the rest alone.

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QWidget>

struct PaintCount : QObject
{
    QHash<QObject *, int> painted;

    void watch(QWidget *widget) { widget->installEventFilter(this); }
    int of(QObject *widget) const { return painted.value(widget); }

    // Runs the pending updates, so that every paint they bring is counted.
    static void flush()
    {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Makes a change, then runs the paints it brings.
    template<typename Change>
    static void after(const Change &change)
    {
        change();
        flush();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted[watched];
        return false;
    }
};

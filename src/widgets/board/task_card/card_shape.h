#pragma once

#include <QList>
#include <QString>

// What decides the height of a task card besides its width: the title, its
// width on one line, the chips under it and the marks beside it. Taken once
// per task; a new width needs no new text measuring.
struct TaskCardShape
{
    QString title;
    // The title's width on one line, or a little more: an estimate that is
    // never short of it.
    int titleAdvance = 0;
    QList<int> chipWidths; // full card: the chips under the title, in order
    bool alarm = false;
    bool clarify = false;
    bool subtasks = false;
};

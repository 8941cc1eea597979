#include "utils/idle_slices.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace {
// Turns of the main thread's loop: the dispatcher says it is awake once at
// the start of each.
quint64 g_turn = 0;
quint64 g_claimedTurn = 0;
bool g_claimed = false;
QPointer<QAbstractEventDispatcher> g_watched;
} // namespace

namespace IdleSlices {

bool claim()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return true;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(app->thread());
    if (!dispatcher)
        return true;
    if (g_watched != dispatcher) {
        g_watched = dispatcher;
        g_claimed = false;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [] { ++g_turn; });
    }
    if (g_claimed && g_claimedTurn == g_turn)
        return false;
    g_claimed = true;
    g_claimedTurn = g_turn;
    return true;
}

} // namespace IdleSlices

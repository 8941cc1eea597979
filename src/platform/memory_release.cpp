#include "platform/memory_release.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Long enough for the work that follows a result (the next worker's job,
// a push after an analysis) to begin and end inside one release.
constexpr int kReleaseDelayMs = 150;

} // namespace

void limitHeapArenas()
{
#if defined(__GLIBC__)
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedMemoryNow()
{
#if defined(__GLIBC__)
    // Returns every whole free page of every thread's heap, not only the
    // free end of the main one.
    malloc_trim(0);
#endif
}

void releaseFreedMemorySoon()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The timer lives with the application object, on its thread.
    QMetaObject::invokeMethod(app, [app] {
        static QTimer *timer = nullptr;
        if (!timer) {
            timer = new QTimer(app);
            timer->setSingleShot(true);
            timer->setInterval(kReleaseDelayMs);
            QObject::connect(timer, &QTimer::timeout, app,
                             [] { QThreadPool::globalInstance()->start([] { releaseFreedMemoryNow(); }); });
        }
        timer->start();
    }, Qt::QueuedConnection);
}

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

// glibc's own starting threshold for blocks mapped on their own.
constexpr int kMappedBlockBytes = 128 * 1024;

} // namespace

void limitHeapArenas()
{
#if defined(__GLIBC__)
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    // Setting the threshold keeps it where it is: by default, each big
    // block freed raises it to that block's size, so the next whole task
    // list or sync body (4 MB at 10,000 lines) is carved from a heap,
    // whose freed middle stays resident, rather than mapped for itself and
    // handed back the moment it is freed.
    if (qEnvironmentVariableIsEmpty("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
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

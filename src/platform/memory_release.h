#pragma once

#include <QThreadPool>

#include <utility>

// Memory that was freed goes back to the system soon after. The C library
// keeps what a thread frees in that thread's own heap for it to use again,
// and a worker that read a long page or wrote a big sync body leaves tens of
// MB there that no other thread uses; each worker's heap adds to what the
// process holds. Safe from any thread: the release runs on a spare thread
// once the work of the moment has ended (calls close together make one).
void releaseFreedMemorySoon();

// The same release at once, on the calling thread: for a worker that has
// just dropped something as large as a whole list and whose result will
// set off more such work before the work of the moment ends. Costs a few
// milliseconds on a large heap; not for the main thread.
void releaseFreedMemoryNow();

// A big list let go on a spare thread once nothing else holds it: a long
// page's tasks are tens of thousands of strings, and freeing them on the UI
// thread took milliseconds of the turn that replaced them. Nothing there
// reads them, only their reference counts change. A short or shared list
// goes as usual.
template<typename List>
void releaseOffThread(List list)
{
    if (list.size() < 1000 || !list.isDetached())
        return;
    QThreadPool::globalInstance()->start([list = std::move(list)]() mutable {
        list = {};
        releaseFreedMemorySoon();
    });
}

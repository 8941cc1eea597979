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

// Caps the heaps the C library keeps for threads at two. Each worker that
// parses or encodes a long page otherwise gets a heap of its own, and what
// those heaps hold once their lists are freed (tens of thousands of small
// pieces spread over their pages) stays resident beside the main heap:
// measured at 10,000 lines, about 6 MB of the first 20 s's peak and of what
// stays after a big paste is taken out. Blocks of 128 KB and more are always
// mapped on their own, so a whole list or body freed goes back at once.
// Call first thing in main, before any thread starts. An environment
// setting (MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_) wins.
void limitHeapArenas();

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

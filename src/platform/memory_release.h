#pragma once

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

#pragma once

// Memory that was freed goes back to the system soon after. The C library
// keeps what a thread frees in that thread's own heap for it to use again,
// and a worker that read a long page or wrote a big sync body leaves tens of
// MB there that no other thread uses; each worker's heap adds to what the
// process holds. Safe from any thread: called on a worker, that worker's
// frees go back at once; what the main thread frees as it takes the result
// goes back on a spare thread once the work of the moment has ended (calls
// close together make one). A job calls it once its own big temporaries
// are gone.
void releaseFreedMemorySoon();

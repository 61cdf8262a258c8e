#pragma once

namespace bq {

// How many worker threads a run may use. `chosen` is the text of the user's choice
// (BRAMBLEQUIST_THREADS, read once at the program's start; nullptr when unset): a
// positive decimal integer of at most 64 is taken as it is; anything else, or nothing,
// gives the cores this process may run on (its affinity mask, so `taskset -c 0` gives
// 1), at most 32. Always at least 1; 1 means a run does its work on its own thread, with
// no pool. Reads no environment, so tests pass the value and any thread may call it.
int WorkerThreadCount(const char* chosen);

}  // namespace bq

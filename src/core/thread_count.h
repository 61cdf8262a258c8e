#pragma once

namespace bq {

// How many worker threads a run may use. `chosen` is the text of the user's choice
// (BRAMBLEQUIST_THREADS, read once at the program's start; nullptr when unset): a
// positive decimal integer of at most 64 is taken as it is; anything else, or nothing,
// gives the cores this process may run on (its affinity mask, so `taskset -c 0` gives
// 1), at most 32. Always at least 1; 1 means a run does its work on its own thread, with
// no pool. Reads no environment, so tests pass the value and any thread may call it.
int WorkerThreadCount(const char* chosen);

// Whether `chosen` (as for WorkerThreadCount) is a count the user chose, which every run
// then keeps on every file system.
bool WorkerThreadsChosen(const char* chosen);

// The workers of a copy that writes on a file system served by a process of its own
// (FUSE), unless the user chose the count: `threads` but at most 8. Such a process takes
// the calls of a queue, each a round trip: eight workers keep that queue full (the copy of
// 10,000 small files onto exFAT and NTFS took as long with 8 as with 15, idle or beside
// busy cores, with less processor time; four were as fast only on idle cores; see
// bench/README.md), and more only wait in it.
int WorkersOnFuse(int threads, bool chosen);

}  // namespace bq

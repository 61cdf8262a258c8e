#pragma once

namespace bq {

// How many worker threads a run may use: BRAMBLEQUIST_THREADS when it holds a positive
// decimal integer of at most 64 (for benchmarks and tests), else the cores this process
// may run on (its affinity mask, so `taskset -c 0` gives 1), at most 32. Always at least
// 1; 1 means a run does its work on its own thread, with no pool. Reads the environment
// on every call; safe from any thread while nobody changes the environment.
int WorkerThreadCount();

}  // namespace bq

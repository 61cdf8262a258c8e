#include "core/thread_count.h"

#include <sched.h>

#include <thread>

namespace bq {
namespace {

constexpr int kMostChosen = 64;
constexpr int kMostByDefault = 32;
constexpr int kMostOnFuse = 8;

// The chosen count, or 0 when the variable is unset or not a number in range: a typing
// slip must not turn a run into one without workers or into thousands of threads.
int ChosenCount(const char* text) {
  if (text == nullptr || *text == '\0')
    return 0;
  int value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9')
      return 0;
    value = value * 10 + (*c - '0');
    if (value > kMostChosen)
      return 0;
  }
  return value;
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0)
      return count;
  }
  // A mask wider than cpu_set_t (more than 1024 CPUs) or no affinity call at all.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace

int WorkerThreadCount(const char* chosen) {
  if (const int count = ChosenCount(chosen); count > 0)
    return count;
  const int cores = UsableCores();
  return cores < kMostByDefault ? cores : kMostByDefault;
}

bool WorkerThreadsChosen(const char* chosen) {
  return ChosenCount(chosen) > 0;
}

int WorkersOnFuse(int threads, bool chosen) {
  return chosen || threads < kMostOnFuse ? threads : kMostOnFuse;
}

}  // namespace bq

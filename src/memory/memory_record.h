#pragma once

#include <cstdint>
#include <string>

namespace bq {

// What one side held of a file or link: its size, its time as the comparison sees it
// (UTC seconds floored to an even second), and, where that side's own listing gave it,
// the rest of its exact time (`fraction`, see FractionOf), so that an edit within one
// two-second step is told from the file as it was. A side that was written by a copy is
// recorded without the fraction (0): a file system that keeps coarser times than ours
// would not give back the source's; its next listing records it.
struct SideValues {
  int64_t size = 0;
  int64_t time = 0;
  uint32_t fraction = 0;
  bool operator==(const SideValues&) const = default;

  // The fraction of an exact time `stamp` (SeenFile::Stamp) in the two-second step
  // `time`: 1 + its nanoseconds * 2 + whether it is the step's second second; 0 where the
  // stamp lies outside the step.
  static uint32_t FractionOf(int64_t stamp, int64_t time) {
    // Without a division: this runs twice for every file alike of a large pair.
    const int64_t rest = stamp - time * 1000000000;
    if (rest < 0 || rest >= 2000000000)
      return 0;
    const int64_t second = rest >= 1000000000 ? 1 : 0;
    return static_cast<uint32_t>(1 + (rest - second * 1000000000) * 2 + second);
  }
  // Whether the side now (`*this`) is what `recorded` holds: size and time alike, and
  // the exact time alike where both know it.
  bool AsRecorded(const SideValues& recorded) const {
    return size == recorded.size && time == recorded.time &&
           (fraction == 0 || recorded.fraction == 0 || fraction == recorded.fraction);
  }
};

// One file or link that both sides of a pair held alike after a run. The relative paths
// are each side's names as stored; the destination's is kept only where its spelling
// differs (empty otherwise), which halves a large memory.
struct MemoryRecord {
  std::string sourceRel;
  std::string destinationRel;
  SideValues source;
  SideValues destination;

  const std::string& DestinationRel() const {
    return destinationRel.empty() ? sourceRel : destinationRel;
  }
};

}  // namespace bq

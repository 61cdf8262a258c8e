#pragma once

#include <cstdint>
#include <string>

namespace bq {

// What one side held of a file or link: its size and its time as the comparison sees
// it (UTC seconds floored to an even second), so that a file system that keeps coarser
// times than ours reads back as unchanged.
struct SideValues {
  int64_t size = 0;
  int64_t time = 0;
  bool operator==(const SideValues&) const = default;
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

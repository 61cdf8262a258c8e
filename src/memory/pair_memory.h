#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "memory/memory_record.h"

namespace bq {

// The records of one pair's memory as read, found by either side's relative path. The
// index is built at the first look-up: a run in which nothing differs makes none.
// Not thread-safe.
class PairMemory {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  PairMemory() = default;
  explicit PairMemory(std::vector<MemoryRecord> records) : records_(std::move(records)) {}

  size_t Size() const { return records_.size(); }
  bool Empty() const { return records_.empty(); }
  const MemoryRecord& At(size_t index) const { return records_[index]; }

  // The record whose source-side path is `sourceRel`, or kNone.
  size_t FindBySource(std::string_view sourceRel);
  // The record whose destination-side path is `destinationRel`, or kNone.
  size_t FindByDestination(std::string_view destinationRel);

 private:
  void BuildIndex();

  std::vector<MemoryRecord> records_;
  bool indexed_ = false;
  std::unordered_map<std::string_view, size_t> bySource_;
  // Only the records whose destination spelling differs from the source's.
  std::unordered_map<std::string_view, size_t> byOtherDestination_;
};

}  // namespace bq

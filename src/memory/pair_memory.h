#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory/memory_record.h"

namespace bq {

// The records of one pair's memory as read, found by either side's relative path. All
// paths live in one buffer and the index is a table of record numbers, so that a memory
// of a million files costs a few allocations, not millions; the index is built at the
// first look-up, and a run in which nothing differs makes none. Not thread-safe.
class PairMemory {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Appends a record; `destinationRel` equal to `sourceRel` is stored once.
  void Add(std::string_view sourceRel, std::string_view destinationRel, SideValues source,
           SideValues destination);
  void Reserve(size_t records, size_t pathBytes);

  size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  std::string_view SourceRel(size_t index) const;
  std::string_view DestinationRel(size_t index) const;
  SideValues Source(size_t index) const { return entries_[index].Values(0); }
  SideValues Destination(size_t index) const { return entries_[index].Values(1); }

  // The record whose source-side path is `sourceRel`, or kNone.
  size_t FindBySource(std::string_view sourceRel);
  // The record whose destination-side path is `destinationRel`, or kNone.
  size_t FindByDestination(std::string_view destinationRel);
  // Builds the index now, off the thread that will look records up.
  void IndexAhead() {
    if (!indexed_)
      BuildIndex();
  }

 private:
  // A memory's records are read beside the scan of both trees, whose threads they share
  // the machine with: an entry is kept small. A destination spelled otherwise follows
  // the source's path in paths_.
  static constexpr uint32_t kSameSpelling = UINT32_MAX;
  struct Entry {
    uint64_t sourceAt;
    uint32_t sourceLength;
    uint32_t destinationLength;  // kSameSpelling where the destination is spelled alike
    // Each side's values, [0] the source's, laid out without SideValues' padding.
    int64_t sizes[2];
    int64_t times[2];
    uint32_t fractions[2];
    bool OtherDestination() const { return destinationLength != kSameSpelling; }
    SideValues Values(int side) const { return {sizes[side], times[side], fractions[side]}; }
  };
  // Open addressing, a power of two in size; a slot holds the record number plus one
  // (0: free) and, above it, the upper half of its path's hash, so that a probe reads a
  // path only where the hashes agree.
  class Index {
   public:
    void Build(size_t expected);
    void Insert(uint64_t hash, uint32_t record);
    // Inserts `record` unless a record that `match` accepts is held already.
    template <typename Match>
    void InsertFirst(uint64_t hash, uint32_t record, const Match& match);
    template <typename Match>
    size_t Find(uint64_t hash, const Match& match) const;
    bool Empty() const { return slots_.empty(); }

   private:
    std::vector<uint64_t> slots_;
    size_t mask_ = 0;
  };
  void BuildIndex();

  std::string paths_;
  std::vector<Entry> entries_;
  bool indexed_ = false;
  Index bySource_;
  // Only the records whose destination spelling differs from the source's.
  Index byOtherDestination_;
};

}  // namespace bq

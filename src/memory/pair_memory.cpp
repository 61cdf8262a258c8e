/*
 * Keeps the path text of all records in one string and finds records through hash tables of record
 * numbers built over it. Add only appends and marks the tables stale; the first look-up after that
 * rebuilds them whole, so adding and looking up in turns costs a full rebuild each time. A source
 * look-up needs one table, while a destination look-up tries the table of differing spellings
 * first and then falls back on the source table.
 */
#include "memory/pair_memory.h"

#include <functional>

namespace bq {
namespace {

uint64_t Hash(std::string_view path) {
  return std::hash<std::string_view>{}(path);
}

}  // namespace

void PairMemory::Reserve(size_t records, size_t pathBytes) {
  entries_.reserve(records);
  paths_.reserve(pathBytes);
}

void PairMemory::Add(std::string_view sourceRel, std::string_view destinationRel, SideValues source,
                     SideValues destination) {
  // The offset is the buffer's length before the appends below, so it must be taken first.
  Entry entry{paths_.size(),
              static_cast<uint32_t>(sourceRel.size()),
              kSameSpelling,
              {source.size, destination.size},
              {source.time, destination.time},
              {source.fraction, destination.fraction}};
  paths_.append(sourceRel);
  if (destinationRel != sourceRel) {
    entry.destinationLength = static_cast<uint32_t>(destinationRel.size());
    paths_.append(destinationRel);
  }
  entries_.push_back(entry);
  indexed_ = false;
}

// The view points into paths_: a later Add may move the buffer and leave it dangling.
std::string_view PairMemory::SourceRel(size_t index) const {
  const Entry& entry = entries_[index];
  return std::string_view(paths_).substr(entry.sourceAt, entry.sourceLength);
}

std::string_view PairMemory::DestinationRel(size_t index) const {
  const Entry& entry = entries_[index];
  if (!entry.OtherDestination())
    return SourceRel(index);
  return std::string_view(paths_).substr(entry.sourceAt + entry.sourceLength,
                                         entry.destinationLength);
}

void PairMemory::Index::Build(size_t expected) {
  // At least twice as many slots as records, so a free slot always remains to end a probe: 8
  // records get 16 slots, 9 get 32.
  size_t size = 16;
  while (size < expected * 2)
    size *= 2;
  slots_.assign(size, 0);
  mask_ = size - 1;
}

void PairMemory::Index::Insert(uint64_t hash, uint32_t record) {
  size_t slot = hash & mask_;
  while (slots_[slot] != 0)
    slot = (slot + 1) & mask_;
  // The plus one keeps record 0 from looking like a free slot.
  slots_[slot] = (hash & 0xFFFFFFFF00000000ull) | (static_cast<uint64_t>(record) + 1);
}

template <typename Match>
void PairMemory::Index::InsertFirst(uint64_t hash, uint32_t record, const Match& match) {
  const uint64_t upper = hash & 0xFFFFFFFF00000000ull;
  size_t slot = hash & mask_;
  for (; slots_[slot] != 0; slot = (slot + 1) & mask_) {
    const uint64_t held = slots_[slot];
    if ((held & 0xFFFFFFFF00000000ull) == upper &&
        match(static_cast<size_t>((held & 0xFFFFFFFFull) - 1)))
      return;
  }
  slots_[slot] = upper | (static_cast<uint64_t>(record) + 1);
}

template <typename Match>
size_t PairMemory::Index::Find(uint64_t hash, const Match& match) const {
  // A table never built has no slot 0 to read, as when no destination is spelled otherwise.
  if (slots_.empty())
    return kNone;
  const uint64_t upper = hash & 0xFFFFFFFF00000000ull;
  for (size_t slot = hash & mask_; slots_[slot] != 0; slot = (slot + 1) & mask_) {
    const uint64_t held = slots_[slot];
    const size_t record = static_cast<size_t>((held & 0xFFFFFFFFull) - 1);
    if ((held & 0xFFFFFFFF00000000ull) == upper && match(record))
      return record;
  }
  return kNone;
}

void PairMemory::BuildIndex() {
  indexed_ = true;
  bySource_.Build(entries_.size());
  size_t others = 0;
  for (const Entry& entry : entries_)
    others += entry.OtherDestination() ? 1 : 0;
  byOtherDestination_ = Index();
  if (others > 0)
    byOtherDestination_.Build(others);
  for (size_t i = 0; i < entries_.size(); ++i) {
    // A path held twice names one file: the first record of it is the one found.
    const std::string_view source = SourceRel(i);
    bySource_.InsertFirst(Hash(source), static_cast<uint32_t>(i),
                          [&](size_t record) { return SourceRel(record) == source; });
    // Equal paths probe from the same slot, so the earliest record is met first here too, without
    // InsertFirst.
    if (entries_[i].OtherDestination())
      byOtherDestination_.Insert(Hash(DestinationRel(i)), static_cast<uint32_t>(i));
  }
}

size_t PairMemory::FindBySource(std::string_view sourceRel) {
  if (!indexed_)
    BuildIndex();
  return bySource_.Find(Hash(sourceRel),
                        [&](size_t record) { return SourceRel(record) == sourceRel; });
}

size_t PairMemory::FindByDestination(std::string_view destinationRel) {
  if (!indexed_)
    BuildIndex();
  const uint64_t hash = Hash(destinationRel);
  const size_t other = byOtherDestination_.Find(
      hash, [&](size_t record) { return DestinationRel(record) == destinationRel; });
  if (other != kNone)
    return other;
  // A record spelled otherwise on the destination side names another file there.
  const size_t found =
      bySource_.Find(hash, [&](size_t record) { return SourceRel(record) == destinationRel; });
  // With a record of source "A.txt" and destination "a.txt", looking up "a.txt" succeeds above,
  // while "A.txt" matches only the source spelling and gives kNone.
  if (found == kNone || entries_[found].OtherDestination())
    return kNone;
  return found;
}

}  // namespace bq

/*
 * Chains the slots that share a Name, in level order, behind one group of a hash table. The
 * constructor builds table and chains once; FirstUnremoved then moves a group's start past removed
 * slots, and FirstUnremovedStored searches from there. LevelTwins builds an index only where twins
 * are possible.
 */
#include "scan/level_index.h"

#include <functional>

namespace bq {
namespace {
constexpr uint32_t kEnd = UINT32_MAX;
}

LevelIndex::LevelIndex(const FileTree& level) : level_(level), next_(level.Slots(), kEnd) {
  size_t size = 8;
  // Five slots give 16 groups: at least half stay free, so the probing in Find meets a free one
  // and ends.
  while (size < 2 * level.Slots())
    size *= 2;
  groups_.resize(size);
  for (uint32_t slot = 0; slot < level.Slots(); ++slot) {
    Group& group = groups_[Find(level.At(slot).Name)];
    if (group.name == kEnd) {
      group.name = slot;
      group.first = slot;
    } else {
      next_[group.last] = slot;
    }
    group.last = slot;
    ++group.count;
  }
}

size_t LevelIndex::Find(std::string_view name) const {
  const size_t mask = groups_.size() - 1;
  for (size_t at = std::hash<std::string_view>()(name) & mask;; at = (at + 1) & mask) {
    const Group& group = groups_[at];
    if (group.name == kEnd || level_.At(group.name).Name == name)
      return at;
  }
}

size_t LevelIndex::FirstUnremoved(std::string_view name) {
  Group& group = groups_[Find(name)];
  if (group.name == kEnd)
    return kNone;
  uint32_t& first = group.first;
  // Removed entries never come back, so skipping them for good keeps every search
  // of the level linear in total.
  while (first != kEnd && level_.Removed(first))
    first = next_[first];
  return first == kEnd ? kNone : first;
}

size_t LevelIndex::FirstUnremovedStored(std::string_view name, std::string_view stored) const {
  const Group& group = groups_[Find(name)];
  if (group.name == kEnd)
    return kNone;
  // The group's start stays put here: a slot passed over for its stored name may still be wanted
  // by another search.
  for (uint32_t slot = group.first; slot != kEnd; slot = next_[slot]) {
    if (!level_.Removed(slot) && level_.At(slot).StoredName() == stored)
      return slot;
  }
  return kNone;
}

uint32_t LevelIndex::Count(std::string_view name) const {
  const Group& group = groups_[Find(name)];
  return group.name == kEnd ? 0 : group.count;
}

LevelTwins::LevelTwins(const FileTree& level) {
  for (size_t slot = 0; slot < level.Slots(); ++slot) {
    const DirStruct& e = level.At(slot);
    // One such entry is enough to index the level, since its twin may be all lower case.
    if (e.UpperCase != 0 || e.StoredWhole != nullptr) {
      index_.emplace(level);
      return;
    }
  }
}

}  // namespace bq

#include "scan/level_index.h"

namespace bq {
namespace {
constexpr uint32_t kEnd = UINT32_MAX;
}

LevelIndex::LevelIndex(const FileTree& level) : level_(level), next_(level.Slots(), kEnd) {
  groups_.reserve(level.Slots());
  std::unordered_map<std::string_view, uint32_t> tails;
  tails.reserve(level.Slots());
  for (uint32_t slot = 0; slot < level.Slots(); ++slot) {
    const std::string_view name = level.At(slot).Name;
    auto [group, isNew] = groups_.try_emplace(name, Group{slot, 0});
    ++group->second.count;
    auto [tail, isFirst] = tails.try_emplace(name, slot);
    if (!isFirst) {
      next_[tail->second] = slot;
      tail->second = slot;
    }
  }
}

size_t LevelIndex::FirstUnremoved(std::string_view name) {
  auto found = groups_.find(name);
  if (found == groups_.end())
    return kNone;
  uint32_t& first = found->second.first;
  // Removed entries never come back, so skipping them for good keeps every search
  // of the level linear in total.
  while (first != kEnd && level_.Removed(first))
    first = next_[first];
  return first == kEnd ? kNone : first;
}

size_t LevelIndex::FirstUnremovedStored(std::string_view name, std::string_view stored) const {
  auto found = groups_.find(name);
  if (found == groups_.end())
    return kNone;
  for (uint32_t slot = found->second.first; slot != kEnd; slot = next_[slot]) {
    if (!level_.Removed(slot) && level_.At(slot).StoredName() == stored)
      return slot;
  }
  return kNone;
}

uint32_t LevelIndex::Count(std::string_view name) const {
  auto found = groups_.find(name);
  return found == groups_.end() ? 0 : found->second.count;
}

}  // namespace bq

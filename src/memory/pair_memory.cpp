#include "memory/pair_memory.h"

namespace bq {

void PairMemory::BuildIndex() {
  indexed_ = true;
  bySource_.reserve(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) {
    bySource_.emplace(records_[i].sourceRel, i);
    if (!records_[i].destinationRel.empty())
      byOtherDestination_.emplace(records_[i].destinationRel, i);
  }
}

size_t PairMemory::FindBySource(std::string_view sourceRel) {
  if (!indexed_)
    BuildIndex();
  const auto found = bySource_.find(sourceRel);
  return found == bySource_.end() ? kNone : found->second;
}

size_t PairMemory::FindByDestination(std::string_view destinationRel) {
  if (!indexed_)
    BuildIndex();
  if (const auto other = byOtherDestination_.find(destinationRel);
      other != byOtherDestination_.end()) {
    return other->second;
  }
  // A record spelled otherwise on the destination side names another file there.
  const auto found = bySource_.find(destinationRel);
  if (found == bySource_.end() || !records_[found->second].destinationRel.empty())
    return kNone;
  return found->second;
}

}  // namespace bq

/*
 * Stores entries beside a parallel list of removal flags; removing one only marks its slot.
 */
#include "engine/dir_struct.h"

namespace bq {

DirStruct& FileTree::Append(DirStruct entry) {
  entries_.push_back(std::move(entry));
  removed_.push_back(false);
  return entries_.back();
}

void FileTree::Remove(size_t slot) {
  // A repeated removal must not count twice.
  if (removed_[slot]) return;
  removed_[slot] = true;
  ++removedCount_;
}

}  // namespace bq

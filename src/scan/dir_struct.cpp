#include "scan/dir_struct.h"

namespace bq {

const std::string& DirStruct::CounterpartName() const {
  return (Children && !Children->Counterpart.empty()) ? Children->Counterpart : StoredName();
}

void FileTree::Reserve(size_t entries) {
  entries_.reserve(entries);
  removed_.reserve(entries);
}

DirStruct& FileTree::Append(DirStruct entry) {
  entries_.push_back(std::move(entry));
  removed_.push_back(false);
  return entries_.back();
}

void FileTree::Remove(size_t slot) {
  if (removed_[slot])
    return;
  removed_[slot] = true;
  ++removedCount_;
}

}  // namespace bq

/*
 * Keeps a stored name as lower-cased Name plus either a bit mask of its capitals or a whole copy,
 * and rebuilds it on request. Tree levels mark removed entries in a parallel flag vector, so slot
 * numbers don't shift.
 */
#include "scan/dir_struct.h"

namespace bq {

void DirStruct::SetStoredName(const std::string& stored) {
  UpperCase = 0;
  StoredWhole.reset();
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == Name[i])
      continue;
    // The mask covers bytes 0 to 63 only, so a later difference discards the bits gathered so far.
    if (i >= 64) {
      UpperCase = 0;
      StoredWhole = std::make_unique<std::string>(stored);
      return;
    }
    UpperCase |= uint64_t{1} << i;
  }
}

std::string DirStruct::StoredName() const {
  std::string stored;
  AppendStoredName(&stored);
  return stored;
}

void DirStruct::AppendStoredName(std::string* out) const {
  if (StoredWhole) {
    out->append(*StoredWhole);
    return;
  }
  const size_t start = out->size();
  out->append(Name);
  // Each round clears the lowest set bit: "AbC" over "abc" gives mask 5, raising bytes 0 and 2.
  for (uint64_t bits = UpperCase; bits != 0; bits &= bits - 1) {
    // Only A to Z are lower-cased, so the bit alone gives the letter back.
    char& c = (*out)[start + static_cast<size_t>(__builtin_ctzll(bits))];
    c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string DirStruct::CounterpartName() const {
  return (Children && !Children->Counterpart.empty()) ? Children->Counterpart : StoredName();
}

void FileTree::Clear() {
  std::vector<DirStruct>().swap(entries_);
  std::vector<bool>().swap(removed_);
  removedCount_ = 0;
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
  // Counting a slot twice would make Count() too small.
  if (removed_[slot])
    return;
  removed_[slot] = true;
  ++removedCount_;
}

}  // namespace bq

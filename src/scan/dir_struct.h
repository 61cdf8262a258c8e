#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bq {

class FileTree;

// One scanned file or directory.
struct DirStruct {
  std::string Name;  // base name, lower-cased in the ASCII range
  // How the file system stores the name where that is not Name: the positions of its
  // upper-case letters among the first 64 bytes, or, for a longer name with one past
  // them, the name whole. Most names so need no second string, which keeps a tree of
  // many entries small; see StoredName.
  uint64_t UpperCase = 0;
  std::unique_ptr<std::string> StoredWhole;
  bool IsDirectory = false;
  // A directory that could not be enumerated: its empty level says nothing about what
  // it holds, so nothing that deletes is ever derived from it.
  bool Unreadable = false;
  // A name listed whose entry could not be examined: it may be anything, so no row of
  // its name is made on either side, and its directory counts as not fully read.
  bool Unexamined = false;
  int64_t Size = 0;      // files: bytes; directories: 0
  int64_t DateTime = 0;  // files: UTC seconds floored to an even second (see date_time.h)
  // Files: the exact modification time as SeenFile folds it, so that a copy or deletion
  // can tell whether the file changed after the scan.
  int64_t MtimeStamp = 0;
  std::unique_ptr<FileTree> Children;  // directories only

  // The base name as stored, byte for byte. `stored` must lower-case to Name.
  void SetStoredName(const std::string& stored);
  std::string StoredName() const;
  // Appends the stored name to `*out`, for a caller that puts many paths together in one
  // buffer without a string of its own for each name.
  void AppendStoredName(std::string* out) const;
  // The spelling of this directory on the other side of the pair; see FileTree.
  std::string CounterpartName() const;
};

// The entries of one directory level in enumeration order. Owns its entries.
// Entries are removed by marking, so removal keeps the order of the rest and costs
// constant time; iteration skips removed entries.
class FileTree {
 public:
  FileTree() = default;
  FileTree(const FileTree&) = delete;
  FileTree& operator=(const FileTree&) = delete;

  void Reserve(size_t entries);
  DirStruct& Append(DirStruct entry);
  size_t Slots() const { return entries_.size(); }  // removed entries included
  DirStruct& At(size_t slot) { return entries_[slot]; }
  const DirStruct& At(size_t slot) const { return entries_[slot]; }
  bool Removed(size_t slot) const { return removed_[slot]; }
  void Remove(size_t slot);
  size_t Count() const { return entries_.size() - removedCount_; }
  bool Empty() const { return Count() == 0; }
  // Frees every entry, and all below them, now rather than when the tree goes.
  void Clear();

  // For a destination directory matched to a source directory spelled otherwise: the
  // source's spelling, so that rows listed below it later open the source-side path
  // that exists. Empty when the spellings agree. Kept here, with the directories only.
  std::string Counterpart;
  // For a destination directory matched to a source directory: set, so that what is
  // left of it after the comparison is known not to be a directory of its own. And
  // whether what the source holds there is unknown (a directory that could not be
  // read on the way), so that nothing left is taken for deleted on the source side.
  bool Matched = false;
  bool CounterpartUnknown = false;

 private:
  std::vector<DirStruct> entries_;
  std::vector<bool> removed_;
  size_t removedCount_ = 0;
};

}  // namespace bq

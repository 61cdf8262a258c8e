#pragma once

#include <set>
#include <string>

#include "core/file_system.h"
#include "keep/file_match.h"
#include "keep/trash.h"

namespace bq {

// Whether a trash entry that a journal names is one our run kept there, asked before an
// undo moves it back or takes it away and before an expiry removes it: a journal is a
// file that can be planted or edited, and its paths alone must never move or unlink
// anything outside a trash.
//
// An entry holds only where `slot` is files/X and info/X.trashinfo of one trash
// directory of the user's (a home trash, DIR/Trash, or TOP/.Trash-UID or TOP/.Trash/UID
// of a directory TOP above `path`), each a real directory of the user's; where its info
// is the one written for `path` (its Path=, and its DeletionDate where the record tells
// it); and where its file is `kept` (kind, size, time, and the device and inode numbers
// as far as they last there: FileMatch).
// Borrows `fileSystem`; one thread.
class KeptEntries {
 public:
  explicit KeptEntries(FileSystem& fileSystem) : fs_(fileSystem), match_(fileSystem) {}

  bool Holds(const std::string& path, const TrashSlot& slot, const FileFacts& kept);

 private:
  // The path of `path` as the info of an entry of the trash `dir` must name it; false
  // where `dir` is no trash that may hold `path`.
  bool OriginalIn(const std::string& dir, const std::string& path, std::string* original);
  bool TrustedDirectory(const std::string& dir);

  FileSystem& fs_;
  FileMatch match_;
  std::set<std::string> trusted_;  // trash directories found to be the user's
};

}  // namespace bq

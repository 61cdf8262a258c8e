#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/file_system.h"

namespace bq {

// Whether what a look at a name shows now is the file a journal recorded there, as far as
// its file system can tell once its drive may have been plugged out and in again: by the
// device and inode numbers as far as they last there (FileSystem::NumbersThatLast), and
// by kind, size and time always. Where no number lasts (FAT, exFAT), a file of the same
// kind, size and time counts as the same; a copy the user changed since is still told
// by its size or its time.
//
// Learns each file system's numbers once, by device. Borrows `fileSystem`; one thread.
class FileMatch {
 public:
  explicit FileMatch(FileSystem& fileSystem) : fs_(fileSystem) {}

  // The same file, whatever became of its contents: its lasting numbers, or where none
  // last, its kind, size and time. `now` is what a look at `path` shows.
  bool SameFile(const std::string& path, const FileFacts& now, const FileFacts& then);
  // The same file with the same contents as far as a scan can tell.
  bool Identical(const std::string& path, const FileFacts& now, const FileFacts& then) {
    return SameFile(path, now, then) && Unchanged(now, then);
  }
  // The same contents as far as a scan can tell: kind, size and time.
  static bool Unchanged(const FileFacts& now, const FileFacts& then) {
    return now.kind == then.kind && now.Seen() == then.Seen();
  }

 private:
  FileSystem& fs_;
  std::map<uint64_t, LastingNumbers> lasting_;
};

}  // namespace bq

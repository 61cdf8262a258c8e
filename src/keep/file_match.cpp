/*
 * Tells whether two sets of facts describe one file, by the numbers that last on its device, else
 * by `Unchanged`.
 */
#include "keep/file_match.h"

#include "core/text.h"

namespace bq {

bool FileMatch::SameFile(const std::string& path, const FileFacts& now, const FileFacts& then) {
  // The value inserted here only holds the place; a device seen first gets its real answer below.
  auto [known, fresh] = lasting_.try_emplace(now.device, LastingNumbers::kDeviceAndInode);
  if (fresh)
    known->second = fs_.NumbersThatLast(DirectoryOf(path));
  switch (known->second) {
    case LastingNumbers::kDeviceAndInode:
      return now.device == then.device && now.inode == then.inode;
    case LastingNumbers::kInode:
      return now.inode == then.inode;
    case LastingNumbers::kNone:
      break;
  }
  return Unchanged(now, then);
}

}  // namespace bq

#pragma once

#include <string>

#include "core/file_system.h"
#include "core/fs_status.h"

namespace bq {

// After a deletion at `path`, removes the directories above it that are now empty,
// innermost first, never `root` (the root of the side deleted on) nor anything outside
// it; for a path ending in "/" the first directory tried is the one it names. A directory
// that is gone or still holds entries (those the masks left out, a copy of a run at work)
// ends the climb quietly; one that cannot be removed for another reason ends it with that
// failure, its path (ending in "/") in `failedDir` where given. `otherSidePath`, when
// given, is the same entry's path on the other side: a directory that side holds stays,
// so that a master synchronise leaves the mirror of an empty source directory.
FsStatus RemoveEmptyParents(FileSystem& fileSystem, std::string path, std::string otherSidePath,
                            const std::string& root, std::string* failedDir);

}  // namespace bq

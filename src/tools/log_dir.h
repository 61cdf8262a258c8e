#pragma once

#include <string>

#include "core/file_system.h"

namespace bq {

// Makes the log directory a tool was given (--log-dir) where it is missing, with the
// missing directories above it, each 0700: the log and the runs' journals kept there are
// nobody else's to read, and a first run into a new directory must be journalled like
// any other. A directory that exists is left as it is. Returns the first failure, or ok;
// the log and the journal then fail in their turn, and say so.
FsStatus MakeLogDir(FileSystem& fileSystem, const std::string& dir);

}  // namespace bq

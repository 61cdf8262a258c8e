#pragma once

#include <string>

#include "engine/fs_status.h"

namespace bq {

// The copy of one regular file behind PosixFileSystem::CopyFile; see FileSystem::CopyFile.
FsStatus CopyRegularFile(const std::string& source, const std::string& target);

}  // namespace bq

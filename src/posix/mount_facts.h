#pragma once

#include "core/file_system.h"

namespace bq {

// The facts of the name `leaf` in the directory `dirFd` (the directory itself for an
// empty `leaf`), a link not followed, with the mount it is reached through where the
// system tells it (statx). Sets *mountRoot, when given, to whether it is a mount's root.
// Returns false, with errno set, where it cannot be examined.
bool FactsAt(int dirFd, const char* leaf, FileFacts* facts, bool* mountRoot = nullptr);

}  // namespace bq

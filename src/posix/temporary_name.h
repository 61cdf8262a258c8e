#pragma once

#include <string>

#include "core/copy_temporary_name.h"

namespace bq {

// A fresh base name for a copy on its way to its target, naming this process as its
// owner (see CopyTemporaryName); random, so that two copies into one directory do not
// meet.
std::string NewCopyTemporaryName();

// Whether the process a temporary name names may still be at work: true for this
// process, for one still running, and for any of another machine (which cannot be told
// from here); false for one that ended or ran before this machine's last boot.
bool CopyOwnerMayBeAlive(const CopyTemporaryOwner& owner);

}  // namespace bq

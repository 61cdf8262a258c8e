#pragma once

#include "core/drive_facts.h"

namespace bq {

// The format of the file system holding `fd`, from statfs's type and, for FUSE, the
// subtype its mount carries in /proc/self/mountinfo. kOther where it cannot be learnt:
// nothing is ever excused or explained on a guess. Costs a statfs, and for FUSE a read of
// the mount table: callers that ask often keep the answer. Any thread may call.
DriveFormat FormatOf(int fd);

// Whether `path` (links followed) lies on a FUSE file system, whose own process serves
// every call; false where it cannot be learnt. Costs a statfs. Any thread may call.
bool OnFuse(const char* path);

}  // namespace bq

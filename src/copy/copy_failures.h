#pragma once

#include <string>

#include "core/fs_status.h"

namespace bq {

// The Abort/Retry/Ignore box's text for a failed copy or deletion: the operator decides
// better knowing why, so the system's reason follows. For a journal that cannot be
// written (FsStatus::kNoJournal) the text of the box that ends the copy instead.
std::string CopyFailedText(const std::string& source, const std::string& target,
                           const FsStatus& failure);
std::string DeleteFailedText(const std::string& path, const FsStatus& failure);

// What the log line of a failed row adds: the reason where the row failed for want of a
// trash or of the journal, because a directory of the copy's name holds what the run did not
// delete, or because the destination's file system cannot hold what
// came (nothing else there tells the operator why a file that could be written was not,
// or what to rename), else nothing.
std::string LoggedReason(const FsStatus& failure);

// A failure that the copies held ahead may have caused: the volume full, or the process
// or the system out of descriptors.
bool RunsShort(const FsStatus& failure);

}  // namespace bq

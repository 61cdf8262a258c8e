#pragma once

#include <sys/types.h>

#include <string>

#include "core/drive_facts.h"
#include "core/fs_status.h"

namespace bq {

// The facts of the drive holding the directory `dirFd` (any handle of it, O_PATH too):
// those of its format (FormatOf), and for a FUSE mount that names no kind, those of exFAT
// or of NTFS as a lookup of one of its names in another case tells (exFAT folds case,
// NTFS does not; those are the drives such mounts serve). Nothing known where the format
// is none of those or cannot be told, as of an empty FUSE drive. Costs a statfs, for FUSE
// a read of the mount table, and for a FUSE mount that names no kind the listing of the
// directory (or of one above it on the drive). Any thread.
DriveFacts FactsOfDriveAt(int dirFd);

// The failure of a copy from `source` onto `target`, told as the destination's file
// system's refusal where that is what it was: FsStatus::OtherCase where the name the scan
// saw free is taken by a file of another case; kNameNotHeld where the call failed on a
// FAT, exFAT or NTFS drive (or any for ENAMETOOLONG) and the target's name, or a
// directory the copy had to make for it, is one the drive refuses (WhyDriveCannotHold);
// kLinkNotHeld where a link was refused on a drive that holds none; kFileTooLarge for
// EFBIG. Any other failure comes back as it is. Looks at the disk only for a failure.
// Any thread.
FsStatus ExplainCopyFailure(const FsStatus& failure, const std::string& source,
                            const std::string& target);

// Before `size` bytes are copied into the directory `dirFd`: kFileTooLarge (at `target`)
// where its file system cannot hold a file of that size, as FAT holds none of 4 GiB,
// else Ok. Looks at the file system only for such sizes.
FsStatus CheckSizeHeld(int dirFd, off_t size, const std::string& target);

}  // namespace bq

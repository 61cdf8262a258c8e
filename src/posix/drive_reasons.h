#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/fs_status.h"

namespace bq {

// Whether the one path component `name` is one that FAT, exFAT and NTFS refuse: one of
// the characters "*:<>?\| or a control character, a trailing dot or space, bytes that are
// not UTF-8, or more than 255 UTF-16 units. Pure; any thread.
bool NameForeignDrivesRefuse(std::string_view name);

// The failure of a copy from `source` onto `target`, told as the destination's file
// system's refusal where that is what it was: FsStatus::OtherCase where the name the scan
// saw free is taken by a file of another case; kNameNotHeld where the call failed on a
// FAT, exFAT or NTFS drive (or any for ENAMETOOLONG) and the target's name, or a
// directory the copy had to make for it, is one NameForeignDrivesRefuse; kLinkNotHeld
// where a link was refused there; kFileTooLarge for EFBIG. Any other failure comes back
// as it is. Looks at the disk only for a failure. Any thread.
FsStatus ExplainCopyFailure(const FsStatus& failure, const std::string& source,
                            const std::string& target);

// Before `size` bytes are copied into the directory `dirFd`: kFileTooLarge (at `target`)
// where its file system cannot hold a file of that size, as FAT holds none of 4 GiB,
// else Ok. Looks at the file system only for such sizes.
FsStatus CheckSizeHeld(int dirFd, off_t size, const std::string& target);

}  // namespace bq

#pragma once

#include <sys/stat.h>

namespace bq {

// Whether `error`, the errno of a failed fchmod, fchown or futimens on `fd`, says no more
// than that the file system holding `fd` has no such attribute to keep: FAT, exFAT and
// NTFS, whose files take the mode, owner and group of the mount, through the kernel's
// drivers or FUSE ones. A copy there is whole without the attribute. Everywhere else
// (ext4, tmpfs, a share, any file system not known to lack them) the answer is false,
// and the error stays an error.
//
// `fd` is an entry this process has just made private (mode 0600 or 0700) and not yet
// given its mode: on a FUSE file system of no known kind, a mode it shows beyond that is
// one the file system made up, the sign that it keeps none.
//
// The kind of each file system is looked up once per device and kept until the mount
// table changes; the look costs nothing where every call succeeds. Any thread may call.
bool AttributeNotStorable(int fd, int error);

// Whether the entry `fd`, just made private (0600 or 0700) and described by `made`, shows
// bits nobody gave it on a file system known to lack modes of its own or not known to
// keep them (FAT, exFAT, NTFS, a FUSE one of no named kind): the mode is the file
// system's, and a chmod there, a round trip on FUSE, would store nothing. False on every
// other file system. Any thread may call.
bool ModesMadeUp(int fd, const struct stat& made);

}  // namespace bq

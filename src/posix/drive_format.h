#pragma once

namespace bq {

// The disk formats of the sticks and portable disks users plug in, which hold fewer names,
// attributes and sizes than a Linux file system does.
enum class DriveFormat {
  kOther,        // a Linux file system, a share, any FUSE file system of another kind
  kFat,          // vfat, msdos, fusefat
  kExfat,        // the kernel's exfat, exfat-fuse
  kNtfs,         // ntfs3, ntfs-3g
  kFuseUnnamed,  // a FUSE mount that names no kind (exfat-fuse, ntfs-3g as "fuseblk")
};

// The format of the file system holding `fd`, from statfs's type and, for FUSE, the
// subtype its mount carries in /proc/self/mountinfo. kOther where it cannot be learnt:
// nothing is ever excused or explained on a guess. Costs a statfs, and for FUSE a read of
// the mount table: callers that ask often keep the answer. Any thread may call.
DriveFormat FormatOf(int fd);

// Whether `path` (links followed) lies on a FUSE file system, whose own process serves
// every call; false where it cannot be learnt. Costs a statfs. Any thread may call.
bool OnFuse(const char* path);

}  // namespace bq

#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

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

// FAT32 keeps a file's size in 32 bits.
inline constexpr int64_t kFatLargestFile = 0xFFFFFFFF;

// What the drive holding a directory can hold. Known only for a format whose limits are
// known; a drive of any other kind (kOther, kFuseUnnamed) is taken to hold everything, so
// that nothing is ever refused on a guess.
struct DriveFacts {
  DriveFormat format = DriveFormat::kOther;
  bool foldsCase = false;  // "Report.txt" and "report.txt" name one file
  bool holdsLinks = true;
  int64_t largestFile = std::numeric_limits<int64_t>::max();

  bool Known() const {
    return format == DriveFormat::kFat || format == DriveFormat::kExfat ||
           format == DriveFormat::kNtfs;
  }
  // The facts every drive of `format` shares; nothing known for kOther and kFuseUnnamed.
  static DriveFacts Of(DriveFormat format);
};

// Whether the one path component `name` is one that FAT and exFAT refuse: one of the
// characters "*:<>?\| or a control character, a trailing dot or space, bytes that are not
// UTF-8, or more than 255 UTF-16 units. Pure; any thread.
bool NameForeignDrivesRefuse(std::string_view name);

// What is to be written onto a drive, as far as the drive cares.
struct EntryOnDrive {
  // Its names as stored, joined by "/", below a directory that the drive already holds
  // (empty components, as of a directory's trailing "/", are passed over).
  std::string_view names;
  bool link = false;
  int64_t size = 0;  // a file's bytes
  // It is the second of two names that differ only in case, the first of which the drive
  // holds or gets first.
  bool secondTwin = false;
};

// Why `drive` cannot hold `entry`: FsStatus::kNameNotHeld, kLinkNotHeld, kFileTooLarge or
// kOtherCase, in that order where several apply; 0 where it can, and always where the
// drive's facts are not known. The one rule of what a drive refuses, both for what the
// status run foretells and for how a failed copy is told. Pure; any thread.
int WhyDriveCannotHold(const DriveFacts& drive, const EntryOnDrive& entry);

}  // namespace bq

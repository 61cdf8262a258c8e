/*
 * Tells in advance whether a drive's format can store an entry. DriveFacts::Of turns a format into
 * limits, and WhyDriveCannotHold tests an entry against them, each path component first and then
 * the entry as a whole. Nothing here touches the disk or keeps state between calls.
 */
#include "core/drive_facts.h"

#include "core/fs_status.h"

namespace bq {
namespace {

// The UTF-16 units of `name` where it is UTF-8, else -1.
int Utf16Units(std::string_view name) {
  int units = 0;
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const size_t length = lead < 0x80         ? 1
                          : (lead >> 5) == 6  ? 2
                          : (lead >> 4) == 14 ? 3
                          : (lead >> 3) == 30 ? 4
                                              : 0;
    // Checked before the loop below, which reads up to name[i + length - 1]. A stray continuation
    // byte such as 0x80 gets length 0 and ends here too.
    if (length == 0 || i + length > name.size())
      return -1;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80)
        return -1;
    }
    // Four-byte characters lie above U+FFFF and need a surrogate pair, so 128 of them make 256
    // units, one too many.
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

// NTFS stores names of up to 255 UTF-16 units; ntfs-3g and ntfs3 take every character
// Linux does, so only a name that is no UTF-8 or too long is refused there.
bool NameRefused(DriveFormat format, std::string_view name) {
  if (format != DriveFormat::kNtfs)
    return NameForeignDrivesRefuse(name);
  const int units = Utf16Units(name);
  return units < 0 || units > 255;
}

}  // namespace

DriveFacts DriveFacts::Of(DriveFormat format) {
  DriveFacts facts;
  facts.format = format;
  switch (format) {
    case DriveFormat::kFat:
      facts.largestFile = kFatLargestFile;
      [[fallthrough]];
    case DriveFormat::kExfat:
      facts.foldsCase = true;
      facts.holdsLinks = false;
      break;
    case DriveFormat::kNtfs:
      break;
    case DriveFormat::kOther:
    case DriveFormat::kFuseUnnamed:
      // Drops the format set above, so that Known() is false for kFuseUnnamed as well.
      return DriveFacts();
  }
  return facts;
}

bool NameForeignDrivesRefuse(std::string_view name) {
  if (name.empty())
    return false;
  for (char c : name) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and pass
    // for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
        std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos) {
      return true;
    }
  }
  if (name.back() == '.' || name.back() == ' ')
    return name != "." && name != "..";
  const int units = Utf16Units(name);
  return units < 0 || units > 255;
}

int WhyDriveCannotHold(const DriveFacts& drive, const EntryOnDrive& entry) {
  if (!drive.Known())
    return 0;
  for (size_t start = 0; start < entry.names.size();) {
    size_t end = entry.names.find('/', start);
    if (end == std::string_view::npos)
      end = entry.names.size();
    if (end > start && NameRefused(drive.format, entry.names.substr(start, end - start)))
      return FsStatus::kNameNotHeld;
    start = end + 1;
  }
  if (entry.link && !drive.holdsLinks)
    return FsStatus::kLinkNotHeld;
  // Exactly 4294967295 bytes still fit on FAT; one more is refused.
  if (!entry.link && entry.size > drive.largestFile)
    return FsStatus::kFileTooLarge;
  if (entry.secondTwin && drive.foldsCase)
    return FsStatus::kOtherCase;
  return 0;
}

}  // namespace bq

#include "posix/drive_format.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace bq {
namespace {

// statfs's f_type of the file systems whose driver sits in the kernel: numbers of the
// kernel's own, spelt out here since older headers lack some of them.
constexpr long kMsdosMagic = 0x4d44;  // msdos and vfat
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfsMagic = 0x5346544e;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kFuseMagic = 0x65735546;  // fuse and fuseblk alike

// The FUSE drivers of the disk formats, by the subtype their mounts carry
// ("fuse.fusefat"). exfat-fuse and ntfs-3g name none.
DriveFormat FormatOfDriver(std::string_view subtype) {
  for (std::string_view known : {"fusefat", "vfat", "msdos"}) {
    if (subtype == known)
      return DriveFormat::kFat;
  }
  for (std::string_view known : {"exfat", "exfat-fuse"}) {
    if (subtype == known)
      return DriveFormat::kExfat;
  }
  for (std::string_view known : {"ntfs", "ntfs-3g", "lowntfs-3g", "ntfs3"}) {
    if (subtype == known)
      return DriveFormat::kNtfs;
  }
  return DriveFormat::kOther;
}

// The type field ("fuse.fusefat", "fuseblk") of the first mount of device `device` in
// the text of /proc/self/mountinfo; "" when none is listed. Each line reads
// "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE OPTIONS", with the
// blanks inside names written \040, so blanks part the fields.
std::string MountType(const std::string& mountinfo, dev_t device) {
  const std::string wanted = std::to_string(major(device)) + ':' + std::to_string(minor(device));
  std::istringstream lines(mountinfo);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers, field;
    if (!(fields >> id >> parent >> numbers) || numbers != wanted)
      continue;
    while (fields >> field && field != "-") {
    }
    if (fields >> field)
      return field;
  }
  return {};
}

std::string ReadMountTable() {
  std::ifstream in("/proc/self/mountinfo");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool OnFuse(const char* path) {
  struct statfs fs {};
  return statfs(path, &fs) == 0 && static_cast<long>(fs.f_type) == kFuseMagic;
}

DriveFormat FormatOf(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0)
    return DriveFormat::kOther;
  switch (static_cast<long>(fs.f_type)) {
    case kMsdosMagic:
      return DriveFormat::kFat;
    case kExfatMagic:
      return DriveFormat::kExfat;
    case kNtfsMagic:
    case kNtfs3Magic:
      return DriveFormat::kNtfs;
    case kFuseMagic:
      break;
    default:
      return DriveFormat::kOther;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0)
    return DriveFormat::kOther;
  const std::string type = MountType(ReadMountTable(), st.st_dev);
  const size_t dot = type.find('.');
  if (dot == std::string::npos)
    return DriveFormat::kFuseUnnamed;
  return FormatOfDriver(std::string_view(type).substr(dot + 1));
}

}  // namespace bq

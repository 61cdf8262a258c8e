#include "planning/disk_free.h"

#include "core/text.h"

namespace bq {
namespace {

// The directory holding the absolute `path`; "/" for the root's own entries.
std::string ParentOf(const std::string& path) {
  const std::string parent = DirectoryOf(path);
  return parent.empty() ? "/" : parent;
}

}  // namespace

int64_t GetDiskFree(FileSystem& fileSystem, const std::string& path) {
  if (path.empty() || path[0] != '/')
    return -1;
  // A typed path may name a directory not made yet; the volume it would land on is the
  // one of its nearest existing parent, as a drive letter named it before.
  std::string existing = path;
  while (existing != "/" && !fileSystem.IsDirectory(existing))
    existing = ParentOf(existing);
  const int64_t bytes = fileSystem.FreeSpace(existing);
  return bytes < 0 ? -1 : bytes;
}

std::string DiskFreeText(int64_t freeBytes, const NumberFormat& numbers) {
  if (freeBytes < 0)
    return "Drive not available";
  const std::string lead = "Disk space available: ";
  if (freeBytes < 1024)
    return lead + numbers.Integer(freeBytes) + " Bytes";

  // The largest unit that applies wins: Kilobytes from 1024 itself, the larger units
  // only above their own size.
  constexpr int64_t kKilo = int64_t{1} << 10;
  constexpr int64_t kMega = int64_t{1} << 20;
  constexpr int64_t kGiga = int64_t{1} << 30;
  int64_t unit = kKilo;
  const char* unitName = " Kilobytes";
  if (freeBytes > kGiga) {
    unit = kGiga;
    unitName = " Gigabytes";
  } else if (freeBytes > kMega) {
    unit = kMega;
    unitName = " Megabytes";
  }
  int64_t whole = freeBytes / unit;
  // The remainder is below the unit, so ten times it cannot overflow.
  int64_t tenths = ((freeBytes % unit) * 10 + unit / 2) / unit;
  if (tenths == 10) {
    ++whole;
    tenths = 0;
  }
  return lead + numbers.Integer(whole) + numbers.DecimalPoint() + static_cast<char>('0' + tenths) +
         unitName;
}

void DisplayDiskFree(FileSystem& fileSystem, Window& window, const NumberFormat& numbers,
                     const std::string& path) {
  window.SetLabel3(DiskFreeText(GetDiskFree(fileSystem, path), numbers));
}

}  // namespace bq

#pragma once

#include <cstdint>
#include <string>

#include "core/file_system.h"
#include "core/window.h"
#include "planning/number_format.h"

namespace bq {

// `GetDiskFree`: the bytes free on the volume that holds `path`, or -1 when that cannot
// be known. A path that does not exist yet is answered for the volume of its nearest
// existing parent, the volume it would be created on. A relative or empty path names
// no volume and gives -1, as does a failed query.
int64_t GetDiskFree(FileSystem& fileSystem, const std::string& path);

// The text of the free-space line for `freeBytes` as `GetDiskFree` reports them:
// "Drive not available" for an unknown amount, otherwise "Disk space available: "
// with the amount in Bytes, Kilobytes, Megabytes or Gigabytes.
std::string DiskFreeText(int64_t freeBytes, const NumberFormat& numbers);

// `DisplayDiskFree`: writes the free-space line of `path` into Label3. Runs on the
// user-interface thread (the folder-tree handlers call it); touches only Label3.
void DisplayDiskFree(FileSystem& fileSystem, Window& window, const NumberFormat& numbers,
                     const std::string& path);

}  // namespace bq

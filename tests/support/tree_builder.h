#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bq::testing {

// A fixed, even base time, so that slot arithmetic in tests is exact.
inline constexpr int64_t kBaseTime = 1700000000;

// Creates `path` with `size` bytes and the modification time `mtime`, and its parents.
inline void WriteFile(const std::string& path, int64_t size, int64_t mtime, char fill = 'x') {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(size), fill);
  const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// `size` bytes that differ from one offset to the next, starting from `seed`.
inline std::string Pattern(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t k = 0; k < size; ++k)
    bytes[k] = static_cast<char>(seed + k % 19);
  return bytes;
}

// Writes `bytes` to `path`, its parents made, with the modification time `mtime`.
inline void Put(const std::string& path, const std::string& bytes, int64_t mtime) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Lays out a tree from a compact text: entries separated by ";", each "path" for a
// file of 1 byte at kBaseTime, "path:size" or "path:size:slot" for a file whose time is
// kBaseTime + 2 * slot; a path ending in "/" makes an (empty) directory.
inline void BuildTree(const std::string& root, const std::string& layout) {
  std::filesystem::create_directories(root);
  std::stringstream entries(layout);
  std::string entry;
  while (std::getline(entries, entry, ';')) {
    if (entry.empty())
      continue;
    if (entry.back() == '/') {
      std::filesystem::create_directories(root + "/" + entry);
      continue;
    }
    std::stringstream parts(entry);
    std::string path, size = "1", slot = "0";
    std::getline(parts, path, ':');
    std::getline(parts, size, ':');
    std::getline(parts, slot, ':');
    WriteFile(root + "/" + path, std::stoll(size), kBaseTime + 2 * std::stoll(slot));
  }
}

}  // namespace bq::testing

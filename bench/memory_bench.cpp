// The memory of full synchronise at scale: N records (default a million) of a wide
// tree's paths encoded and saved through the real file system, then read back, decoded
// and indexed, each step timed; and the file's size beside the listing's (path bytes and
// a line end per file).
//
//   bench-memory [--files N] DIR

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory/memory_store.h"
#include "posix/posix_file_system.h"

namespace {

// Builds all the paths first, then takes them through encoder, save, load and one lookup, with a
// fresh start time for each step so that generating the paths counts in none. A save that fails,
// or a memory that comes back short, ends the run with 1 before any figure is printed.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  long files = 1000000;
  const char* dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
      files = std::atol(argv[++i]);
    else
      dir = argv[i];
  }
  // atol gives 0 for text that is no number, so such a count ends here too.
  if (dir == nullptr || files <= 0) {
    std::fputs("usage: bench-memory [--files N] DIR\n", stderr);
    return 2;
  }
  bq::PosixFileSystem fs;
  // Saving, loading and the final MemoryPath all take this one key, so its made-up number pairs
  // need only stay the same within the run.
  const bq::MemoryKey key{dir, std::string(dir) + "/other", {1, 2}, {3, 4}};

  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(files));
  size_t listing = 0;
  char path[96];
  for (long n = 0; n < files; ++n) {
    // A thousand files to a sub, a hundred subs to a d: n = 234567 gives
    // d002/sub34/file-234567.dat. The full n in the name keeps every path distinct.
    std::snprintf(path, sizeof path, "d%03ld/sub%02ld/file-%06ld.dat", n / 1000 / 100 % 1000,
                  n / 1000 % 100, n);
    paths.emplace_back(path);
    listing += paths.back().size() + 1;
  }

  auto start = std::chrono::steady_clock::now();
  bq::MemoryEncoder encoder;
  for (long n = 0; n < files; ++n) {
    // The first value cycles through 4096 to 9095, the second climbs by 2 and starts over after
    // 100000 records; both sides get the same pair.
    const bq::SideValues values{4096 + n % 5000, 1600000000 + 2 * (n % 100000)};
    encoder.Add(paths[static_cast<size_t>(n)], paths[static_cast<size_t>(n)], values, values);
  }
  const double encoded = Seconds(start);
  start = std::chrono::steady_clock::now();
  if (!bq::SaveMemory(fs, dir, key, encoder).ok()) {
    std::fputs("bench-memory: the save failed\n", stderr);
    return 1;
  }
  const double saved = Seconds(start);

  start = std::chrono::steady_clock::now();
  bq::LoadedMemory loaded = bq::LoadMemory(fs, dir, key);
  const double read = Seconds(start);
  if (loaded.state != bq::MemoryState::kTrusted ||
      loaded.memory.Size() != static_cast<size_t>(files)) {
    std::fputs("bench-memory: the memory did not read back\n", stderr);
    return 1;
  }
  start = std::chrono::steady_clock::now();
  // The time printed as "index" is that of this single lookup. The last path must be found at
  // files - 1, the position it was added in.
  const size_t found = loaded.memory.FindBySource(paths.back());
  const double indexed = Seconds(start);
  if (found != static_cast<size_t>(files - 1))
    return 1;

  std::string bytes;
  // Read again outside the timed steps, for its size alone.
  fs.ReadFile(bq::MemoryPath(dir, key), &bytes);
  std::printf("files %ld: encode %.3f s, save %.3f s, read and decode %.3f s, index %.3f s\n",
              files, encoded, saved, read, indexed);
  std::printf("memory file %zu bytes, listing %zu bytes: %.2f of the listing, %.1f bytes a file\n",
              bytes.size(), listing, static_cast<double>(bytes.size()) / listing,
              static_cast<double>(bytes.size()) / files);
  return 0;
}

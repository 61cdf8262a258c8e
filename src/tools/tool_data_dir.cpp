#include "tools/tool_data_dir.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/data_dir.h"
#include "keep/trash.h"

namespace bq {
namespace {

std::string ExecutableDir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return ".";
  std::string dir(path, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/'));
}

// The journals' readers and their writer resolve the directory differently (the writer
// through its parent's real path): only an absolute one is the same place to both.
std::string Absolute(const std::string& dir) {
  if (dir.empty() || dir.front() == '/')
    return dir;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr)
    return dir;
  return std::string(cwd) + "/" + dir;
}

}  // namespace

std::string ToolDataDir(FileSystem& fileSystem, const std::string& logDir) {
  const char* home = std::getenv("BRAMBLEQUIST_HOME");
  const std::string executableDir = ExecutableDir();
  const DataDirSources sources{Absolute(logDir), Absolute(home != nullptr ? home : ""),
                               executableDir, RunsFromBuildTree(fileSystem, executableDir),
                               DataHomeOf(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))};
  const std::string dir = PickDataDir(sources);
  if (dir.empty()) {
    std::fprintf(stderr,
                 "There is no data directory: neither HOME nor XDG_DATA_HOME is set. Set "
                 "BRAMBLEQUIST_HOME or give --log-dir.\n");
    return {};
  }
  // Only the user's data directory is made here; bramblequist-copy makes the --log-dir it
  // is given itself, and the tools that only read make nothing.
  if (dir == InstalledDataDir(sources.dataHome)) {
    if (const FsStatus made = MakeDataDir(fileSystem, dir); !made.ok()) {
      std::fprintf(stderr, "Could not make the data directory %s: %s\n", dir.c_str(),
                   made.Reason().c_str());
      return {};
    }
  }
  return dir;
}

}  // namespace bq

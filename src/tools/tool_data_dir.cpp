#include "tools/tool_data_dir.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

std::string ToolDataDir(const std::string& logDir) {
  const char* home = std::getenv("BRAMBLEQUIST_HOME");
  const std::string executableDir = ExecutableDir();
  const DataDirSources sources{logDir, home != nullptr ? home : "", executableDir,
                               RunsFromBuildTree(executableDir),
                               DataHomeOf(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))};
  const std::string dir = PickDataDir(sources);
  if (dir.empty()) {
    std::fprintf(stderr,
                 "There is no data directory: neither HOME nor XDG_DATA_HOME is set. Set "
                 "BRAMBLEQUIST_HOME or give --log-dir.\n");
    return {};
  }
  // Only the user's data directory is made here: a directory the user named is theirs
  // to have made, and the run reports it when it is missing.
  if (dir == InstalledDataDir(sources.dataHome)) {
    if (const int error = MakeDataDir(dir); error != 0) {
      std::fprintf(stderr, "Could not make the data directory %s: %s\n", dir.c_str(),
                   std::strerror(error));
      return {};
    }
  }
  return dir;
}

}  // namespace bq

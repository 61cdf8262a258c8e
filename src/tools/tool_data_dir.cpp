/*
 * Finds the tools' data directory from the environment, or else by reading Linux's /proc/self/exe
 * link and cutting off the file name.
 */
#include "tools/tool_data_dir.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace bq {

std::string ToolDataDir() {
  const char* home = std::getenv("BRAMBLEQUIST_HOME");
  if (home != nullptr && *home != '\0')
    return home;
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // The current directory stands in when the link cannot be read. readlink adds no terminating
  // zero, so the string below is built from the length n.
  if (n <= 0)
    return ".";
  std::string dir(path, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/'));
}

}  // namespace bq

#include "core/data_dir.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/text.h"

namespace bq {

std::string PickDataDir(const DataDirSources& sources) {
  // An option named on this command line outweighs a variable set long before it.
  if (!sources.logDir.empty())
    return WithoutTrailingSeparator(sources.logDir);
  if (!sources.home.empty())
    return WithoutTrailingSeparator(sources.home);
  if (sources.inBuildTree)
    return WithoutTrailingSeparator(sources.programDir);
  return InstalledDataDir(sources.dataHome);
}

std::string InstalledDataDir(const std::string& dataHome) {
  if (dataHome.empty())
    return {};
  return WithoutTrailingSeparator(dataHome) + "/Tarnhollow/Bramblequist";
}

bool RunsFromBuildTree(const std::string& executableDir) {
  struct stat facts {};
  const std::string marker = WithTrailingSeparator(executableDir) + kBuildTreeMarker;
  return ::stat(marker.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

int MakeDataDir(const std::string& dir) {
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return errno;
    if (end == std::string::npos)
      break;
  }
  struct stat facts {};
  if (::stat(dir.c_str(), &facts) != 0)
    return errno;
  return S_ISDIR(facts.st_mode) ? 0 : ENOTDIR;
}

}  // namespace bq

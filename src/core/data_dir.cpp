#include "core/data_dir.h"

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

bool RunsFromBuildTree(FileSystem& fileSystem, const std::string& executableDir) {
  FileFacts facts;
  return fileSystem.Examine(WithTrailingSeparator(executableDir) + kBuildTreeMarker, &facts).ok() &&
         facts.kind == EntryKind::kFile;
}

FsStatus MakeDataDir(FileSystem& fileSystem, const std::string& given) {
  const std::string dir = given.size() > 1 ? WithoutTrailingSeparator(given) : given;
  if (dir.empty() || fileSystem.IsDirectory(dir))
    return FsStatus::Ok();
  const size_t slash = dir.rfind('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : dir.substr(0, slash);
  if (FsStatus above = MakeDataDir(fileSystem, parent); !above.ok())
    return above;
  // Made below the parent's real path, since the calls that make directories follow no
  // link: a directory reached through one is still made.
  std::string resolved;
  if (FsStatus status = fileSystem.ResolveRoot(parent, &resolved); !status.ok())
    return status;
  const FsStatus made =
      fileSystem.MakeDirectory(WithTrailingSeparator(resolved) + dir.substr(slash + 1), 0700);
  // Another program may have made it meanwhile; anything else of that name is in the way.
  if (made.error() == EEXIST)
    return fileSystem.IsDirectory(dir) ? FsStatus::Ok() : FsStatus::FromErrno(ENOTDIR, dir);
  return made;
}

}  // namespace bq

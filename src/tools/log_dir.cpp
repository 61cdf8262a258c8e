#include "tools/log_dir.h"

#include <cerrno>

#include "core/text.h"

namespace bq {

FsStatus MakeLogDir(FileSystem& fileSystem, const std::string& given) {
  const std::string dir = given.size() > 1 ? WithoutTrailingSeparator(given) : given;
  std::string there;
  if (dir.empty() || fileSystem.ResolveRoot(dir, &there).ok())
    return FsStatus::Ok();
  const size_t slash = dir.rfind('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : dir.substr(0, slash);
  if (FsStatus above = MakeLogDir(fileSystem, parent); !above.ok())
    return above;
  // Made below the parent's real path, since the calls that make directories follow no
  // link: a log directory reached through one is still made.
  std::string resolved;
  if (FsStatus status = fileSystem.ResolveRoot(parent, &resolved); !status.ok())
    return status;
  const FsStatus made =
      fileSystem.MakeDirectory(WithTrailingSeparator(resolved) + dir.substr(slash + 1), 0700);
  // Another program may have made it meanwhile: it is there either way.
  return made.error() == EEXIST ? FsStatus::Ok() : made;
}

}  // namespace bq

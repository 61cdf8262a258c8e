#include "copy/empty_parents.h"

#include <cerrno>

#include "core/text.h"

namespace bq {

FsStatus RemoveEmptyParents(FileSystem& fileSystem, std::string path, std::string otherSidePath,
                            const std::string& root, std::string* failedDir) {
  // The root is known by what it is, not by how its path is spelled, so that no
  // spelling of a path leads above it.
  DirIdentity rootIdentity;
  if (!fileSystem.Identify(root.empty() ? "/" : root, &rootIdentity).ok())
    return FsStatus::Ok();
  // The directory a path ending in "/" names goes, and those above while they are
  // empty; one that is not simply stays.
  while (path.find('/') != std::string::npos) {
    CropToDir(path);
    if (path == root)
      return FsStatus::Ok();
    if (!otherSidePath.empty()) {
      CropToDir(otherSidePath);
      // Its parents are on the other side too.
      DirIdentity kept;
      if (fileSystem.Identify(otherSidePath, &kept).ok())
        return FsStatus::Ok();
    }
    // Whatever the path, nothing outside the tree of `root` is ever removed.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/') {
      return FsStatus::Ok();
    }
    DirIdentity identity;
    if (!fileSystem.Identify(path, &identity).ok() || identity == rootIdentity)
      return FsStatus::Ok();
    // A directory that still holds something (what the masks leave out, a file saved
    // since the scan, a copy of a run still at work) stays, as the user's; one that could
    // not be removed for any other reason is the row's failure.
    if (FsStatus removed = fileSystem.RemoveDir(path); !removed.ok()) {
      const int error = removed.error();
      if (error == ENOENT || error == ENOTEMPTY || error == EEXIST)
        return FsStatus::Ok();
      if (failedDir != nullptr)
        *failedDir = path + "/";
      return removed;
    }
  }
  return FsStatus::Ok();
}

}  // namespace bq

/*
 * Opens absolute paths while refusing symbolic links on the way. OpenWithoutLinks asks the kernel
 * through openat2 and walks the path itself only where that call does not exist;
 * OpenParentWithoutLinks splits off the last name and opens the directory before it. Failures
 * return -1 with errno set.
 */
#include "engine/no_link_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace bq {
namespace {

// Walks `path` one component at a time with O_NOFOLLOW: the same refusal as
// RESOLVE_NO_SYMLINKS, for kernels without openat2.
int OpenByComponents(const std::string& path, int flags, mode_t mode) {
  int dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  size_t at = 1;
  while (dir >= 0) {
    const size_t slash = path.find('/', at);
    const std::string part =
        path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    // Trailing slashes add no component: in "/a/b//" the part "b" is already last.
    const bool last =
        slash == std::string::npos || path.find_first_not_of('/', slash) == std::string::npos;
    // Reached only when the path is nothing but slashes, so this opens the root.
    if (part.empty() && last) {
      const int fd = openat(dir, ".", flags | O_CLOEXEC, mode);
      const int error = errno;
      close(dir);
      errno = error;
      return fd;
    }
    // A doubled slash gives an empty part, which stays in the same directory.
    const int next = part.empty() ? dup(dir)
                     : last
                         ? openat(dir, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                         : openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // close may overwrite the errno that the caller needs from the open.
    const int error = errno;
    close(dir);
    errno = error;
    if (last || next < 0)
      return next;
    dir = next;
    at = slash + 1;
  }
  return -1;
}

}  // namespace

int OpenWithoutLinks(const std::string& path, int flags, mode_t mode) {
  if (path.empty() || path[0] != '/') {
    errno = EINVAL;
    return -1;
  }
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  // Any other error, such as ELOOP for a link, is final and must not be retried by the walk.
  if (fd >= 0 || errno != ENOSYS)
    return static_cast<int>(fd);
  return OpenByComponents(path, flags, mode);
}

int OpenParentWithoutLinks(const std::string& path, std::string* leaf) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos || path[0] != '/') {
    errno = EINVAL;
    return -1;
  }
  // For "/a/b/", end is 3 and slash is 2, giving leaf "b" and parent "/a".
  const size_t slash = path.rfind('/', end);
  *leaf = path.substr(slash + 1, end - slash);
  if (*leaf == "." || *leaf == "..") {
    errno = EINVAL;
    return -1;
  }
  return OpenWithoutLinks(slash == 0 ? std::string("/") : path.substr(0, slash),
                          O_PATH | O_DIRECTORY);
}

}  // namespace bq

#include "posix/no_link_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace bq {

int OpenWithoutLinks(const std::string& path, int flags, mode_t mode) {
  if (path.empty() || path[0] != '/') {
    errno = EINVAL;
    return -1;
  }
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  // Without openat2 (Linux before 5.6) every call fails with ENOSYS: refusing to work
  // is safe, following links is not.
  return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

int OpenParentWithoutLinks(const std::string& path, std::string* leaf) {
  const size_t end = path.find_last_not_of('/');
  if (end == std::string::npos || path[0] != '/') {
    errno = EINVAL;
    return -1;
  }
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

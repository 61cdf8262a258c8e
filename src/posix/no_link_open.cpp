/*
 * Opens paths through openat2 with link-following refused by the kernel during the lookup itself,
 * so no gap lies between a check and the open. OpenParentWithoutLinks splits off the last
 * component and opens only the directory, leaving the caller to act on the leaf relative to that
 * descriptor. Failures come back as -1 or false with errno set.
 */
#include "posix/no_link_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace bq {

namespace {

int OpenAt2(int dirFd, const char* path, int flags, mode_t mode, uint64_t resolve) {
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // openat2 rejects a mode given without a creating flag, where open would ignore it.
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = resolve;
  // Without openat2 (Linux before 5.6) every call fails with ENOSYS: refusing to work
  // is safe, following links is not.
  return static_cast<int>(syscall(SYS_openat2, dirFd, path, &how, sizeof how));
}

}  // namespace

int OpenWithoutLinks(const std::string& path, int flags, mode_t mode) {
  if (path.empty() || path[0] != '/') {
    errno = EINVAL;
    return -1;
  }
  return OpenAt2(AT_FDCWD, path.c_str(), flags, mode, RESOLVE_NO_SYMLINKS);
}

int OpenBelowWithoutLinks(int dirFd, const std::string& name, int flags) {
  if (name.empty() || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  return OpenAt2(dirFd, name.c_str(), flags, 0, RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH);
}

bool SplitParent(const std::string& path, std::string* parent, std::string* leaf) {
  const size_t end = path.find_last_not_of('/');
  if (end == std::string::npos || path[0] != '/') {
    errno = EINVAL;
    return false;
  }
  // Trailing slashes are skipped: "/a/b//" gives "/a" and "b", while "/a" gives "/" and "a".
  const size_t slash = path.rfind('/', end);
  *leaf = path.substr(slash + 1, end - slash);
  if (*leaf == "." || *leaf == "..") {
    errno = EINVAL;
    return false;
  }
  *parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  return true;
}

int OpenParentWithoutLinks(const std::string& path, std::string* leaf) {
  std::string parent;
  if (!SplitParent(path, &parent, leaf))
    return -1;
  return OpenWithoutLinks(parent, O_PATH | O_DIRECTORY);
}

}  // namespace bq

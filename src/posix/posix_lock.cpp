// Locks between processes that share the program's data directory: flock, which the
// system lets go with the last descriptor, so that a process killed at any moment
// leaves no lock behind.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "posix/no_link_open.h"
#include "posix/posix_fd.h"
#include "posix/posix_file_system.h"

namespace bq {
namespace {

class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}

 private:
  Fd fd_;  // the lock's own open file: closing it lets the lock go
};

}  // namespace

FsStatus PosixFileSystem::LockFile(const std::string& path, std::unique_ptr<FileLock>* lock) {
  lock->reset();
  std::string leaf;
  const Fd dir(OpenParentWithoutLinks(path, &leaf));
  if (dir.get() < 0)
    return FsStatus::FromErrno(errno, path);
  Fd fd(openat(dir.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0)
    return FsStatus::FromErrno(errno, path);
  int taken;
  do {
    taken = flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR);
  if (taken != 0)
    return FsStatus::FromErrno(errno, path);
  *lock = std::make_unique<PosixFileLock>(fd.Release());
  return FsStatus::Ok();
}

}  // namespace bq

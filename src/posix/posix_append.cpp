#include "posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace bq {

FsStatus PosixFileSystem::AppendToFile(const std::string& path, std::string_view bytes) {
  // No O_TRUNC: a log that exists but could not be opened once must not be emptied by a
  // second attempt. O_NONBLOCK: a FIFO in the log's place must not hold a copy at open.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return FsStatus::FromErrno(errno, path);
  }

  struct stat before {};
  const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);

  int error = 0;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<size_t>(n);
  }
  if (error != 0 && written > 0 && regular) {
    // A half line would run into the next line written; nothing better is left to try
    // when cutting it off fails too.
    const int cut = ::ftruncate(fd, before.st_size);
    static_cast<void>(cut);
  }

  // On Linux the descriptor is gone even when close reports EINTR; other errors are
  // deferred write errors (network file systems) and mean the line may not be there.
  if (::close(fd) != 0 && errno != EINTR && error == 0) {
    error = errno;
  }
  return error == 0 ? FsStatus::Ok() : FsStatus::FromErrno(error, path);
}

}  // namespace bq

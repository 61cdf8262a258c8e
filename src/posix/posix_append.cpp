#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/append_whole.h"
#include "posix/posix_fd.h"
#include "posix/posix_file_system.h"

namespace bq {

int AppendWhole(int fd, std::string_view bytes) {
  size_t written = 0;
  int error = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<size_t>(n);
  }
  struct stat now {};
  if (error != 0 && written > 0 && ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode)) {
    const int cut = ::ftruncate(fd, now.st_size - static_cast<off_t>(written));
    static_cast<void>(cut);
  }
  return error;
}

namespace {

// Opens `path` for appending. No O_TRUNC: a log that exists but could not be opened once
// must not be emptied by a second attempt. O_NONBLOCK: a FIFO in the log's place must not
// hold a copy at open.
int OpenForAppending(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

class PosixAppendableFile : public AppendableFile {
 public:
  PosixAppendableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  FsStatus Append(std::string_view bytes) override {
    const int error = AppendWhole(fd_.get(), bytes);
    return error == 0 ? FsStatus::Ok() : FsStatus::FromErrno(error, path_);
  }

 private:
  Fd fd_;
  std::string path_;
};

}  // namespace

FsStatus PosixFileSystem::AppendToFile(const std::string& path, std::string_view bytes) {
  const int fd = OpenForAppending(path);
  if (fd < 0)
    return FsStatus::FromErrno(errno, path);
  int error = AppendWhole(fd, bytes);
  // On Linux the descriptor is gone even when close reports EINTR; other errors are
  // deferred write errors (network file systems) and mean the line may not be there.
  if (::close(fd) != 0 && errno != EINTR && error == 0)
    error = errno;
  return error == 0 ? FsStatus::Ok() : FsStatus::FromErrno(error, path);
}

FsStatus PosixFileSystem::OpenAppendable(const std::string& path,
                                         std::unique_ptr<AppendableFile>* file) {
  file->reset();
  const int fd = OpenForAppending(path);
  if (fd < 0)
    return FsStatus::FromErrno(errno, path);
  *file = std::make_unique<PosixAppendableFile>(fd, path);
  return FsStatus::Ok();
}

}  // namespace bq

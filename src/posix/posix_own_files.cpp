#include "posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "core/text.h"
#include "posix/append_whole.h"

namespace bq {

namespace {

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0)
      ::close(fd_);
  }

  FsStatus Append(std::string_view data) override {
    const int error = AppendWhole(fd_, data);
    return error == 0 ? FsStatus::Ok() : FsStatus::FromErrno(error, path_);
  }

  FsStatus Close() override {
    int fd = fd_;
    fd_ = -1;
    // Some file systems report a failed write only at sync or close. EINVAL: the file
    // (a device) cannot be synced, which is no write error.
    if (::fsync(fd) != 0 && errno != EINVAL) {
      FsStatus status = FsStatus::FromErrno(errno, path_);
      ::close(fd);
      return status;
    }
    if (::close(fd) != 0 && errno != EINTR)
      return FsStatus::FromErrno(errno, path_);
    return FsStatus::Ok();
  }

 private:
  int fd_;
  std::string path_;
};

// Creates a new file with a name of its own beside `target` and gives it the mode of
// `modeOf` when that is a regular file.
FsStatus OpenTempBeside(const std::string& target, const std::string& modeOf, int* fd,
                        std::string* tempPath) {
  const std::string stem = target + ".tmp." + std::to_string(::getpid()) + ".";
  int error = EEXIST;
  // A name left by a crashed process of the same id is passed over, never reused.
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string candidate = stem + std::to_string(attempt);
    // O_EXCL also refuses a symbolic link planted under the name.
    *fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (*fd >= 0) {
      struct stat info;
      if (::stat(modeOf.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        ::fchmod(*fd, info.st_mode & 07777);
      *tempPath = std::move(candidate);
      return FsStatus::Ok();
    }
    error = errno;
  }
  return FsStatus::FromErrno(error, DirectoryOf(target));
}

}  // namespace

FsStatus PosixFileSystem::ReadFile(const std::string& path, std::string* contents) {
  return PosixFileSystem::ReadFileStart(path, std::string::npos, contents);
}

FsStatus PosixFileSystem::ReadFileStart(const std::string& path, size_t most,
                                        std::string* contents) {
  contents->clear();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return FsStatus::FromErrno(errno, path);
  if (S_ISDIR(info.st_mode))
    return FsStatus::FromErrno(EISDIR, path);
  // Opening a FIFO or a device can block or have effects of its own; never try.
  if (!S_ISREG(info.st_mode))
    return FsStatus::FromErrno(EINVAL, path);

  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return FsStatus::FromErrno(errno, path);
  // The name may have been replaced between stat and open.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return FsStatus::FromErrno(EINVAL, path);
  }
  char buffer[64 * 1024];
  while (contents->size() < most) {
    ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, most - contents->size()));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      FsStatus status = FsStatus::FromErrno(errno, path);
      ::close(fd);
      contents->clear();
      return status;
    }
    if (got == 0)
      break;
    contents->append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::NewWritableFile(const std::string& path,
                                          std::unique_ptr<WritableFile>* file) {
  file->reset();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0)
    return FsStatus::FromErrno(errno, path);
  *file = std::make_unique<PosixWritableFile>(fd, path);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::NewTempFileBeside(const std::string& target,
                                            std::unique_ptr<WritableFile>* file,
                                            std::string* tempPath) {
  file->reset();
  tempPath->clear();
  int fd = -1;
  // The replacement keeps the mode of the file it replaces.
  FsStatus status = OpenTempBeside(target, target, &fd, tempPath);
  if (status.ok())
    *file = std::make_unique<PosixWritableFile>(fd, *tempPath);
  return status;
}

FsStatus PosixFileSystem::RenameFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0)
    return FsStatus::FromErrno(errno, to);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0)
    return FsStatus::FromErrno(errno, path);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return FsStatus::FromErrno(errno, dir);
  // EINVAL: a file system whose directories cannot be synced, which is no write error.
  const int error = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
  ::close(fd);
  return error == 0 ? FsStatus::Ok() : FsStatus::FromErrno(error, dir);
}

FsStatus PosixFileSystem::FollowLinks(const std::string& path, std::string* target) {
  target->clear();
  std::string current = path;
  // The kernel's own limit for a chain of links.
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT)
        return FsStatus::FromErrno(errno, current);
      *target = std::move(current);
      return FsStatus::Ok();
    }
    if (!S_ISLNK(info.st_mode)) {
      *target = std::move(current);
      return FsStatus::Ok();
    }
    std::string link(static_cast<size_t>(info.st_size) + 1, '\0');
    ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
    if (length < 0)
      return FsStatus::FromErrno(errno, current);
    // Changed between lstat and readlink: read it again.
    if (static_cast<size_t>(length) >= link.size())
      continue;
    link.resize(static_cast<size_t>(length));
    current = link.starts_with('/') ? link : DirectoryOf(current) + "/" + link;
  }
  return FsStatus::FromErrno(ELOOP, path);
}

FsStatus PosixFileSystem::KeepCopy(const std::string& from, const std::string& to) {
  std::string bytes;
  FsStatus status = ReadFile(from, &bytes);
  if (!status.ok())
    return status;
  int fd = -1;
  std::string tempPath;
  status = OpenTempBeside(to, from, &fd, &tempPath);
  if (!status.ok())
    return status;
  PosixWritableFile file(fd, tempPath);
  status = file.Append(bytes);
  FsStatus closed = file.Close();
  if (status.ok())
    status = closed;
  if (status.ok())
    status = RenameFile(tempPath, to);
  if (!status.ok())
    ::unlink(tempPath.c_str());
  return status;
}

}  // namespace bq

#include "engine/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace bq {
namespace {

// Names the kernel gives to "." and "..".
bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void FillFromStat(const struct stat& st, DirEntry* entry) {
  entry->size = st.st_size;
  entry->mtimeSec = st.st_mtim.tv_sec;
  entry->mtimeNsec = static_cast<int32_t>(st.st_mtim.tv_nsec);
}

// Closes a descriptor when the scope ends.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Copies the bytes of `in` to `out`, in the kernel where it can.
bool CopyContents(int in, int out) {
  bool kernelCopy = true;
  for (;;) {
    if (kernelCopy) {
      const ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      if (n > 0) continue;
      if (n == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
        return false;
      }
      kernelCopy = false;  // fall back to plain reads from where the kernel stopped
    }
    static thread_local std::vector<char> buffer(size_t{1} << 20);
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
  }
}

// Opens a new file with a name of its own in `dir`, so that a copy in progress never
// shows under the target's name.
int CreateTemporary(const std::string& dir, std::string* tempPath) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "/.bq-%016llx.tmp",
                  static_cast<unsigned long long>(random()));
    *tempPath = dir + name;
    const int fd = open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FsStatus PosixFileSystem::Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                                    DirIdentity* identity) {
  entries->clear();
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return FsStatus::FromErrno(errno, dir);
  const int dirFd = dirfd(stream);
  struct stat self {};
  if (fstat(dirFd, &self) == 0) {
    identity->device = self.st_dev;
    identity->inode = self.st_ino;
  }
  errno = 0;
  while (struct dirent* found = readdir(stream)) {
    if (IsDotOrDotDot(found->d_name)) continue;
    DirEntry entry;
    entry.name = found->d_name;
    const unsigned char type = found->d_type;
    if (type == DT_DIR) {
      entry.kind = EntryKind::kDirectory;
    } else if (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN) {
      struct stat st {};
      // Links are followed; one that leads nowhere, or to a FIFO, socket or device,
      // is not an entry a copy could use.
      if (fstatat(dirFd, found->d_name, &st, 0) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        entry.kind = EntryKind::kDirectory;
      } else if (S_ISREG(st.st_mode)) {
        entry.kind = EntryKind::kFile;
        FillFromStat(st, &entry);
      } else {
        continue;
      }
    } else {
      continue;  // FIFO, socket or device: reading one blocks or fails
    }
    entries->push_back(std::move(entry));
    errno = 0;
  }
  const int readError = errno;
  closedir(stream);
  if (readError != 0) {
    entries->clear();
    return FsStatus::FromErrno(readError, dir);
  }
  return FsStatus::Ok();
}

bool PosixFileSystem::IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FsStatus PosixFileSystem::CopyFile(const std::string& source, const std::string& target) {
  Fd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return FsStatus::FromErrno(errno, source);
  struct stat before {};
  if (fstat(in.get(), &before) != 0) return FsStatus::FromErrno(errno, source);
  if (!S_ISREG(before.st_mode)) return FsStatus::FromErrno(EISDIR, source);
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return FsStatus::FromErrno(EISDIR, target);
  }

  std::string tempPath;
  Fd out(CreateTemporary(DirectoryOf(target), &tempPath));
  if (out.get() < 0) return FsStatus::FromErrno(errno, target);
  auto fail = [&](int error, const std::string& path) {
    unlink(tempPath.c_str());
    return FsStatus::FromErrno(error, path);
  };
  if (!CopyContents(in.get(), out.get())) return fail(errno, source);

  // A source that changed while it was read would leave a copy that is neither the old
  // nor the new file.
  struct stat after {};
  if (fstat(in.get(), &after) != 0) return fail(errno, source);
  if (after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
    return fail(EAGAIN, source);
  }
  if (fchmod(out.get(), before.st_mode & 07777) != 0) return fail(errno, target);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (futimens(out.get(), times) != 0) return fail(errno, target);
  if (close(out.Release()) != 0) return fail(errno, target);
  if (rename(tempPath.c_str(), target.c_str()) != 0) return fail(errno, target);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::DeleteFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return FsStatus::FromErrno(errno, path);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::CreateDir(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0) return FsStatus::FromErrno(errno, path);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::RemoveDir(const std::string& path) {
  if (rmdir(path.c_str()) != 0) return FsStatus::FromErrno(errno, path);
  return FsStatus::Ok();
}

int64_t PosixFileSystem::FreeSpace(const std::string& path) {
  struct statvfs vfs {};
  if (statvfs(path.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace bq

#include "engine/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/link_copy.h"
#include "engine/no_link_open.h"
#include "engine/posix_fd.h"
#include "engine/temporary_name.h"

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

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

// Copies the `size` bytes of `in` to `out`, in the kernel where it can. A source that
// shrank meanwhile ends the copy early; the caller's check of the source finds that out.
bool CopyContents(int in, int out, int64_t size) {
  bool kernelCopy = true;
  int64_t done = 0;
  while (done < size) {
    if (kernelCopy) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(size - done, int64_t{1} << 30));
      const ssize_t n = copy_file_range(in, nullptr, out, nullptr, want, 0);
      if (n > 0) {
        done += n;
        continue;
      }
      if (n == 0)
        return true;
      if (errno == EINTR)
        continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
        return false;
      }
      kernelCopy = false;  // fall back to plain reads from where the kernel stopped
    }
    static thread_local std::vector<char> buffer(size_t{1} << 20);
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got == 0)
      return true;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = write(out, buffer.data() + put, static_cast<size_t>(got - put));
      if (n < 0) {
        if (errno == EINTR)
          continue;
        return false;
      }
      put += n;
    }
    done += got;
  }
  return true;
}

// A name of its own in `dir` for a copy on its way to the target; of the form that
// IsCopyTemporaryName knows.
std::string TemporaryName(const std::string& dir) {
  return dir + "/" + NewCopyTemporaryName();
}

// Opens a new file with a name of its own in `dir`, so that a copy in progress never
// shows under the target's name.
int CreateTemporary(const std::string& dir, std::string* tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempPath = TemporaryName(dir);
    const int fd = open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  errno = EEXIST;
  return -1;
}

// Opens a file without a name in `dir`: a process killed while it fills the file leaves
// nothing behind. -1 with errno EOPNOTSUPP (or EISDIR, EINVAL) where the file system or
// kernel cannot do it.
int CreateUnnamed(const std::string& dir) {
#ifdef O_TMPFILE
  return open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives the unnamed file `fd` the name `path`; fails with EEXIST when the name is taken,
// never replacing anything. Linking by descriptor needs a capability that ordinary users
// lack; /proc's name of the descriptor does not.
bool LinkUnnamed(int fd, const std::string& path) {
  if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
    return true;
  if (errno == EEXIST)
    return false;
  char procPath[40];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, procPath, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the unnamed file `fd` a temporary name of its own in `dir`.
bool NameUnnamed(int fd, const std::string& dir, std::string* tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempPath = TemporaryName(dir);
    if (LinkUnnamed(fd, *tempPath))
      return true;
    if (errno != EEXIST)
      return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

FsStatus PosixFileSystem::ResolveRoot(const std::string& path, std::string* resolved) {
  const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (real == nullptr)
    return FsStatus::FromErrno(errno, path);
  *resolved = real.get();
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                                    DirIdentity* identity) {
  entries->clear();
  Fd opened(OpenWithoutLinks(dir, O_RDONLY | O_DIRECTORY));
  if (opened.get() < 0)
    return FsStatus::FromErrno(errno, dir);
  DIR* stream = fdopendir(opened.get());
  if (stream == nullptr)
    return FsStatus::FromErrno(errno, dir);
  const int dirFd = opened.Release();
  struct stat self {};
  if (fstat(dirFd, &self) == 0) {
    identity->device = self.st_dev;
    identity->inode = self.st_ino;
  }
  int readError = 0;
  for (;;) {
    // A failed stat of the entry before must not pass for an error of the listing.
    errno = 0;
    struct dirent* found = readdir(stream);
    if (found == nullptr) {
      readError = errno;
      break;
    }
    if (IsDotOrDotDot(found->d_name))
      continue;
    DirEntry entry;
    entry.name = found->d_name;
    const unsigned char type = found->d_type;
    if (type == DT_DIR) {
      entry.kind = EntryKind::kDirectory;
    } else if (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN) {
      struct stat st {};
      if (fstatat(dirFd, found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.kind = EntryKind::kUnexamined;
      } else if (S_ISDIR(st.st_mode)) {
        entry.kind = EntryKind::kDirectory;
      } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        entry.kind = S_ISLNK(st.st_mode) ? EntryKind::kLink : EntryKind::kFile;
        FillFromStat(st, &entry);
      } else {
        continue;
      }
    } else {
      continue;  // FIFO, socket or device: reading one blocks or fails
    }
    entries->push_back(std::move(entry));
  }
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

FsStatus PosixFileSystem::Identify(const std::string& path, DirIdentity* identity) {
  const Fd dir(OpenWithoutLinks(path, O_PATH | O_DIRECTORY));
  struct stat st {};
  if (dir.get() < 0 || fstat(dir.get(), &st) != 0)
    return FsStatus::FromErrno(errno, path);
  identity->device = st.st_dev;
  identity->inode = st.st_ino;
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::CopyFile(const std::string& source, const std::string& target) {
  {
    std::string leaf;
    const Fd sourceDir(OpenParentWithoutLinks(source, &leaf));
    struct stat st {};
    if (sourceDir.get() >= 0 &&
        fstatat(sourceDir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      return CopyLink(source, target);
    }
    // The copy is made in the target's directory: never one reached through a link.
    const Fd targetDir(OpenParentWithoutLinks(target, &leaf));
    if (targetDir.get() < 0)
      return FsStatus::FromErrno(errno, target);
  }
  Fd in(OpenWithoutLinks(source, O_RDONLY));
  if (in.get() < 0)
    return FsStatus::FromErrno(errno, source);
  struct stat before {};
  if (fstat(in.get(), &before) != 0)
    return FsStatus::FromErrno(errno, source);
  if (!S_ISREG(before.st_mode))
    return FsStatus::FromErrno(EISDIR, source);
  // The copy is filled without a name where the system allows it, and named only once
  // it is complete; otherwise under a temporary name. Either way the target's name goes
  // in one step from the old file (or from nothing) to the complete new one.
  const std::string dir = DirectoryOf(target);
  std::string tempPath;
  int outFd = CreateUnnamed(dir);
  const bool unnamed = outFd >= 0;
  if (!unnamed) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return FsStatus::FromErrno(errno, target);
    }
    outFd = CreateTemporary(dir, &tempPath);
    if (outFd < 0)
      return FsStatus::FromErrno(errno, target);
  }
  Fd out(outFd);
  auto fail = [&](int error, const std::string& path) {
    if (!tempPath.empty())
      unlink(tempPath.c_str());
    return FsStatus::FromErrno(error, path);
  };
  if (!CopyContents(in.get(), out.get(), before.st_size))
    return fail(errno, source);

  // A source that changed while it was read would leave a copy that is neither the old
  // nor the new file.
  struct stat after {};
  if (fstat(in.get(), &after) != 0)
    return fail(errno, source);
  if (after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
    return fail(EAGAIN, source);
  }
  if (fchmod(out.get(), before.st_mode & 07777) != 0)
    return fail(errno, target);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (futimens(out.get(), times) != 0)
    return fail(errno, target);
  if (unnamed) {
    // A new target takes its name in one step. A name that is taken (an older file, or
    // a directory, which the rename below then refuses to replace) goes the long way.
    if (LinkUnnamed(out.get(), target)) {
      if (close(out.Release()) != 0)
        return FsStatus::FromErrno(errno, target);
      return FsStatus::Ok();
    }
    if (errno != EEXIST || !NameUnnamed(out.get(), dir, &tempPath)) {
      tempPath.clear();
      return fail(errno, target);
    }
  }
  if (close(out.Release()) != 0)
    return fail(errno, target);
  if (rename(tempPath.c_str(), target.c_str()) != 0)
    return fail(errno, target);
  return FsStatus::Ok();
}

namespace {

// Runs `call` on the directory holding `path`'s last component and that component,
// reached without links.
template <typename Call>
FsStatus AtParent(const std::string& path, Call call) {
  std::string leaf;
  const Fd dir(OpenParentWithoutLinks(path, &leaf));
  if (dir.get() < 0 || call(dir.get(), leaf.c_str()) != 0)
    return FsStatus::FromErrno(errno, path);
  return FsStatus::Ok();
}

}  // namespace

FsStatus PosixFileSystem::DeleteFile(const std::string& path) {
  return AtParent(path, [](int dir, const char* leaf) { return unlinkat(dir, leaf, 0); });
}

FsStatus PosixFileSystem::CreateDir(const std::string& path) {
  return AtParent(path, [](int dir, const char* leaf) { return mkdirat(dir, leaf, 0777); });
}

FsStatus PosixFileSystem::RemoveDir(const std::string& path) {
  return AtParent(path,
                  [](int dir, const char* leaf) { return unlinkat(dir, leaf, AT_REMOVEDIR); });
}

int64_t PosixFileSystem::FreeSpace(const std::string& path) {
  struct statvfs vfs {};
  if (statvfs(path.c_str(), &vfs) != 0)
    return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace bq

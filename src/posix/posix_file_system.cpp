#include "posix/posix_file_system.h"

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

#include "posix/link_copy.h"
#include "posix/no_link_open.h"
#include "posix/posix_fd.h"
#include "posix/posix_file_copy.h"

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

FsStatus PosixFileSystem::CopyFile(const std::string& source, const std::string& target,
                                   const SeenFile& expected) {
  // Most sources are files: a link shows as the open's ELOOP, and only then is it told
  // from a link further up the path, which fails the copy.
  FsStatus status = CopyRegularFile(source, target, expected);
  if (status.error() != ELOOP || status.path() != source)
    return status;
  std::string leaf;
  const Fd sourceDir(OpenParentWithoutLinks(source, &leaf));
  if (sourceDir.get() < 0)
    return FsStatus::FromErrno(errno, source);
  struct stat st {};
  if (fstatat(sourceDir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    return CopyLink(source, target, expected);
  }
  return status;
}

std::unique_ptr<PreparedCopy> PosixFileSystem::PrepareCopy(const std::string& source,
                                                           const std::string& target,
                                                           const std::string& stagingRoot) {
  // A link source fails to open without following it, so it is left to CopyFile.
  return PrepareRegularFile(source, target, stagingRoot);
}

FsStatus PosixFileSystem::CopyPrepared(PreparedCopy* prepared, const std::string& source,
                                       const std::string& target, const SeenFile& expected) {
  FsStatus result;
  if (NamePreparedFile(prepared, source, target, expected, &result))
    return result;
  return CopyFile(source, target, expected);
}

namespace {

// Runs `call` on the directory holding `path`'s last component and that component,
// reached without links.
template <typename Call>
FsStatus AtParent(const std::string& path, Call call) {
  std::string leaf;
  const Fd dir(OpenParentWithoutLinks(path, &leaf));
  if (dir.get() < 0)
    return FsStatus::FromErrno(errno, path);
  if (FsStatus status = call(dir.get(), leaf); !status.ok())
    return status;
  return FsStatus::Ok();
}

// The plain form of AtParent for a call that reports failure through errno.
template <typename Call>
FsStatus AtParentErrno(const std::string& path, Call call) {
  return AtParent(path, [&](int dir, const std::string& leaf) {
    return call(dir, leaf.c_str()) == 0 ? FsStatus::Ok() : FsStatus::FromErrno(errno, path);
  });
}

}  // namespace

FsStatus PosixFileSystem::DeleteFile(const std::string& path, const SeenFile& expected) {
  return AtParent(path, [&](int dir, const std::string& leaf) {
    if (FsStatus status = CheckTarget(dir, leaf, path, expected, false); !status.ok())
      return status;
    if (unlinkat(dir, leaf.c_str(), 0) != 0)
      return FsStatus::FromErrno(errno, path);
    return FsStatus::Ok();
  });
}

FsStatus PosixFileSystem::CreateDir(const std::string& path, const std::string& likeDir) {
  struct stat like {};
  const Fd likeFd(OpenWithoutLinks(likeDir, O_PATH | O_DIRECTORY));
  const bool known = likeFd.get() >= 0 && fstat(likeFd.get(), &like) == 0;
  return AtParent(path, [&](int dir, const std::string& leaf) {
    // Private until it has its mode: nothing may be put in it by others meanwhile, nor
    // read from it.
    if (mkdirat(dir, leaf.c_str(), 0700) != 0)
      return FsStatus::FromErrno(errno, path);
    if (!known)
      return FsStatus::Ok();
    const Fd made(openat(dir, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made.get() < 0)
      return FsStatus::Ok();  // it stays private, which gives away nothing
    // Its creator must be able to fill it; that opens it to nobody else.
    const mode_t creatorBits = geteuid() == 0 ? 0 : S_IRWXU;
    KeepOwnerAndMode(made.get(), like, creatorBits, path);
    return FsStatus::Ok();
  });
}

FsStatus PosixFileSystem::RemoveDir(const std::string& path) {
  return AtParentErrno(path,
                       [](int dir, const char* leaf) { return unlinkat(dir, leaf, AT_REMOVEDIR); });
}

int64_t PosixFileSystem::FreeSpace(const std::string& path) {
  struct statvfs vfs {};
  if (statvfs(path.c_str(), &vfs) != 0)
    return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace bq

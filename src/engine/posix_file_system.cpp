#include "engine/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/posix_fd.h"
#include "engine/posix_file_copy.h"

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

FsStatus PosixFileSystem::Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                                    DirIdentity* identity) {
  entries->clear();
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr)
    return FsStatus::FromErrno(errno, dir);
  const int dirFd = dirfd(stream);
  struct stat self {};
  if (fstat(dirFd, &self) == 0) {
    identity->device = self.st_dev;
    identity->inode = self.st_ino;
  }
  errno = 0;
  while (struct dirent* found = readdir(stream)) {
    if (IsDotOrDotDot(found->d_name))
      continue;
    DirEntry entry;
    entry.name = found->d_name;
    const unsigned char type = found->d_type;
    if (type == DT_DIR) {
      entry.kind = EntryKind::kDirectory;
    } else if (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN) {
      struct stat st {};
      // Links are followed; one that leads nowhere, or to a FIFO, socket or device,
      // is not an entry a copy could use.
      if (fstatat(dirFd, found->d_name, &st, 0) != 0)
        continue;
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

FsStatus PosixFileSystem::CopyFile(const std::string& source, const std::string& target,
                                   const SeenFile& expected) {
  FsStatus status = CopyRegularFile(source, target, expected);
  if (status.error() != ELOOP)
    return status;
  // The scan follows links below a root, so a source link stands for the file it names.
  char* resolved = realpath(source.c_str(), nullptr);
  if (resolved == nullptr)
    return status;
  const std::string file = resolved;
  free(resolved);
  return CopyRegularFile(file, target, expected);
}

FsStatus PosixFileSystem::DeleteFile(const std::string& path, const SeenFile& expected) {
  std::string leaf;
  Fd dir(OpenParentDirectory(path, &leaf));
  if (dir.get() < 0)
    return FsStatus::FromErrno(errno, path);
  if (FsStatus status = CheckTarget(dir.get(), leaf, path, expected, false); !status.ok())
    return status;
  if (unlinkat(dir.get(), leaf.c_str(), 0) != 0)
    return FsStatus::FromErrno(errno, path);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::CreateDir(const std::string& path, const std::string& likeDir) {
  struct stat like {};
  const bool known = stat(likeDir.c_str(), &like) == 0 && S_ISDIR(like.st_mode);
  // Private until it has its mode: nothing may be put in it by others meanwhile, nor
  // read from it.
  if (mkdir(path.c_str(), 0700) != 0)
    return FsStatus::FromErrno(errno, path);
  if (!known)
    return FsStatus::Ok();
  Fd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0)
    return FsStatus::Ok();  // it stays private, which gives away nothing
  // Its creator must be able to fill it; that opens it to nobody else.
  const mode_t creatorBits = geteuid() == 0 ? 0 : S_IRWXU;
  KeepOwnerAndMode(dir.get(), like, creatorBits, path);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::RemoveDir(const std::string& path) {
  if (rmdir(path.c_str()) != 0)
    return FsStatus::FromErrno(errno, path);
  return FsStatus::Ok();
}

int64_t PosixFileSystem::FreeSpace(const std::string& path) {
  struct statvfs vfs {};
  if (statvfs(path.c_str(), &vfs) != 0)
    return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace bq

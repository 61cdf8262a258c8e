#include "posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "posix/drive_format.h"
#include "posix/drive_reasons.h"
#include "posix/link_copy.h"
#include "posix/mount_facts.h"
#include "posix/no_link_open.h"
#include "posix/posix_fd.h"
#include "posix/posix_file_copy.h"
#include "posix/temporary_name.h"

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

namespace {

// Looks up the entry `entry` of directory `dirFd`: its kind, size and time, kUnexamined
// when it cannot be examined, `leftOut` when it is a FIFO, socket or device (reading
// one blocks or fails).
void ExamineAt(int dirFd, DirEntry* entry) {
  entry->pending = false;
  struct stat st {};
  if (fstatat(dirFd, entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    entry->kind = EntryKind::kUnexamined;
  } else if (S_ISDIR(st.st_mode)) {
    entry->kind = EntryKind::kDirectory;
  } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
    entry->kind = S_ISLNK(st.st_mode) ? EntryKind::kLink : EntryKind::kFile;
    FillFromStat(st, entry);
  } else {
    entry->leftOut = true;
  }
}

}  // namespace

FsStatus PosixFileSystem::Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                                    DirIdentity* identity) {
  return ListDirectory(dir, entries, identity, SIZE_MAX, ListingPlace{});
}

namespace {

// A directory kept open by a listing.
class PosixDirHandle : public DirHandle {
 public:
  explicit PosixDirHandle(int fd) : fd_(fd) {}
  int get() const { return fd_.get(); }

 private:
  Fd fd_;
};

// The last name of `dir`, which ends in "/".
std::string LastName(const std::string& dir) {
  const size_t end = dir.find_last_not_of('/');
  if (end == std::string::npos)
    return {};
  const size_t slash = dir.rfind('/', end);
  return dir.substr(slash + 1, end - slash);
}

}  // namespace

FsStatus PosixFileSystem::ListDirectory(const std::string& dir, std::vector<DirEntry>* entries,
                                        DirIdentity* identity, size_t examineUpTo,
                                        ListingPlace place) {
  entries->clear();
  if (place.opened != nullptr)
    place.opened->reset();
  // Every later call reaches an entry by its whole path: a directory whose path the
  // system cannot take is no more readable from its parent than from the root.
  if (dir.size() >= PATH_MAX)
    return FsStatus::FromErrno(ENAMETOOLONG, dir);
  const auto* parent = static_cast<const PosixDirHandle*>(place.parent);
  Fd opened(parent != nullptr
                ? OpenBelowWithoutLinks(parent->get(), LastName(dir), O_RDONLY | O_DIRECTORY)
                : OpenWithoutLinks(dir, O_RDONLY | O_DIRECTORY));
  if (opened.get() < 0)
    return FsStatus::FromErrno(errno, dir);
  const int dirFd = opened.get();
  FileFacts self;
  if (FactsAt(dirFd, "", &self, &identity->mountRoot)) {
    identity->device = self.device;
    identity->inode = self.inode;
  }
  // The kernel's own records, read into a buffer of this thread's: no stream to set up
  // and free for every directory of a tree.
  static thread_local std::vector<char> buffer(size_t{64} << 10);
  int readError = 0;
  for (;;) {
    const ssize_t got = getdents64(dirFd, buffer.data(), buffer.size());
    if (got == 0)
      break;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      readError = errno;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* found = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
      at += found->d_reclen;
      if (IsDotOrDotDot(found->d_name))
        continue;
      const unsigned char type = found->d_type;
      if (type != DT_DIR && type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
        continue;  // FIFO, socket or device: reading one blocks or fails
      // Made in its place: a listing of a large tree moves no entry.
      const bool examine = type != DT_DIR && entries->size() < examineUpTo;
      DirEntry& entry = entries->emplace_back();
      entry.name = found->d_name;
      if (type == DT_DIR) {
        entry.kind = EntryKind::kDirectory;
      } else if (examine) {
        ExamineAt(dirFd, &entry);
        if (entry.leftOut)
          entries->pop_back();
      } else {
        entry.pending = true;
      }
    }
  }
  if (readError != 0) {
    entries->clear();
    return FsStatus::FromErrno(readError, dir);
  }
  if (place.opened != nullptr)
    *place.opened = std::make_unique<PosixDirHandle>(opened.Release());
  return FsStatus::Ok();
}

void PosixFileSystem::ExamineEntries(const std::string& dir, const DirIdentity& identity,
                                     const DirHandle* kept, DirEntry* begin, DirEntry* end) {
  // The listing's own directory where it was kept open; else the one at its path, which
  // must still be the same.
  const Fd opened(kept != nullptr ? -1 : OpenWithoutLinks(dir, O_PATH | O_DIRECTORY));
  const int dirFd =
      kept != nullptr ? static_cast<const PosixDirHandle*>(kept)->get() : opened.get();
  struct stat self {};
  // Another directory in its place since the listing: its entries are not these names.
  const bool same =
      kept != nullptr || (dirFd >= 0 && fstat(dirFd, &self) == 0 &&
                          self.st_dev == identity.device && self.st_ino == identity.inode);
  for (DirEntry* entry = begin; entry != end; ++entry) {
    if (!entry->pending)
      continue;
    if (same) {
      ExamineAt(dirFd, entry);
    } else {
      entry->pending = false;
      entry->kind = EntryKind::kUnexamined;
    }
  }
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

FsStatus PosixFileSystem::IdentifyVolume(const std::string& path, VolumeIdentity* identity) {
  const Fd dir(OpenWithoutLinks(path, O_PATH | O_DIRECTORY));
  struct statfs fs {};
  if (dir.get() < 0 || fstatfs(dir.get(), &fs) != 0)
    return FsStatus::FromErrno(errno, path);
  *identity = VolumeIdentity();
  identity->fileSystem = static_cast<uint32_t>(fs.f_fsid.__val[0]) |
                         static_cast<uint64_t>(static_cast<uint32_t>(fs.f_fsid.__val[1])) << 32;
  // A file system without birth times (or a kernel without statx) still answers the
  // rest: the memory then goes by the file system's identity and the numbers.
  struct statx sx {};
  if (statx(dir.get(), "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    identity->hasBirth = true;
    identity->birthSec = sx.stx_btime.tv_sec;
    identity->birthNsec = sx.stx_btime.tv_nsec;
  }
  return FsStatus::Ok();
}

DriveFacts PosixFileSystem::DriveFactsOf(const std::string& dir) {
  const Fd handle(OpenWithoutLinks(dir, O_PATH | O_DIRECTORY));
  return handle.get() < 0 ? DriveFacts() : FactsOfDriveAt(handle.get());
}

LastingNumbers PosixFileSystem::NumbersThatLast(const std::string& dir) {
  const Fd opened(OpenWithoutLinks(dir, O_PATH | O_DIRECTORY));
  if (opened.get() < 0)
    return LastingNumbers::kDeviceAndInode;
  switch (FormatOf(opened.get())) {
    case DriveFormat::kOther:
      return LastingNumbers::kDeviceAndInode;
    case DriveFormat::kNtfs:
      return LastingNumbers::kInode;
    case DriveFormat::kFat:
    case DriveFormat::kExfat:
    case DriveFormat::kFuseUnnamed:
      break;
  }
  return LastingNumbers::kNone;
}

FsStatus PosixFileSystem::CopyFile(const std::string& source, const std::string& target,
                                   const SeenFile& expected) {
  return CopyFileTelling(source, target, expected, nullptr);
}

namespace {

FsStatus CopyFileOrLink(const std::string& source, const std::string& target,
                        const SeenFile& expected, bool unnamed, FileFacts* made) {
  // Most sources are files: a link shows as the open's ELOOP, and only then is it told
  // from a link further up the path, which fails the copy. A link copied tells nothing.
  FsStatus status = CopyRegularFile(source, target, expected, unnamed, made);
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

}  // namespace

FsStatus PosixFileSystem::CopyFileTelling(const std::string& source, const std::string& target,
                                          const SeenFile& expected, FileFacts* made) {
  // A drive's refusal is told as what the user must change; the system's errno for it
  // ("No such file or directory" for a name with a colon) would mislead.
  return ExplainCopyFailure(CopyFileOrLink(source, target, expected, unnamedFiles_, made), source,
                            target);
}

std::unique_ptr<PreparedCopy> PosixFileSystem::PrepareCopy(const std::string& source,
                                                           const std::string& target,
                                                           const std::string& stagingRoot) {
  // A link source fails to open without following it, so it is left to CopyFile.
  return PrepareRegularFile(source, target, stagingRoot, unnamedFiles_);
}

FsStatus PosixFileSystem::CopyPrepared(PreparedCopy* prepared, const std::string& source,
                                       const std::string& target, const SeenFile& expected) {
  FsStatus result;
  if (NamePreparedFile(prepared, source, target, expected, &result))
    return ExplainCopyFailure(result, source, target);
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
  return AtParent(path, [&](int dir, const std::string& leaf) {
    // Private until it has its mode: nothing may be put in it by others meanwhile, nor
    // read from it.
    if (mkdirat(dir, leaf.c_str(), 0700) != 0)
      return FsStatus::FromErrno(errno, path);
    // The model only once the directory is made: one that exists already (made by
    // another worker, say) costs no look at it.
    struct stat like {};
    const Fd likeFd(OpenWithoutLinks(likeDir, O_PATH | O_DIRECTORY));
    if (likeFd.get() < 0 || fstat(likeFd.get(), &like) != 0)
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

bool PosixFileSystem::ServedByProcess(const std::string& path) {
  return OnFuse(path.c_str());
}

FsStatus PosixFileSystem::RemoveLeftoverCopy(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::optional<CopyTemporaryOwner> owner =
      ParseCopyTemporaryName(slash == std::string::npos ? path : path.substr(slash + 1));
  if (!owner || CopyOwnerMayBeAlive(*owner))
    return FsStatus::Ok();
  return AtParent(path, [&](int dir, const std::string& leaf) {
    struct stat st {};
    // Only what a copy leaves: a file or a link, never a directory of that name.
    if (fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? FsStatus::Ok() : FsStatus::FromErrno(errno, path);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      return FsStatus::Ok();
    if (unlinkat(dir, leaf.c_str(), 0) != 0 && errno != ENOENT)
      return FsStatus::FromErrno(errno, path);
    return FsStatus::Ok();
  });
}

int64_t PosixFileSystem::SpareDescriptors() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > (rlim_t{1} << 30)) {
    return -1;
  }
  // The descriptors open now, counted where the kernel lists them; the listing's own
  // descriptor is one of them.
  const Fd dir(open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0)
    return -1;
  int64_t inUse = 0;
  char buffer[4096];
  for (;;) {
    const ssize_t got = getdents64(dir.get(), buffer, sizeof buffer);
    if (got <= 0)
      break;
    for (ssize_t at = 0; at < got;) {
      const auto* found = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += found->d_reclen;
      inUse += !IsDotOrDotDot(found->d_name);
    }
  }
  return std::max<int64_t>(0, static_cast<int64_t>(limit.rlim_cur) - inUse);
}

}  // namespace bq

// The calls that keep replaced and deleted files in a trash and put them back: every
// name reached through its parent directory opened without links, as below a root.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "posix/append_whole.h"
#include "posix/mount_facts.h"
#include "posix/no_link_open.h"
#include "posix/posix_fd.h"
#include "posix/posix_file_copy.h"
#include "posix/posix_file_system.h"
#include "posix/storable_attributes.h"

namespace bq {
namespace {

// renameat2 with RENAME_NOREPLACE; where the file system has no such rename (the FUSE
// drivers of FAT, exFAT and NTFS answer EINVAL), a look that the new name is free, then a
// plain rename. The trash's names are taken by their info files first (O_EXCL), and the
// undo's names are the user's to free, so the look leaves no one else's file at risk.
int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
  if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL)
    return -1;
  struct stat st {};
  if (fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT)
    return -1;
  return renameat(fromDir, from, toDir, to);
}

// RenameNoReplace that keeps the time of what it moves, and tells in *after what the new
// name holds (false where that cannot be looked at). fusefat gives what it renames the
// time of the rename: a kept file would look changed to the undo, and a file put back
// would be newer than it was, so the time it had goes back on by name. Elsewhere a
// rename keeps the time and this costs two looks.
bool RenameKeepingTime(int fromDir, const char* from, int toDir, const char* to, struct stat* after,
                       bool* looked) {
  struct stat before {};
  const bool known = fstatat(fromDir, from, &before, AT_SYMLINK_NOFOLLOW) == 0;
  if (RenameNoReplace(fromDir, from, toDir, to) != 0)
    return false;
  *looked = fstatat(toDir, to, after, AT_SYMLINK_NOFOLLOW) == 0;
  if (!known || !*looked || after->st_ino != before.st_ino ||
      (after->st_mtim.tv_sec == before.st_mtim.tv_sec &&
       after->st_mtim.tv_nsec == before.st_mtim.tv_nsec)) {
    return true;
  }
  // Both times: fusefat sets neither where one is to be left alone.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (utimensat(toDir, to, times, AT_SYMLINK_NOFOLLOW) == 0)
    *looked = fstatat(toDir, to, after, AT_SYMLINK_NOFOLLOW) == 0;
  return true;
}

// Both names' directories, opened without links, for a call on the two leaves.
template <typename Call>
FsStatus AtTwoParents(const std::string& from, const std::string& to, Call call) {
  std::string fromLeaf;
  std::string toLeaf;
  // Both directories stay open until the call has run, so the leaves are looked up in exactly the
  // directories opened here.
  const Fd fromDir(OpenParentWithoutLinks(from, &fromLeaf));
  if (fromDir.get() < 0)
    return FsStatus::FromErrno(errno, from);
  const Fd toDir(OpenParentWithoutLinks(to, &toLeaf));
  if (toDir.get() < 0)
    return FsStatus::FromErrno(errno, to);
  // EEXIST can only concern the new name, so it is reported against `to`; other errors name the
  // source.
  if (call(fromDir.get(), fromLeaf.c_str(), toDir.get(), toLeaf.c_str()) != 0)
    return FsStatus::FromErrno(errno, errno == EEXIST ? to : from);
  return FsStatus::Ok();
}

}  // namespace

FsStatus PosixFileSystem::Examine(const std::string& path, FileFacts* facts) {
  std::string leaf;
  const Fd dir(OpenParentWithoutLinks(path, &leaf));
  if (dir.get() < 0 || !FactsAt(dir.get(), leaf.c_str(), facts))
    return FsStatus::FromErrno(errno, path);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::LinkAs(const std::string& path, const std::string& newPath) {
  return AtTwoParents(path, newPath, [](int fromDir, const char* from, int toDir, const char* to) {
    // Flag 0 leaves out AT_SYMLINK_FOLLOW: a symbolic link gets the second name itself. An
    // existing new name fails with EEXIST.
    return linkat(fromDir, from, toDir, to, 0);
  });
}

FsStatus PosixFileSystem::MoveTo(const std::string& path, const std::string& newPath) {
  FileFacts ignored;
  return MoveToTelling(path, newPath, &ignored);
}

FsStatus PosixFileSystem::MoveToTelling(const std::string& path, const std::string& newPath,
                                        FileFacts* moved) {
  struct stat st {};
  bool looked = false;
  const FsStatus status =
      AtTwoParents(path, newPath, [&](int fromDir, const char* from, int toDir, const char* to) {
        return RenameKeepingTime(fromDir, from, toDir, to, &st, &looked) ? 0 : -1;
      });
  if (status.ok() && looked)
    *moved = FactsOf(st);
  return status;
}

FsStatus PosixFileSystem::CreateExclusive(const std::string& path, std::string_view contents) {
  std::string leaf;
  const Fd dir(OpenParentWithoutLinks(path, &leaf));
  if (dir.get() < 0)
    return FsStatus::FromErrno(errno, path);
  Fd fd(
      openat(dir.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0)
    return FsStatus::FromErrno(errno, path);
  // Zero or an errno value, kept in a variable because the calls below may overwrite errno.
  int error = AppendWhole(fd.get(), contents);
  // A write error found earlier wins over one from close, and EINTR from close is not counted as a
  // failure.
  if (::close(fd.Release()) != 0 && errno != EINTR && error == 0)
    error = errno;
  if (error != 0) {
    // A partly written file would keep the name taken and make the next attempt fail with EEXIST.
    unlinkat(dir.get(), leaf.c_str(), 0);
    return FsStatus::FromErrno(error, path);
  }
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::MakeDirectory(const std::string& path, uint32_t mode) {
  std::string leaf;
  const Fd dir(OpenParentWithoutLinks(path, &leaf));
  if (dir.get() < 0)
    return FsStatus::FromErrno(errno, path);
  // Private until it has its mode, whatever the umask.
  if (mkdirat(dir.get(), leaf.c_str(), 0700) != 0)
    return FsStatus::FromErrno(errno, path);
  const Fd made(openat(dir.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (made.get() < 0)
    return FsStatus::FromErrno(errno, path);
  // A drive without modes (FAT, exFAT) makes the directory as the mount says: a trash of
  // its own there is still a trash.
  if (fchmod(made.get(), static_cast<mode_t>(mode & 07777)) != 0 &&
      !AttributeNotStorable(made.get(), errno)) {
    return FsStatus::FromErrno(errno, path);
  }
  return FsStatus::Ok();
}

uint32_t PosixFileSystem::UserId() {
  return static_cast<uint32_t>(getuid());
}

}  // namespace bq

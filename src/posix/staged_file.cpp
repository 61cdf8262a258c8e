#include "posix/staged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "posix/copy_contents.h"
#include "posix/device_facts.h"
#include "posix/drive_format.h"
#include "posix/drive_reasons.h"
#include "posix/no_link_open.h"
#include "posix/posix_file_copy.h"
#include "posix/storable_attributes.h"
#include "posix/temporary_name.h"

namespace bq {
namespace {

// Opens a new file with a name of its own in `dirFd`, so that a copy in progress never
// shows under the target's name.
int CreateTemporary(int dirFd, std::string* tempLeaf) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempLeaf = NewCopyTemporaryName();
    const int fd = openat(dirFd, tempLeaf->c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  errno = EEXIST;
  return -1;
}

// Opens a file without a name in `dirFd`: a process killed while it fills the file
// leaves nothing behind. -1 with errno EOPNOTSUPP (or EISDIR, EINVAL) where the file
// system or kernel cannot do it.
int CreateUnnamed(int dirFd) {
#ifdef O_TMPFILE
  return openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives the unnamed file `fd` the name `leaf` in `dirFd`; fails with EEXIST when the
// name is taken, never replacing anything. Linking by descriptor needs a capability that
// ordinary users lack; /proc's name of the descriptor does not.
bool LinkUnnamed(int fd, int dirFd, const std::string& leaf) {
  if (linkat(fd, "", dirFd, leaf.c_str(), AT_EMPTY_PATH) == 0)
    return true;
  if (errno == EEXIST)
    return false;
  char procPath[40];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, procPath, dirFd, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the unnamed file `fd` a temporary name of its own in `dirFd`.
bool NameUnnamed(int fd, int dirFd, std::string* tempLeaf) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempLeaf = NewCopyTemporaryName();
    if (LinkUnnamed(fd, dirFd, *tempLeaf))
      return true;
    if (errno != EEXIST)
      return false;
  }
  errno = EEXIST;
  return false;
}

// What a file system's rename does to a copy made under a temporary name, learnt once
// per device: on FUSE every call is a round trip to the file system's process, and a
// call that cannot help is one too many for each file.
struct RenameWays {
  // A rename that replaces nothing (RENAME_NOREPLACE). Where the file system has none,
  // the kernel still looks the name up before it refuses, so it is tried once.
  bool noReplace = true;
  // Whether the copy must be given its time again by name once it has the target's:
  // fusefat gives a file the time of its rename, not the one it was given, and a FUSE
  // file system's cached attributes may not show it yet. exfat-fuse and ntfs-3g (the
  // FUSE mounts that name no kind) and the kernel's exFAT and NTFS drivers keep it;
  // anything not known to keep it is given it again.
  bool retime = true;
};

DeviceFacts<RenameWays>& KnownRenames() {
  static DeviceFacts<RenameWays> known;
  return known;
}

RenameWays RenameWaysOf(int dirFd, dev_t device) {
  return KnownRenames().Of(device, [dirFd] {
    const DriveFormat format = FormatOf(dirFd);
    return RenameWays{true, format != DriveFormat::kExfat && format != DriveFormat::kNtfs &&
                                format != DriveFormat::kFuseUnnamed};
  });
}

// A copy made under a temporary name, once it has the target's, on a file system whose
// rename may lose its time (RenameWays::retime): given its time again, and read back, as
// what the drive then keeps of the times (FAT's 2 seconds) is what a later look sees and
// what an undo must find there again. Elsewhere the look made once the times were given
// still holds.
void RetimeAfterRename(int dirFd, const std::string& leaf, StagedFile* staged) {
  const struct timespec times[2] = {staged->source.st_atim, staged->source.st_mtim};
  utimensat(dirFd, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
  struct stat kept {};
  // Another file at the name already is another's: what was made stays as it was told.
  if (fstatat(dirFd, leaf.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
      kept.st_ino == staged->made.st_ino && kept.st_dev == staged->made.st_dev) {
    staged->made = kept;
  }
}

}  // namespace

void StagedFile::Discard() {
  if (!tempLeaf.empty())
    unlinkat(dir.get(), tempLeaf.c_str(), 0);
  tempLeaf.clear();
  out.Reset();
}

bool SameContentsAndTime(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

FsStatus OpenSource(const std::string& source, Fd* in, struct stat* st) {
  // Without blocking: a source that became a FIFO after the scan would otherwise wait
  // for a writer for ever. Not through a link either: what the scan saw as a file must
  // still be that file.
  in->Reset(OpenWithoutLinks(source, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (in->get() < 0)
    return FsStatus::FromErrno(errno, source);
  if (fstat(in->get(), st) != 0)
    return FsStatus::FromErrno(errno, source);
  if (S_ISDIR(st->st_mode))
    return FsStatus::FromErrno(EISDIR, source);
  if (!S_ISREG(st->st_mode))
    return FsStatus::FromErrno(FsStatus::kNotRegularFile, source);
  return FsStatus::Ok();
}

FsStatus StageCopy(int in, const struct stat& before, const std::string& source,
                   const std::string& target, bool unnamed, StagedFile* staged) {
  // The copy is filled without a name where the system allows it, and named only once
  // it is complete; otherwise under a temporary name.
  // A drive that cannot hold the file is told before it fills up with a part of it.
  if (FsStatus held = CheckSizeHeld(staged->dir.get(), before.st_size, target); !held.ok())
    return held;
  int outFd = unnamed ? CreateUnnamed(staged->dir.get()) : -1;
  if (!unnamed)
    errno = EOPNOTSUPP;
  if (outFd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return FsStatus::FromErrno(errno, target);
    outFd = CreateTemporary(staged->dir.get(), &staged->tempLeaf);
    if (outFd < 0) {
      const int error = errno;
      staged->tempLeaf.clear();  // a name tried, never ours
      return FsStatus::FromErrno(error, target);
    }
  }
  staged->out.Reset(outFd);
  auto fail = [&](int error, const std::string& path) {
    staged->Discard();
    return FsStatus::FromErrno(error, path);
  };
  switch (CopyContents(in, outFd, before)) {
    case CopyEnd::kComplete:
      break;
    case CopyEnd::kShort:
      // The source held less than its size said: it changed under the copy.
      return fail(FsStatus::kSourceChanged, source);
    case CopyEnd::kFailed:
      return fail(errno, source);
  }

  // A source that changed while it was read would leave a copy that is neither the old
  // nor the new file.
  struct stat after {};
  if (fstat(in, &after) != 0)
    return fail(errno, source);
  if (!SameContentsAndTime(before, after))
    return fail(FsStatus::kSourceChanged, source);
  // The times before the mode: a file system that refuses them is told by the mode of a
  // file still as private as it was made (see AttributeNotStorable).
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (futimens(outFd, times) != 0) {
    const int error = errno;
    if (!AttributeNotStorable(outFd, error))
      return fail(error, target);
  }
  if (FsStatus status = KeepOwnerAndMode(outFd, before, 0, target, &staged->made); !status.ok())
    return fail(status.error(), target);
  staged->source = before;
  // The look above came after the times were given: its time is the one the file system
  // keeps (FAT's 2 seconds, exFAT's whole seconds), which a later look and an undo see.
  staged->made.st_size = before.st_size;
  return FsStatus::Ok();
}

FsStatus NameStagedCopy(StagedFile* staged, int dirFd, const std::string& leaf,
                        const std::string& target, const SeenFile& expected, bool* gone) {
  // Where the scan saw no file, the name is taken only while it is free: a file saved
  // there meanwhile is never replaced.
  const bool mustBeFree = expected.Known() && !expected.Exists();
  std::string& tempLeaf = staged->tempLeaf;
  // Made under a temporary name from the start: a file system without unnamed files.
  const bool madeNamed = !tempLeaf.empty();
  int tempDir = staged->dir.get();
  auto fail = [&](int error) {
    if (!tempLeaf.empty())
      unlinkat(tempDir, tempLeaf.c_str(), 0);
    tempLeaf.clear();
    staged->out.Reset();
    return FsStatus::FromErrno(error, target);
  };
  if (tempLeaf.empty()) {
    // A free name is taken in one step. A name that is taken (an older file, or a
    // directory, which the rename below then refuses to replace) goes the long way.
    if (!expected.Exists() && LinkUnnamed(staged->out.get(), dirFd, leaf)) {
      if (close(staged->out.Release()) != 0)
        return FsStatus::FromErrno(errno, target);
      return FsStatus::Ok();
    }
    if (gone != nullptr && !expected.Exists() && errno == ENOENT) {
      *gone = true;
      return FsStatus::FromErrno(ENOENT, target);
    }
    if (mustBeFree && errno == EEXIST)
      return fail(FsStatus::kTargetChanged);
    if (!expected.Exists() && errno != EEXIST)
      return fail(errno);
    if (!NameUnnamed(staged->out.get(), dirFd, &tempLeaf)) {
      const int error = errno;
      tempLeaf.clear();  // a name tried, never ours
      if (gone != nullptr && error == ENOENT) {
        *gone = true;
        return FsStatus::FromErrno(ENOENT, target);
      }
      return fail(error);
    }
    tempDir = dirFd;
  }
  if (close(staged->out.Release()) != 0)
    return fail(errno);
  const dev_t device = staged->made.st_dev;
  const RenameWays ways =
      mustBeFree || madeNamed ? RenameWaysOf(dirFd, device) : RenameWays{true, false};
  const bool retime = madeNamed && ways.retime;
  if (mustBeFree && ways.noReplace) {
    if (renameat2(tempDir, tempLeaf.c_str(), dirFd, leaf.c_str(), RENAME_NOREPLACE) == 0) {
      tempLeaf.clear();
      if (retime)
        RetimeAfterRename(dirFd, leaf, staged);
      return FsStatus::Ok();
    }
    if (errno == EEXIST)
      return fail(FsStatus::kTargetChanged);
    if (errno != EINVAL)
      return fail(errno);
    // No such rename on this file system: the check and the rename below must do, for
    // this copy and the next ones there.
    KnownRenames().Set(device, {false, ways.retime});
  }
  if (FsStatus status = CheckTarget(dirFd, leaf, target, expected, true); !status.ok())
    return fail(status.error());
  if (renameat(tempDir, tempLeaf.c_str(), dirFd, leaf.c_str()) != 0)
    return fail(errno);
  tempLeaf.clear();
  if (retime)
    RetimeAfterRename(dirFd, leaf, staged);
  return FsStatus::Ok();
}

}  // namespace bq

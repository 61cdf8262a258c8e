#include "posix/posix_file_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/text.h"
#include "posix/no_link_open.h"
#include "posix/posix_fd.h"
#include "posix/temporary_name.h"

namespace bq {
namespace {

// How a copy of a file's bytes ended.
enum class CopyEnd { kComplete, kShort, kFailed };

// Copies `length` bytes of `in` from `offset` to the same offset of `out`, in the kernel
// where it can; `kernelCopy` goes false for good once the kernel cannot. kShort when the
// source ends before them: it shrank, or its size told more than it holds.
CopyEnd CopyRange(int in, int out, int64_t offset, int64_t length, bool* kernelCopy) {
  const int64_t end = offset + length;
  while (offset < end) {
    if (*kernelCopy) {
      off_t from = offset;
      off_t to = offset;
      const size_t want = static_cast<size_t>(std::min<int64_t>(end - offset, int64_t{1} << 30));
      const ssize_t n = copy_file_range(in, &from, out, &to, want, 0);
      if (n > 0) {
        offset += n;
        continue;
      }
      if (n == 0)
        return CopyEnd::kShort;
      if (errno == EINTR)
        continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
        return CopyEnd::kFailed;
      *kernelCopy = false;  // plain reads from where the kernel stopped
    }
    static thread_local std::vector<char> buffer(size_t{1} << 20);
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(end - offset, static_cast<int64_t>(buffer.size())));
    const ssize_t got = pread(in, buffer.data(), want, offset);
    if (got == 0)
      return CopyEnd::kShort;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return CopyEnd::kFailed;
    }
    for (ssize_t put = 0; put < got;) {
      const ssize_t n =
          pwrite(out, buffer.data() + put, static_cast<size_t>(got - put), offset + put);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        return CopyEnd::kFailed;
      }
      put += n;
    }
    offset += got;
  }
  return CopyEnd::kComplete;
}

// Copies the `source.st_size` bytes of `in` to the empty file `out`. The holes of a
// sparse source stay holes, so that a disk image of little data stays small. A source
// that shrank meanwhile may end the copy early; the caller's second look at the source
// finds that out.
CopyEnd CopyContents(int in, int out, const struct stat& source) {
  const int64_t size = source.st_size;
  bool kernelCopy = true;
  // Fewer blocks than the size needs: the file has holes (or lives where blocks are not
  // counted, which the data search below copes with too).
  const bool holes = static_cast<int64_t>(source.st_blocks) * 512 < size;
  if (!holes)
    return CopyRange(in, out, 0, size, &kernelCopy);
  int64_t offset = 0;
  while (offset < size) {
    const off_t data = lseek(in, offset, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO)
        break;  // nothing but a hole up to the end
      // No search for data here: copy the rest whole.
      return CopyRange(in, out, offset, size - offset, &kernelCopy);
    }
    if (data >= size)
      break;
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > size)
      hole = size;
    const CopyEnd end = CopyRange(in, out, data, hole - data, &kernelCopy);
    if (end != CopyEnd::kComplete)
      return end;
    offset = hole;
  }
  // A hole at the end has no data to write: the size alone makes it.
  return ftruncate(out, size) == 0 ? CopyEnd::kComplete : CopyEnd::kFailed;
}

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

bool SameContentsAndTime(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether the running user may not write the regular file `st` (the entry `leaf` of
// `dirFd`). Root may write anything, so for root a file that grants writing to nobody
// is the owner's word that it must stay as it is.
bool ProtectedFromWriting(int dirFd, const std::string& leaf, const struct stat& st) {
  if (geteuid() == 0)
    return (st.st_mode & 0222) == 0;
  return faccessat(dirFd, leaf.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
}

}  // namespace

FsStatus CheckTarget(int dirFd, const std::string& leaf, const std::string& path,
                     const SeenFile& expected, bool replacing) {
  struct stat st {};
  if (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT)
      return FsStatus::FromErrno(errno, path);
    // Gone since the scan: whatever the row meant to do rests on what is no longer so.
    if (expected.Known() && expected.Exists())
      return FsStatus::FromErrno(FsStatus::kTargetChanged, path);
    return FsStatus::Ok();
  }
  if (expected.Known() &&
      expected != SeenFile::Of(st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec)) {
    return FsStatus::FromErrno(FsStatus::kTargetChanged, path);
  }
  if (replacing && S_ISREG(st.st_mode) && ProtectedFromWriting(dirFd, leaf, st))
    return FsStatus::FromErrno(EACCES, path);
  return FsStatus::Ok();
}

FileFacts FactsOf(const struct stat& st) {
  FileFacts facts;
  facts.kind = S_ISREG(st.st_mode)   ? EntryKind::kFile
               : S_ISDIR(st.st_mode) ? EntryKind::kDirectory
               : S_ISLNK(st.st_mode) ? EntryKind::kLink
                                     : EntryKind::kUnexamined;
  facts.device = st.st_dev;
  facts.inode = st.st_ino;
  facts.size = st.st_size;
  facts.mtimeSec = st.st_mtim.tv_sec;
  facts.mtimeNsec = static_cast<int32_t>(st.st_mtim.tv_nsec);
  facts.mode = st.st_mode & 07777;
  facts.owner = st.st_uid;
  return facts;
}

FsStatus KeepOwnerAndMode(int fd, const struct stat& like, mode_t extraBits,
                          const std::string& path, struct stat* given) {
  const bool root = geteuid() == 0;
  struct stat now {};
  if (fstat(fd, &now) != 0)
    return FsStatus::FromErrno(errno, path);
  // The owner first: a change of owner clears the setuid and setgid bits. A new file
  // that has them already (the usual case) is spared the change.
  bool ownerKept = now.st_uid == like.st_uid && now.st_gid == like.st_gid;
  if (!ownerKept) {
    ownerKept = fchown(fd, root ? like.st_uid : static_cast<uid_t>(-1), like.st_gid) == 0 &&
                (root || now.st_uid == like.st_uid);
  }
  mode_t mode = (like.st_mode & 07777) | extraBits;
  if (!ownerKept)
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (fchmod(fd, mode) != 0)
    return FsStatus::FromErrno(errno, path);
  if (given != nullptr) {
    *given = now;
    given->st_mode = (now.st_mode & ~static_cast<mode_t>(07777)) | mode;
    if (ownerKept) {
      given->st_uid = like.st_uid;
      given->st_gid = like.st_gid;
    }
  }
  return FsStatus::Ok();
}

namespace {

// A copy filled with a source's bytes and given its attributes, not yet under the
// target's name: without a name, or under `tempLeaf` in `dir`. Destroyed unnamed, it
// leaves nothing behind.
struct StagedFile {
  Fd dir{-1};  // the directory it was made in
  Fd out{-1};
  std::string tempLeaf;
  struct stat source {};  // the source as it was read
  struct stat made {};    // the copy as it was made: its inode, owner, mode, size and time

  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() { Discard(); }
  void Discard() {
    if (!tempLeaf.empty())
      unlinkat(dir.get(), tempLeaf.c_str(), 0);
    tempLeaf.clear();
    out.Reset();
  }
};

// Opens the regular file `source` for reading and describes it in *st.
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

// Makes the copy of `in` (as `before` describes it) in `staged->dir`, with owner, mode
// and times. On failure nothing of it is left.
FsStatus Stage(int in, const struct stat& before, const std::string& source,
               const std::string& target, bool unnamed, StagedFile* staged) {
  // The copy is filled without a name where the system allows it, and named only once
  // it is complete; otherwise under a temporary name.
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
  if (FsStatus status = KeepOwnerAndMode(outFd, before, 0, target, &staged->made); !status.ok())
    return fail(status.error(), target);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (futimens(outFd, times) != 0)
    return fail(errno, target);
  staged->source = before;
  staged->made.st_size = before.st_size;
  staged->made.st_mtim = before.st_mtim;
  return FsStatus::Ok();
}

// Gives the complete copy `staged` the name `leaf` in `dirFd` (`target` in messages),
// the target's name going in one step from the old file (or from nothing) to the new
// one. Spends `staged` whatever the outcome; a failure leaves the target as it was.
// With `gone`, a directory `dirFd` that was removed meanwhile (the name cannot go into
// it) sets *gone and leaves `staged` as it was.
FsStatus Name(StagedFile* staged, int dirFd, const std::string& leaf, const std::string& target,
              const SeenFile& expected, bool* gone = nullptr) {
  // Where the scan saw no file, the name is taken only while it is free: a file saved
  // there meanwhile is never replaced.
  const bool mustBeFree = expected.Known() && !expected.Exists();
  std::string& tempLeaf = staged->tempLeaf;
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
  if (mustBeFree) {
    if (renameat2(tempDir, tempLeaf.c_str(), dirFd, leaf.c_str(), RENAME_NOREPLACE) == 0) {
      tempLeaf.clear();
      return FsStatus::Ok();
    }
    if (errno == EEXIST)
      return fail(FsStatus::kTargetChanged);
    if (errno != EINVAL)
      return fail(errno);
    // No such rename on this file system: the check and the rename below must do.
  }
  if (FsStatus status = CheckTarget(dirFd, leaf, target, expected, true); !status.ok())
    return fail(status.error());
  if (renameat(tempDir, tempLeaf.c_str(), dirFd, leaf.c_str()) != 0)
    return fail(errno);
  tempLeaf.clear();
  return FsStatus::Ok();
}

// The directory a copy for `target` is made in ahead of its turn: the target's own or,
// where that does not exist yet, the nearest one above it that exists, never above
// `stagingRoot`. -1 with errno when there is none. *above says whether it lies above the
// target's own.
int OpenStagingDir(const std::string& target, const std::string& stagingRoot, bool* above) {
  const std::string root = WithoutTrailingSeparator(stagingRoot);
  std::string dir = DirectoryOf(target);
  for (*above = false;; *above = true) {
    const int fd = OpenWithoutLinks(dir.empty() ? std::string("/") : dir, O_PATH | O_DIRECTORY);
    if (fd >= 0 || errno != ENOENT)
      return fd;
    const bool belowRoot = dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 &&
                           dir[root.size()] == '/';
    if (!belowRoot) {
      errno = ENOENT;
      return -1;
    }
    CropToDir(dir);
  }
}

// What PrepareRegularFile made: a staged copy, or why there is none.
class PosixPreparedCopy final : public PreparedCopy {
 public:
  std::string source;
  std::string target;
  FsStatus failure;
  StagedFile staged;
  bool spent = false;
  bool named = false;        // by NamePreparedFile: the target's name holds this copy
  bool aboveTarget = false;  // made in a directory above the target's, which was missing
  bool TargetDirectoryMissing() const override { return aboveTarget; }
  bool MadeFacts(FileFacts* facts) const override {
    if (!named)
      return false;
    *facts = FactsOf(staged.made);
    return true;
  }
};

// True when `source` no longer names the file that `read` describes as it was read.
// The change time moves with every change of contents, mode or owner, which a copy
// carries, so a file touched back to its old time is still seen. A look by the name,
// not an open: the bytes were read without links, and a name that leads, by whatever
// way, to that very file unchanged still names what was copied.
bool Stale(const std::string& source, const struct stat& read) {
  struct stat st {};
  if (fstatat(AT_FDCWD, source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return true;
  return st.st_dev != read.st_dev || st.st_ino != read.st_ino || !SameContentsAndTime(st, read) ||
         st.st_ctim.tv_sec != read.st_ctim.tv_sec || st.st_ctim.tv_nsec != read.st_ctim.tv_nsec;
}

// Whether a copy staged under a temporary name still has it: a directory removed
// before the turn takes the name with it, and a file another program put under the name
// since is not ours to rename. A copy without a name always has itself.
bool StillNamed(const StagedFile& staged) {
  if (staged.tempLeaf.empty())
    return true;
  struct stat named {
  }, held{};
  return fstatat(staged.dir.get(), staged.tempLeaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(staged.out.get(), &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

}  // namespace

FsStatus CopyRegularFile(const std::string& source, const std::string& target,
                         const SeenFile& expected, bool unnamed, FileFacts* made) {
  Fd in(-1);
  struct stat before {};
  if (FsStatus status = OpenSource(source, &in, &before); !status.ok())
    return status;
  std::string leaf;
  StagedFile staged;
  staged.dir.Reset(OpenParentWithoutLinks(target, &leaf));
  if (staged.dir.get() < 0)
    return FsStatus::FromErrno(errno, target);
  // A first look before any byte is copied, so that a protected or changed target costs
  // no copy; the last look comes right before the copy takes the target's name. Where
  // the scan saw no file, taking the name only while it is free is the look.
  if (expected.Exists() || !expected.Known()) {
    if (FsStatus status = CheckTarget(staged.dir.get(), leaf, target, expected, true); !status.ok())
      return status;
  }
  if (FsStatus status = Stage(in.get(), before, source, target, unnamed, &staged); !status.ok())
    return status;
  FsStatus status = Name(&staged, staged.dir.get(), leaf, target, expected);
  if (status.ok() && made != nullptr)
    *made = FactsOf(staged.made);
  return status;
}

std::unique_ptr<PreparedCopy> PrepareRegularFile(const std::string& source,
                                                 const std::string& target,
                                                 const std::string& stagingRoot, bool unnamed) {
  auto prepared = std::make_unique<PosixPreparedCopy>();
  prepared->source = source;
  prepared->target = target;
  Fd in(-1);
  struct stat before {};
  prepared->failure = OpenSource(source, &in, &before);
  if (!prepared->failure.ok())
    return prepared;
  prepared->staged.dir.Reset(OpenStagingDir(target, stagingRoot, &prepared->aboveTarget));
  if (prepared->staged.dir.get() < 0) {
    prepared->failure = FsStatus::FromErrno(errno, target);
    return prepared;
  }
  prepared->failure = Stage(in.get(), before, source, target, unnamed, &prepared->staged);
  // A file without a name made above its target's directory is named through its own
  // descriptor: the directory it was made in is of no further use.
  if (prepared->failure.ok() && prepared->staged.tempLeaf.empty() && prepared->aboveTarget)
    prepared->staged.dir.Reset();
  return prepared;
}

bool NamePreparedFile(PreparedCopy* copy, const std::string& source, const std::string& target,
                      const SeenFile& expected, FsStatus* result) {
  auto* prepared = dynamic_cast<PosixPreparedCopy*>(copy);
  if (prepared == nullptr || prepared->spent || !prepared->failure.ok() ||
      prepared->source != source || prepared->target != target) {
    return false;
  }
  // The target's directory first: where it does not exist yet, the caller makes it and
  // offers the copy again, and the source is looked at then. A copy without a name made
  // in the target's own directory is named there through the descriptor it was made
  // with, as a copy made at once is, unless that directory has been removed since.
  std::string parent, leaf;
  const bool held = !prepared->aboveTarget && prepared->staged.tempLeaf.empty() &&
                    prepared->staged.dir.get() >= 0 && SplitParent(target, &parent, &leaf);
  const Fd opened(held ? -1 : OpenParentWithoutLinks(target, &leaf));
  if (!held && opened.get() < 0) {
    *result = FsStatus::FromErrno(errno, target);
    return true;
  }
  prepared->spent = true;
  const bool named = StillNamed(prepared->staged);
  if (!named)
    prepared->staged.tempLeaf.clear();  // gone, or another's file now: not ours to remove
  if (!named || Stale(source, prepared->staged.source)) {
    prepared->staged.Discard();
    return false;
  }
  bool gone = false;
  *result = Name(&prepared->staged, held ? prepared->staged.dir.get() : opened.get(), leaf, target,
                 expected, held ? &gone : nullptr);
  if (gone) {
    // Named then by the path: into the directory made there since, or not yet.
    prepared->spent = false;
    prepared->staged.dir.Reset();
    return NamePreparedFile(copy, source, target, expected, result);
  }
  prepared->named = result->ok();
  // Another mount between the two directories: nothing was done, and a copy made in
  // the target's own directory will do.
  return result->error() != EXDEV;
}

}  // namespace bq

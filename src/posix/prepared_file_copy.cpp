// The copy of a regular file in two halves, declared beside the copy made at once:
// staged ahead of its turn, and named at it.
#include "posix/posix_file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/text.h"
#include "posix/no_link_open.h"
#include "posix/staged_file.h"

namespace bq {
namespace {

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
  prepared->failure = StageCopy(in.get(), before, source, target, unnamed, &prepared->staged);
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
  *result = NameStagedCopy(&prepared->staged, held ? prepared->staged.dir.get() : opened.get(),
                           leaf, target, expected, held ? &gone : nullptr);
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

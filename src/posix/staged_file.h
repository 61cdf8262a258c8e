#pragma once

#include <sys/stat.h>

#include <string>

#include "core/fs_status.h"
#include "core/seen_file.h"
#include "posix/posix_fd.h"

namespace bq {

// A copy filled with a source's bytes and given its attributes, not yet under the
// target's name: without a name, or under `tempLeaf` in `dir`. Destroyed unnamed, it
// leaves nothing behind. Owned by the one thread that stages and names it.
struct StagedFile {
  Fd dir{-1};  // the directory it was made in
  Fd out{-1};
  std::string tempLeaf;
  struct stat source {};  // the source as it was read
  // The copy as it was made: its inode, owner, mode, size and time; once named under a
  // temporary name first, as the drive keeps them (read back).
  struct stat made {};

  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() { Discard(); }
  // Removes the temporary name, if any, and closes the copy: unnamed, it is gone.
  void Discard();
};

// Opens the regular file `source` for reading and describes it in *st. Fails for a
// directory (EISDIR), a link or anything else that is not a regular file.
FsStatus OpenSource(const std::string& source, Fd* in, struct stat* st);

// Makes the copy of `in` (as `before` describes it) in `staged->dir`, with owner, mode
// and times as far as its file system keeps them (AttributeNotStorable): without a name
// where `unnamed` and the file system allow it, else under a temporary name. On failure
// nothing of it is left.
FsStatus StageCopy(int in, const struct stat& before, const std::string& source,
                   const std::string& target, bool unnamed, StagedFile* staged);

// Gives the complete copy `staged` the name `leaf` in `dirFd` (`target` in messages),
// the target's name going in one step from the old file (or from nothing) to the new
// one. Spends `staged` whatever the outcome; a failure leaves the target as it was.
// With `gone`, a directory `dirFd` that was removed meanwhile (the name cannot go into
// it) sets *gone and leaves `staged` as it was.
FsStatus NameStagedCopy(StagedFile* staged, int dirFd, const std::string& leaf,
                        const std::string& target, const SeenFile& expected, bool* gone = nullptr);

// Whether `a` and `b` tell of the same bytes: one size and one modification time.
bool SameContentsAndTime(const struct stat& a, const struct stat& b);

}  // namespace bq

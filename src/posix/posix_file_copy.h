#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "core/file_system.h"
#include "core/fs_status.h"
#include "core/seen_file.h"

struct stat;

namespace bq {

// Checks the entry `leaf` of directory `dirFd` (shown as `path` in a failure) against
// what the scan saw: kTargetChanged when it is not `expected` (another size or time, a
// file where none was, none where one was). With `replacing`, also EACCES for a regular
// file that is protected from writing: one its user may not write, or, run as root (who
// may write anything), one without a write bit for anyone. An unknown expectation checks
// only the protection.
FsStatus CheckTarget(int dirFd, const std::string& leaf, const std::string& path,
                     const SeenFile& expected, bool replacing);

// Gives `fd` the owner, group and mode bits of `like` as far as this process may: run as
// root owner and group, otherwise the group where the user belongs to it. The setuid and
// setgid bits stay only where owner and group were both kept, so that a copy never runs
// as someone it does not belong to. `extraBits` are added to the mode. On a file system
// without modes (AttributeNotStorable; `fd` is then a file just made private) the file
// keeps the mode it was given there, and that is no failure. `given`, when not null,
// receives the file's owner and mode as they now are, and its device and inode.
FsStatus KeepOwnerAndMode(int fd, const struct stat& like, mode_t extraBits,
                          const std::string& path, struct stat* given = nullptr);

// What FileSystem::Examine tells of the entry that `st` describes.
FileFacts FactsOf(const struct stat& st);

// The copy of one regular file behind PosixFileSystem::CopyFile; see FileSystem::CopyFile.
// A source that is a symbolic link fails with ELOOP. Without `unnamed` the copy is made
// under a temporary name, as where the file system has no unnamed files. With `made`, a
// copy named tells there what it made.
FsStatus CopyRegularFile(const std::string& source, const std::string& target,
                         const SeenFile& expected, bool unnamed, FileFacts* made = nullptr);

// The copy of one regular file in two halves, made ahead of its turn and named at it;
// see FileSystem::PrepareCopy. Never nullptr; a failure stays inside.
std::unique_ptr<PreparedCopy> PrepareRegularFile(const std::string& source,
                                                 const std::string& target,
                                                 const std::string& stagingRoot, bool unnamed);
// The naming half, as CopyRegularFile names its copy, with the outcome in *result. False,
// having changed nothing in the target's directory, when `prepared` cannot serve this
// call (see FileSystem::CopyPrepared), also when its temporary name no longer names it
// (removed with its directory): the caller must copy afresh.
bool NamePreparedFile(PreparedCopy* prepared, const std::string& source, const std::string& target,
                      const SeenFile& expected, FsStatus* result);

}  // namespace bq

#pragma once

#include <sys/types.h>

#include <string>

#include "posix/posix_fd.h"

namespace bq {

// Opening paths below a pair's root without ever following a symbolic link, so that a
// link in a tree (or one swapped in after the scan) cannot redirect a read, a write or
// a deletion to a place outside it. Used by the POSIX file system only.
//
// Every component of `path`, the last one included, must be a real directory or
// file: a link anywhere fails the call with ELOOP (or ENOTDIR). Roots that are links
// are resolved once, before the run uses them (FileSystem::ResolveRoot).

// open(2) of `path` without following links. Returns the descriptor, or -1 with errno.
int OpenWithoutLinks(const std::string& path, int flags, mode_t mode = 0);

// openat(2) of the entry `name` of the open directory `dirFd`, without following a link
// and never leaving that directory. Returns the descriptor, or -1 with errno.
int OpenBelowWithoutLinks(int dirFd, const std::string& name, int flags);

// Opens the directory that holds the last component of `path` (as an O_PATH
// descriptor, enough for the *at calls) and stores that component in *leaf. Returns
// the descriptor, or -1 with errno (EINVAL for a path without a last component).
int OpenParentWithoutLinks(const std::string& path, std::string* leaf);

// The directory and the last component of `path` as OpenParentWithoutLinks takes them;
// false (errno EINVAL) for a path without a last component.
bool SplitParent(const std::string& path, std::string* parent, std::string* leaf);

}  // namespace bq

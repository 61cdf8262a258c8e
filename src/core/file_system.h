#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs_status.h"
#include "core/seen_file.h"

namespace bq {

// kLink: a symbolic link, an entry of its own that is never followed. kUnexamined: a
// name the directory lists but whose entry could not be examined (no search
// permission, gone in between): what it is, and so the directory's contents, is unknown.
enum class EntryKind : uint8_t { kFile, kDirectory, kLink, kUnexamined };

// One entry of a directory, as one enumeration pass gives it.
struct DirEntry {
  std::string name;  // as stored, byte for byte
  EntryKind kind = EntryKind::kFile;
  int64_t size = 0;      // files: bytes; links: length of the target text
  int64_t mtimeSec = 0;  // seconds since the epoch, UTC
  int32_t mtimeNsec = 0;
};

// Device and inode of an enumerated directory, so that a scan can refuse to enter a
// directory that is already on its path (a directory mounted again below itself).
struct DirIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const DirIdentity&) const = default;
};

// The name a copy takes on its way to its target: ".bq-", 16 lower-case hex digits,
// ".tmp". A process killed between naming it and renaming it onto the target leaves
// it behind; scans leave such names out, so that no run lists, copies or deletes one.
inline bool IsCopyTemporaryName(std::string_view name) {
  if (name.size() != 24 || !name.starts_with(".bq-") || !name.ends_with(".tmp"))
    return false;
  for (char c : name.substr(4, 16)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return true;
}

// The core's only way to the disk. Paths are absolute byte strings joined with "/".
// Implementations are safe to call from any one thread at a time per call site; the
// POSIX one keeps no state and may be shared between threads.
//
// Links: the user's own paths (IsDirectory, ResolveRoot, FreeSpace) follow symbolic
// links. Every other call works below a pair's root and follows none, in any component
// of its path, the last included: a link met on the way fails the call (ELOOP or
// ENOTDIR), so nothing is read, created, replaced or deleted through one. Such paths
// therefore start with a root as ResolveRoot gave it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The directory `path` names, with every link on the way resolved: the form of a
  // root that the calls below a root accept. On failure returns non-OK.
  virtual FsStatus ResolveRoot(const std::string& path, std::string* resolved) = 0;

  // Lists every entry of `dir` except "." and "..", in the order the system returns
  // them. Links are entries of their own (kLink); FIFOs, sockets and devices are left
  // out; an entry that cannot be examined is listed as kUnexamined. On failure returns
  // non-OK and leaves *entries empty.
  virtual FsStatus Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                             DirIdentity* identity) = 0;

  // True when `path` names an existing directory (links followed: a path the user gave).
  virtual bool IsDirectory(const std::string& path) = 0;

  // The device and inode of the directory `path`, reached without links; non-OK when
  // it is no such directory.
  virtual FsStatus Identify(const std::string& path, DirIdentity* identity) = 0;

  // Replaces `target` with a copy of `source`: contents (holes kept), mode bits and
  // modification time; run as root also owner and group. Setuid and setgid bits stay only
  // where owner and group were kept. A link is copied as a link (same target text, its
  // own time). The target's name never holds a partial file.
  // Fails, leaving the target as it is, when the target is not `expected` (checked last,
  // just before the copy takes the target's name; kTargetChanged), when the target is a
  // file its user may not write (EACCES; run as root: a file with no write bit for
  // anyone), when the source is neither a regular file nor a link (kNotRegularFile), and
  // when the source changed or ended early while it was read (kSourceChanged).
  virtual FsStatus CopyFile(const std::string& source, const std::string& target,
                            const SeenFile& expected) = 0;
  // Removes the file or link `path` (never what a link names); fails with
  // kTargetChanged, removing nothing, when it is not `expected`.
  virtual FsStatus DeleteFile(const std::string& path, const SeenFile& expected) = 0;
  // Creates the one directory `path` with the mode of directory `likeDir` (run as root
  // also its owner and group; otherwise with full access for its creator, who must fill
  // it); 0700 when `likeDir` cannot be examined.
  virtual FsStatus CreateDir(const std::string& path, const std::string& likeDir) = 0;
  virtual FsStatus RemoveDir(const std::string& path) = 0;

  // Bytes free to an ordinary user on the volume holding `path`; -1 when unknown.
  virtual int64_t FreeSpace(const std::string& path) = 0;
};

// Forwards every call to another FileSystem, so that a test double overrides only
// the calls it breaks. Does not own `target`.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem* target) : target_(target) {}

  FsStatus ResolveRoot(const std::string& path, std::string* resolved) override {
    return target_->ResolveRoot(path, resolved);
  }
  FsStatus Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                     DirIdentity* identity) override {
    return target_->Enumerate(dir, entries, identity);
  }
  bool IsDirectory(const std::string& path) override { return target_->IsDirectory(path); }
  FsStatus Identify(const std::string& path, DirIdentity* identity) override {
    return target_->Identify(path, identity);
  }
  FsStatus CopyFile(const std::string& source, const std::string& target,
                    const SeenFile& expected) override {
    return target_->CopyFile(source, target, expected);
  }
  FsStatus DeleteFile(const std::string& path, const SeenFile& expected) override {
    return target_->DeleteFile(path, expected);
  }
  FsStatus CreateDir(const std::string& path, const std::string& likeDir) override {
    return target_->CreateDir(path, likeDir);
  }
  FsStatus RemoveDir(const std::string& path) override { return target_->RemoveDir(path); }
  int64_t FreeSpace(const std::string& path) override { return target_->FreeSpace(path); }

 private:
  FileSystem* target_;
};

}  // namespace bq

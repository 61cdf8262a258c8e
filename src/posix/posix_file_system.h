/*
 * Implements FileSystem on Linux system calls, turning a failed call's errno into an FsStatus that
 * names the path. Calls that change one entry open its parent directory without links, then act on
 * the last name alone. A listing may leave entries pending, which ExamineEntries finishes using
 * the DirIdentity or handle that ListDirectory gave. Copies run in one go, or are prepared early
 * and named later by CopyPrepared.
 */
#pragma once

#include "core/file_system.h"

namespace bq {

// The file system of the running machine. Keeps no state of its own after construction;
// one instance may serve every thread.
class PosixFileSystem : public FileSystem {
 public:
  // `unnamedFiles` false makes every copy behave as on a file system without unnamed
  // files (O_TMPFILE), under a temporary name, as FUSE, network and FAT file systems
  // make it: for tests and benchmarks of that path on any machine.
  explicit PosixFileSystem(bool unnamedFiles = true) : unnamedFiles_(unnamedFiles) {}

  FsStatus ResolveRoot(const std::string& path, std::string* resolved) override;
  FsStatus Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                     DirIdentity* identity) override;
  // `examineUpTo` is compared with the entries listed so far, directories included: with 2, a
  // directory followed by three files gets only the first file examined, and the other two stay
  // pending.
  FsStatus ListDirectory(const std::string& dir, std::vector<DirEntry>* entries,
                         DirIdentity* identity, size_t examineUpTo, ListingPlace place) override;
  // Without `kept`, the directory is reopened and its device and inode must match `identity`;
  // otherwise the pending entries become kUnexamined.
  void ExamineEntries(const std::string& dir, const DirIdentity& identity, const DirHandle* kept,
                      DirEntry* begin, DirEntry* end) override;
  bool IsDirectory(const std::string& path) override;
  FsStatus Identify(const std::string& path, DirIdentity* identity) override;
  FsStatus CopyFile(const std::string& source, const std::string& target,
                    const SeenFile& expected) override;
  // A link source first fails as a regular file with ELOOP, then goes to CopyLink, leaving *made
  // untouched.
  FsStatus CopyFileTelling(const std::string& source, const std::string& target,
                           const SeenFile& expected, FileFacts* made) override;
  bool PreparesCopies() const override { return true; }
  std::unique_ptr<PreparedCopy> PrepareCopy(const std::string& source, const std::string& target,
                                            const std::string& stagingRoot) override;
  FsStatus CopyPrepared(PreparedCopy* prepared, const std::string& source,
                        const std::string& target, const SeenFile& expected) override;
  FsStatus DeleteFile(const std::string& path, const SeenFile& expected) override;
  // Success does not promise the owner and mode of `likeDir`: if it cannot be opened, the new
  // directory stays at 0700.
  FsStatus CreateDir(const std::string& path, const std::string& likeDir) override;
  FsStatus RemoveDir(const std::string& path) override;
  int64_t FreeSpace(const std::string& path) override;
  bool ServedByProcess(const std::string& path) override;
  // Ok does not mean removed: a name that does not parse, an owner that may be alive or a
  // directory is left alone.
  FsStatus RemoveLeftoverCopy(const std::string& path) override;
  // With a soft limit of 1024 and 24 descriptors open, counting the one used to look, this gives
  // 1000; -1 means no usable figure.
  int64_t SpareDescriptors() override;
  FsStatus ReadFile(const std::string& path, std::string* contents) override;
  FsStatus ReadFileStart(const std::string& path, size_t most, std::string* contents) override;
  FsStatus NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) override;
  FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<WritableFile>* file,
                             std::string* tempPath) override;
  FsStatus RenameFile(const std::string& from, const std::string& to) override;
  FsStatus RemoveFile(const std::string& path) override;
  FsStatus SyncDirectory(const std::string& dir) override;
  FsStatus FollowLinks(const std::string& path, std::string* target) override;
  FsStatus KeepCopy(const std::string& from, const std::string& to) override;
  FsStatus AppendToFile(const std::string& path, std::string_view bytes) override;
  FsStatus OpenAppendable(const std::string& path, std::unique_ptr<AppendableFile>* file) override;
  FsStatus Examine(const std::string& path, FileFacts* facts) override;
  FsStatus LinkAs(const std::string& path, const std::string& newPath) override;
  FsStatus MoveTo(const std::string& path, const std::string& newPath) override;
  // *moved is written only when the new name could be examined after the rename, so set it
  // beforehand.
  FsStatus MoveToTelling(const std::string& path, const std::string& newPath,
                         FileFacts* moved) override;
  FsStatus CreateExclusive(const std::string& path, std::string_view contents) override;
  FsStatus MakeDirectory(const std::string& path, uint32_t mode) override;
  uint32_t UserId() override;
  FsStatus LockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  FsStatus IdentifyVolume(const std::string& path, VolumeIdentity* identity) override;
  DriveFacts DriveFactsOf(const std::string& dir) override;
  LastingNumbers NumbersThatLast(const std::string& dir) override;

 private:
  const bool unnamedFiles_;
};

}  // namespace bq

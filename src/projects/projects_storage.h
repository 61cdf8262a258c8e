#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/fs_status.h"

namespace bq {

// A file being written. Not thread-safe; one owner.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all of `data` or returns non-OK (ENOSPC for a full disk).
  virtual FsStatus Append(std::string_view data) = 0;
  // Makes the contents durable and closes the file; a write error that the system
  // reports late (at sync or close) comes back here. Call once; a file destroyed
  // without Close is closed without reporting.
  virtual FsStatus Close() = 0;
};

// What the projects file needs of the disk: whole-file reads and the pieces of an
// atomic replace. The engine's FileSystem has none of these. Paths are absolute.
// Stateless implementations may be shared between threads.
class ProjectsStorage {
 public:
  virtual ~ProjectsStorage() = default;

  // Reads the regular file at `path` into *contents. Non-OK with ENOENT or ENOTDIR
  // when there is no such file, with another error when it exists but cannot be read
  // (a directory, a FIFO or a device counts as unreadable: reading one blocks or never
  // ends). *contents is empty on failure.
  virtual FsStatus ReadFile(const std::string& path, std::string* contents) = 0;

  // Creates `path` anew for writing, truncating an existing file.
  // On failure stores nullptr in *file.
  virtual FsStatus NewWritableFile(const std::string& path,
                                   std::unique_ptr<WritableFile>* file) = 0;

  // Creates a new file with a name of its own in the directory of `target`, the name
  // beginning with target's base name, and stores its path in *tempPath. Never opens
  // an existing file, so two processes never share one; when `target` exists the new
  // file takes its mode. On failure stores nullptr in *file and leaves *tempPath empty.
  virtual FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<WritableFile>* file,
                                     std::string* tempPath) = 0;

  // Puts `from` in the place of `to` in one step: `to` names the old file or the new
  // one, never a partial file.
  virtual FsStatus RenameFile(const std::string& from, const std::string& to) = 0;
  virtual FsStatus RemoveFile(const std::string& path) = 0;

  // The path that a write through `path` must replace: `path` itself, or, when it is a
  // symbolic link, the link's target (a relative one read from the link's directory),
  // followed along a chain of links. A name that does not exist (also a link's missing
  // target) is given as it is, to be created. Non-OK with ELOOP for a chain that never
  // ends; *target is then empty.
  virtual FsStatus FollowLinks(const std::string& path, std::string* target) = 0;

  // Puts a copy of the regular file `from` in the place of `to` in one step, with the
  // mode of `from`; a file at `to` is replaced. Non-OK, `to` left as it was and nothing
  // left beside it, when `from` cannot be read (ENOENT when it does not exist) or the
  // copy cannot be written.
  virtual FsStatus KeepCopy(const std::string& from, const std::string& to) = 0;
};

// Forwards every call, so that a fault-injecting test double overrides only the calls
// it breaks. Does not own `target`.
class ProjectsStorageWrapper : public ProjectsStorage {
 public:
  explicit ProjectsStorageWrapper(ProjectsStorage* target) : target_(target) {}

  FsStatus ReadFile(const std::string& path, std::string* contents) override {
    return target_->ReadFile(path, contents);
  }
  FsStatus NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    return target_->NewWritableFile(path, file);
  }
  FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<WritableFile>* file,
                             std::string* tempPath) override {
    return target_->NewTempFileBeside(target, file, tempPath);
  }
  FsStatus RenameFile(const std::string& from, const std::string& to) override {
    return target_->RenameFile(from, to);
  }
  FsStatus RemoveFile(const std::string& path) override { return target_->RemoveFile(path); }
  FsStatus FollowLinks(const std::string& path, std::string* target) override {
    return target_->FollowLinks(path, target);
  }
  FsStatus KeepCopy(const std::string& from, const std::string& to) override {
    return target_->KeepCopy(from, to);
  }

 private:
  ProjectsStorage* target_;
};

// The disk of the running machine. Stateless.
class PosixProjectsStorage : public ProjectsStorage {
 public:
  FsStatus ReadFile(const std::string& path, std::string* contents) override;
  FsStatus NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) override;
  FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<WritableFile>* file,
                             std::string* tempPath) override;
  FsStatus RenameFile(const std::string& from, const std::string& to) override;
  FsStatus RemoveFile(const std::string& path) override;
  FsStatus FollowLinks(const std::string& path, std::string* target) override;
  FsStatus KeepCopy(const std::string& from, const std::string& to) override;
};

}  // namespace bq

#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "projects/projects_storage.h"

namespace bq::testing {

// Breaks the calls a test names and forwards the rest to real storage, so that the
// failures root cannot provoke (chmod does not stop it) still run through the real
// files. A write budget models a disk that fills up: the bytes within the budget
// reach the file, the rest fail with ENOSPC.
class FaultStorage : public ProjectsStorageWrapper {
 public:
  using ProjectsStorageWrapper::ProjectsStorageWrapper;

  int readError = 0;          // errno for ReadFile calls from readErrorFromCall on; 0: forward
  int readErrorFromCall = 1;  // calls are numbered from 1
  int createError = 0;        // errno for NewWritableFile and NewTempFileBeside
  int64_t writeBudget = -1;   // bytes all files together may take; -1: no limit
  int closeError = 0;         // errno for Close, after the real close
  int renameError = 0;        // errno for RenameFile, which then does nothing
  int keepError = 0;          // errno for KeepCopy, which then does nothing

  int readCalls = 0;
  int renameCalls = 0;

  // Breaks nothing any more and forgets the counts.
  void Reset() {
    readError = 0;
    readErrorFromCall = 1;
    createError = 0;
    writeBudget = -1;
    closeError = 0;
    renameError = 0;
    keepError = 0;
    readCalls = 0;
    renameCalls = 0;
  }

  FsStatus ReadFile(const std::string& path, std::string* contents) override {
    ++readCalls;
    if (readError != 0 && readCalls >= readErrorFromCall) {
      contents->clear();
      return FsStatus::FromErrno(readError, path);
    }
    return ProjectsStorageWrapper::ReadFile(path, contents);
  }
  FsStatus NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    if (createError != 0) {
      file->reset();
      return FsStatus::FromErrno(createError, path);
    }
    FsStatus status = ProjectsStorageWrapper::NewWritableFile(path, file);
    if (status.ok())
      *file = std::make_unique<FaultyFile>(std::move(*file), this, path);
    return status;
  }
  FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<WritableFile>* file,
                             std::string* tempPath) override {
    if (createError != 0) {
      file->reset();
      tempPath->clear();
      return FsStatus::FromErrno(createError, target);
    }
    FsStatus status = ProjectsStorageWrapper::NewTempFileBeside(target, file, tempPath);
    if (status.ok())
      *file = std::make_unique<FaultyFile>(std::move(*file), this, *tempPath);
    return status;
  }
  FsStatus RenameFile(const std::string& from, const std::string& to) override {
    ++renameCalls;
    if (renameError != 0)
      return FsStatus::FromErrno(renameError, to);
    return ProjectsStorageWrapper::RenameFile(from, to);
  }
  FsStatus KeepCopy(const std::string& from, const std::string& to) override {
    if (keepError != 0)
      return FsStatus::FromErrno(keepError, to);
    return ProjectsStorageWrapper::KeepCopy(from, to);
  }

 private:
  class FaultyFile : public WritableFile {
   public:
    FaultyFile(std::unique_ptr<WritableFile> real, FaultStorage* owner, std::string path)
        : real_(std::move(real)), owner_(owner), path_(std::move(path)) {}
    FsStatus Append(std::string_view data) override {
      int64_t& budget = owner_->writeBudget;
      if (budget < 0 || static_cast<int64_t>(data.size()) <= budget) {
        if (budget >= 0)
          budget -= static_cast<int64_t>(data.size());
        return real_->Append(data);
      }
      FsStatus partial = real_->Append(data.substr(0, static_cast<size_t>(budget)));
      budget = 0;
      if (!partial.ok())
        return partial;
      return FsStatus::FromErrno(ENOSPC, path_);
    }
    FsStatus Close() override {
      FsStatus status = real_->Close();
      if (owner_->closeError != 0)
        return FsStatus::FromErrno(owner_->closeError, path_);
      return status;
    }

   private:
    std::unique_ptr<WritableFile> real_;
    FaultStorage* owner_;
    std::string path_;
  };
};

}  // namespace bq::testing

#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/file_system.h"
#include "support/narrow_calls_wrapper.h"

namespace bq::testing {

// Forwards to a real file system but fails the calls on the paths a test names, with
// the error it names: what root cannot provoke with chmod. The program's own files
// (projects.txt, log.txt) break by the kind of call instead, and a write budget models
// a disk that fills up: the bytes within the budget reach the file, the rest fail with
// ENOSPC.
class FaultFileSystem : public NarrowCallsWrapper {
 public:
  using NarrowCallsWrapper::NarrowCallsWrapper;

  std::set<std::string> failEnumerate, failCopy, failDelete, failCreateDir, failRemoveDir;
  // Entries listed as the system lists a name it cannot stat (gone in between, or no
  // search permission on its directory, which root always has).
  std::set<std::string> unexamined;
  int error = EACCES;
  // The order of a listing, which a real directory does not let a test choose: as the
  // directory gives it, or by stored name, byte for byte, upwards or downwards.
  enum class Order { kAsListed, kByName, kByNameDownwards };
  Order order = Order::kAsListed;

  int readError = 0;          // errno for ReadFile calls from readErrorFromCall on; 0: forward
  int readErrorFromCall = 1;  // calls are numbered from 1
  int createError = 0;        // errno for NewWritableFile and NewTempFileBeside
  int64_t writeBudget = -1;   // bytes all files together may take; -1: no limit
  int closeError = 0;         // errno for Close, after the real close
  int renameError = 0;        // errno for RenameFile, which then does nothing
  int keepError = 0;          // errno for KeepCopy, which then does nothing
  int appendError = 0;        // errno for AppendToFile, which then writes nothing
  int syncError = 0;          // errno for SyncDirectory, after the real sync

  int readCalls = 0;
  int renameCalls = 0;
  // Keeping in a trash: the directories below which trash directories and trash info
  // cannot be made (with `error`), as on a read-only top directory; and a file system
  // without hard links (LinkAs fails with EPERM), where a replaced file is renamed away.
  std::set<std::string> failKeepBelow;
  bool noHardLinks = false;
  // The copies made ahead, forwarded (off by default, so that CopyFile sees every copy):
  // a pipeline's workers then copy through here, and a test holds them back with the
  // hooks, which run on the workers. `failCopy` fails the naming of a copy made ahead too.
  bool pipelines = false;
  std::function<void(const std::string& target)> onPrepare;
  std::function<void(const std::string& target, const FsStatus& outcome)> onNamed;
  // A file taken from its name, by a deletion or a move into a trash; on the workers
  // too. `onDelete` runs before a deletion, `onRemoved` after either.
  std::function<void(const std::string& path)> onDelete;
  std::function<void(const std::string& path, const FsStatus& outcome)> onRemoved;
  // After each directory made, by whatever thread.
  std::function<void(const std::string& path, const FsStatus& outcome)> onMadeDir;

  // Breaks nothing any more and forgets the counts.
  void Reset() {
    readError = 0;
    readErrorFromCall = 1;
    createError = 0;
    writeBudget = -1;
    closeError = 0;
    renameError = 0;
    keepError = 0;
    appendError = 0;
    syncError = 0;
    readCalls = 0;
    renameCalls = 0;
  }

  FsStatus Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                     DirIdentity* identity) override {
    if (Named(failEnumerate, dir)) {
      entries->clear();
      return FsStatus::FromErrno(error, dir);
    }
    const FsStatus status = NarrowCallsWrapper::Enumerate(dir, entries, identity);
    if (order != Order::kAsListed) {
      std::sort(entries->begin(), entries->end(), [this](const DirEntry& a, const DirEntry& b) {
        return order == Order::kByName ? a.name < b.name : b.name < a.name;
      });
    }
    MarkUnexamined(dir, entries->data(), entries->data() + entries->size());
    return status;
  }
  // In two steps too where the order is the directory's own, so that scans that examine
  // slices of a listing meet the same failures.
  FsStatus ListDirectory(const std::string& dir, std::vector<DirEntry>* entries,
                         DirIdentity* identity, size_t examineUpTo, ListingPlace place) override {
    if (Named(failEnumerate, dir) || order != Order::kAsListed)
      return NarrowCallsWrapper::ListDirectory(dir, entries, identity, examineUpTo, place);
    const FsStatus status = Target().ListDirectory(dir, entries, identity, examineUpTo, place);
    MarkUnexamined(dir, entries->data(), entries->data() + entries->size());
    return status;
  }
  void ExamineEntries(const std::string& dir, const DirIdentity& identity, const DirHandle* kept,
                      DirEntry* begin, DirEntry* end) override {
    Target().ExamineEntries(dir, identity, kept, begin, end);
    MarkUnexamined(dir, begin, end);
  }
  FsStatus CopyFile(const std::string& source, const std::string& target,
                    const SeenFile& expected) override {
    if (Named(failCopy, source) || Named(failCopy, target)) {
      return FsStatus::FromErrno(error, target);
    }
    return NarrowCallsWrapper::CopyFile(source, target, expected);
  }
  bool PreparesCopies() const override { return pipelines; }
  std::unique_ptr<PreparedCopy> PrepareCopy(const std::string& source, const std::string& target,
                                            const std::string& stagingRoot) override {
    if (onPrepare)
      onPrepare(target);
    return Target().PrepareCopy(source, target, stagingRoot);
  }
  FsStatus CopyPrepared(PreparedCopy* prepared, const std::string& source,
                        const std::string& target, const SeenFile& expected) override {
    const FsStatus outcome = Named(failCopy, source) || Named(failCopy, target)
                                 ? FsStatus::FromErrno(error, target)
                                 : Target().CopyPrepared(prepared, source, target, expected);
    if (onNamed)
      onNamed(target, outcome);
    return outcome;
  }
  FsStatus DeleteFile(const std::string& path, const SeenFile& expected) override {
    if (onDelete)
      onDelete(path);
    const FsStatus outcome = Named(failDelete, path)
                                 ? FsStatus::FromErrno(error, path)
                                 : NarrowCallsWrapper::DeleteFile(path, expected);
    if (onRemoved)
      onRemoved(path, outcome);
    return outcome;
  }
  FsStatus CreateDir(const std::string& path, const std::string& likeDir) override {
    if (Named(failCreateDir, path))
      return FsStatus::FromErrno(error, path);
    const FsStatus made = NarrowCallsWrapper::CreateDir(path, likeDir);
    if (onMadeDir)
      onMadeDir(path, made);
    return made;
  }
  FsStatus RemoveDir(const std::string& path) override {
    if (Named(failRemoveDir, path))
      return FsStatus::FromErrno(error, path);
    return NarrowCallsWrapper::RemoveDir(path);
  }
  FsStatus ReadFile(const std::string& path, std::string* contents) override {
    ++readCalls;
    if (readError != 0 && readCalls >= readErrorFromCall) {
      contents->clear();
      return FsStatus::FromErrno(readError, path);
    }
    return NarrowCallsWrapper::ReadFile(path, contents);
  }
  FsStatus NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    if (createError != 0) {
      file->reset();
      return FsStatus::FromErrno(createError, path);
    }
    FsStatus status = NarrowCallsWrapper::NewWritableFile(path, file);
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
    FsStatus status = NarrowCallsWrapper::NewTempFileBeside(target, file, tempPath);
    if (status.ok())
      *file = std::make_unique<FaultyFile>(std::move(*file), this, *tempPath);
    return status;
  }
  FsStatus RenameFile(const std::string& from, const std::string& to) override {
    ++renameCalls;
    if (renameError != 0)
      return FsStatus::FromErrno(renameError, to);
    return NarrowCallsWrapper::RenameFile(from, to);
  }
  FsStatus SyncDirectory(const std::string& dir) override {
    const FsStatus status = NarrowCallsWrapper::SyncDirectory(dir);
    return syncError != 0 ? FsStatus::FromErrno(syncError, dir) : status;
  }
  FsStatus KeepCopy(const std::string& from, const std::string& to) override {
    if (keepError != 0)
      return FsStatus::FromErrno(keepError, to);
    return NarrowCallsWrapper::KeepCopy(from, to);
  }
  FsStatus MakeDirectory(const std::string& path, uint32_t mode) override {
    if (Below(failKeepBelow, path))
      return FsStatus::FromErrno(error, path);
    return NarrowCallsWrapper::MakeDirectory(path, mode);
  }
  FsStatus CreateExclusive(const std::string& path, std::string_view contents) override {
    if (Below(failKeepBelow, path))
      return FsStatus::FromErrno(error, path);
    return NarrowCallsWrapper::CreateExclusive(path, contents);
  }
  FsStatus LinkAs(const std::string& path, const std::string& newPath) override {
    if (noHardLinks)
      return FsStatus::FromErrno(EPERM, path);
    if (Below(failKeepBelow, newPath))
      return FsStatus::FromErrno(error, newPath);
    return NarrowCallsWrapper::LinkAs(path, newPath);
  }
  FsStatus MoveTo(const std::string& path, const std::string& newPath) override {
    if (Below(failKeepBelow, newPath))
      return FsStatus::FromErrno(error, newPath);
    const FsStatus outcome = NarrowCallsWrapper::MoveTo(path, newPath);
    if (onRemoved)
      onRemoved(path, outcome);
    return outcome;
  }
  FsStatus AppendToFile(const std::string& path, std::string_view bytes) override {
    if (appendError != 0)
      return FsStatus::FromErrno(appendError, path);
    return NarrowCallsWrapper::AppendToFile(path, bytes);
  }

 private:
  // Entries named in `unexamined` as the system lists a name it cannot stat; one still
  // pending keeps its turn to be examined.
  void MarkUnexamined(const std::string& dir, DirEntry* begin, DirEntry* end) const {
    const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
    for (DirEntry* entry = begin; entry != end; ++entry) {
      if (!entry->pending && !entry->leftOut && unexamined.count(prefix + entry->name))
        *entry = DirEntry{entry->name, EntryKind::kUnexamined};
    }
  }

  class FaultyFile : public WritableFile {
   public:
    FaultyFile(std::unique_ptr<WritableFile> real, FaultFileSystem* owner, std::string path)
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
    FaultFileSystem* owner_;
    std::string path_;
  };

  // A name matches with or without its trailing "/".
  static bool Below(const std::set<std::string>& dirs, const std::string& path) {
    for (const std::string& dir : dirs) {
      if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
          path[dir.size()] == '/')
        return true;
    }
    return false;
  }
  static bool Named(const std::set<std::string>& names, std::string path) {
    if (names.count(path))
      return true;
    if (!path.empty() && path.back() == '/')
      path.pop_back();
    return names.count(path) > 0;
  }
};

}  // namespace bq::testing

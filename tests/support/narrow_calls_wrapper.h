#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_system.h"

namespace bq::testing {

// A FileSystemWrapper for a double that changes the narrow calls and must see every
// listing, copy, move and append they stand for: the faster ways go through this
// wrapper's own Enumerate, CopyFile, MoveTo and AppendToFile rather than straight to the
// target. The two-step
// listing examines everything at once and keeps no handle; no copy is made ahead
// (PreparesCopies false), so that CopyFile sees each; an appendable file appends through
// AppendToFile each time. A double that wants a faster way after all overrides it again.
// A call added to the port that is a faster way to a narrow one belongs here too.
class NarrowCallsWrapper : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  FsStatus ListDirectory(const std::string& dir, std::vector<DirEntry>* entries,
                         DirIdentity* identity, size_t /*examineUpTo*/,
                         ListingPlace place) override {
    if (place.opened != nullptr)
      place.opened->reset();
    return Enumerate(dir, entries, identity);
  }
  // Nothing was left pending.
  void ExamineEntries(const std::string&, const DirIdentity&, const DirHandle*, DirEntry*,
                      DirEntry*) override {}
  FsStatus CopyFileTelling(const std::string& source, const std::string& target,
                           const SeenFile& expected, FileFacts* made) override {
    const FsStatus status = CopyFile(source, target, expected);
    if (status.ok())
      Examine(target, made);
    return status;
  }
  bool PreparesCopies() const override { return false; }
  std::unique_ptr<PreparedCopy> PrepareCopy(const std::string&, const std::string&,
                                            const std::string&) override {
    return nullptr;
  }
  FsStatus CopyPrepared(PreparedCopy* /*prepared*/, const std::string& source,
                        const std::string& target, const SeenFile& expected) override {
    return CopyFile(source, target, expected);
  }
  FsStatus MoveToTelling(const std::string& path, const std::string& newPath,
                         FileFacts* moved) override {
    const FsStatus status = MoveTo(path, newPath);
    if (status.ok())
      Examine(newPath, moved);
    return status;
  }
  FsStatus OpenAppendable(const std::string& path, std::unique_ptr<AppendableFile>* file) override {
    *file = std::make_unique<AppendEachTime>(this, path);
    return FsStatus::Ok();
  }

 private:
  class AppendEachTime : public AppendableFile {
   public:
    AppendEachTime(FileSystem* fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    FsStatus Append(std::string_view bytes) override { return fs_->AppendToFile(path_, bytes); }

   private:
    FileSystem* fs_;
    std::string path_;
  };
};

}  // namespace bq::testing

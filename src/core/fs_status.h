#pragma once

#include <string>
#include <utility>

namespace bq {

// The outcome of one file-system call. errno becomes an FsStatus in exactly one place
// (FsStatus::FromErrno), so the rest of the core never looks at errno.
class FsStatus {
 public:
  // Failures that no errno names; error() gives these negative values.
  static constexpr int kTargetChanged = -1;   // the file to replace or delete is not what
                                              // the scan saw
  static constexpr int kSourceChanged = -2;   // the source changed while it was read
  static constexpr int kNotRegularFile = -3;  // a FIFO, socket or device where a file was
  static constexpr int kNoTrash = -4;         // nothing could keep the old file: see NoTrash
  static constexpr int kNoJournal = -5;       // the run's journal cannot take the record
                                              // of the change: see NoJournal
  // What the destination's file system cannot hold, told so that the user knows what to
  // change: a name of characters or a length it refuses, a symbolic link, a file larger
  // than it allows, and a name it takes for another file's (see OtherCase).
  static constexpr int kNameNotHeld = -6;
  static constexpr int kLinkNotHeld = -7;
  static constexpr int kFileTooLarge = -8;
  static constexpr int kOtherCase = -9;
  // A file's copy found a directory under its name that still holds entries the run did
  // not delete (those its masks leave out, one it could not read): it stays, as the user's.
  static constexpr int kDirectoryStays = -10;

  FsStatus() = default;
  static FsStatus Ok() { return FsStatus(); }
  static FsStatus FromErrno(int error, std::string path) {
    return FsStatus(error, std::move(path));
  }

  // The file to replace or delete cannot be kept, because the trash `trashDir` could
  // not be found or made (`cause`, an errno): it is left as it was.
  static FsStatus NoTrash(int cause, std::string trashDir) {
    FsStatus status(kNoTrash, std::move(trashDir));
    status.cause_ = cause;
    return status;
  }

  // The change was not made because the run's journal `journal` (or, where none could be
  // made, its directory) could not be started or written (`cause`, an errno): with
  // keeping on nothing happens without its record, so the run stops.
  static FsStatus NoJournal(int cause, std::string journal) {
    FsStatus status(kNoJournal, std::move(journal));
    status.cause_ = cause;
    return status;
  }

  // The copy to `path` found the name taken by `otherName`, a file of the same name in
  // another case, on a file system that folds case: nothing was replaced.
  static FsStatus OtherCase(std::string path, std::string otherName) {
    FsStatus status(kOtherCase, std::move(path));
    status.other_ = std::move(otherName);
    return status;
  }

  // The copy to `path` found a directory there that holds entries the run does not delete.
  static FsStatus DirectoryStays(std::string path) {
    return FsStatus(kDirectoryStays, std::move(path));
  }

  bool ok() const { return error_ == 0; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  // Whether the destination's file system refused what the copy brought (kNameNotHeld
  // to kOtherCase): the user's to change, and worth telling wherever the failure shows.
  bool DestinationCannotHold() const { return error_ <= kNameNotHeld && error_ >= kOtherCase; }
  // The system's words for the error ("Permission denied"), or ours for the failures
  // above; empty when ok.
  std::string Reason() const;
  // "PATH: reason", for logs and boxes.
  std::string ToString() const;

 private:
  FsStatus(int error, std::string path) : error_(error), path_(std::move(path)) {}
  int error_ = 0;
  int cause_ = 0;
  std::string path_;
  std::string other_;
};

}  // namespace bq

#pragma once

#include <string>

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

  FsStatus() = default;
  static FsStatus Ok() { return FsStatus(); }
  static FsStatus FromErrno(int error, std::string path) {
    return FsStatus(error, std::move(path));
  }

  bool ok() const { return error_ == 0; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  // The system's words for the error ("Permission denied"), or ours for the failures
  // above; empty when ok.
  std::string Reason() const;
  // "PATH: reason", for logs and boxes.
  std::string ToString() const;

 private:
  FsStatus(int error, std::string path) : error_(error), path_(std::move(path)) {}
  int error_ = 0;
  std::string path_;
};

}  // namespace bq

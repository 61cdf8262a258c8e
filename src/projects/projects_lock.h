#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/message_sink.h"

namespace bq {

// The lock of projects.txt: ProgramDir's own (FileSystem::LockFile on the directory, which
// nothing else locks, so that no file of its own is left beside projects.txt; the file
// itself is replaced at each write, and a lock on it would go with the old one). Held by
// every writer of projects.txt (a window's save, the conversion of an old layout) from its
// look at the file to the rename of the new one, so that no other window writes in
// between and no project of its is lost.
//
// Waits while another window or tool holds it; these hold it for one read and one write.
// Null where the lock cannot be had (no ProgramDir, a read-only one, or a holder that did
// not let go within kProjectsLockWaitMs): the writer then goes on alone, as it always did,
// and reports what its write meets. Any thread; the lock goes with the returned object.
inline constexpr int kProjectsLockWaitMs = 10000;
std::unique_ptr<FileLock> LockProjectsFile(FileSystem& fileSystem, const std::string& programDir);

// Keeps the boxes asked for while the lock is held, so that no window waits on the lock
// for as long as a box is open: ShowMessage is held until Release shows them in order on
// `target`; the other calls, which show no box, go to `target` at once. Same thread as
// its user.
class HeldMessages : public MessageSink {
 public:
  explicit HeldMessages(MessageSink* target) : target_(target) {}
  void ShowMessage(const std::string& text) override { held_.push_back(text); }
  BoxAnswer AskAbortRetryIgnore(const std::string& text) override {
    return target_->AskAbortRetryIgnore(text);
  }
  void RequestProgramEnd(int exitCode) override { target_->RequestProgramEnd(exitCode); }
  void Release();

 private:
  MessageSink* target_;
  std::vector<std::string> held_;
};

}  // namespace bq

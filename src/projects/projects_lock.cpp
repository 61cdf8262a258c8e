#include "projects/projects_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace bq {

std::unique_ptr<FileLock> LockProjectsFile(FileSystem& fileSystem, const std::string& programDir) {
  std::unique_ptr<FileLock> lock;
  std::string dir;
  // The lock is reached without links; ProgramDir may lie below one.
  if (!fileSystem.ResolveRoot(programDir.empty() ? "/" : programDir, &dir).ok())
    return nullptr;
  // The file system's lock never waits; a holder lets go within one read and one write.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kProjectsLockWaitMs);
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    const FsStatus taken = fileSystem.LockFile(dir, &lock);
    if (taken.ok())
      return lock;
    if (taken.error() != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
      return nullptr;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

void HeldMessages::Release() {
  for (const std::string& text : held_)
    target_->ShowMessage(text);
  held_.clear();
}

}  // namespace bq

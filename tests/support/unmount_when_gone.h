#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace bq::testing {

// Unmounts `path` (and lets the loop device `loop` go, where given) once the test process
// has gone, however it went: a failed check runs the owner's destructor, but a crash, a
// kill at a time-out or a sanitizer's abort runs none. A watcher process started here
// waits on a pipe only this process holds. Destroyed normally, the guard tells it that
// the owner has let the mount go itself, so that it never touches a later mount at the
// same place; when the pipe ends without that word, the test process is gone and the
// watcher unmounts (lazily, which also ends a FUSE driver) and detaches the device.
// Declare it after what it guards is made; the owner's destructor body runs first.
class UnmountWhenGone {
 public:
  UnmountWhenGone() = default;
  explicit UnmountWhenGone(const std::string& path, const std::string& loop = {}) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
      return;
    // Everything the watcher needs is made before the fork: after it, in a process of
    // several threads, only plain system calls are safe.
    const char* losetup =
        access("/usr/sbin/losetup", X_OK) == 0 ? "/usr/sbin/losetup" : "/sbin/losetup";
    const pid_t child = fork();
    if (child == 0) {
      // The grandchild watches, in a session of its own, so that neither a reaped child
      // nor a signal to the test's process group takes it along.
      if (fork() != 0)
        _exit(0);
      setsid();
      dup2(ends[0], 0);
      close_range(1, ~0U, 0);  // no pipe of the test (its output, its children's) stays open
      char said = 0;
      ssize_t got;
      while ((got = read(0, &said, 1)) < 0) {
      }
      if (got == 1)
        _exit(0);  // the owner let it go
      umount2(path.c_str(), MNT_DETACH);
      if (!loop.empty())
        execl(losetup, "losetup", "-d", loop.c_str(), static_cast<char*>(nullptr));
      _exit(0);
    }
    close(ends[0]);
    if (child < 0) {
      close(ends[1]);
      return;
    }
    waitpid(child, nullptr, 0);
    word_ = ends[1];
  }
  UnmountWhenGone(UnmountWhenGone&& other) noexcept : word_(other.word_) { other.word_ = -1; }
  UnmountWhenGone& operator=(UnmountWhenGone&& other) noexcept {
    std::swap(word_, other.word_);
    return *this;
  }
  UnmountWhenGone(const UnmountWhenGone&) = delete;
  UnmountWhenGone& operator=(const UnmountWhenGone&) = delete;
  ~UnmountWhenGone() {
    if (word_ < 0)
      return;
    const char done = 1;
    [[maybe_unused]] const ssize_t written = write(word_, &done, 1);
    close(word_);
  }

 private:
  int word_ = -1;
};

}  // namespace bq::testing

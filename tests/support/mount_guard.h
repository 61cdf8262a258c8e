#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/unmount_when_gone.h"

namespace bq::testing {

// A mount made on a directory of a test's own (made where missing), detached when the
// guard goes, however the test ends (UnmountWhenGone, for a test process that dies). `error` tells
// why a mount could not be made.
class MountGuard {
 public:
  // A tmpfs of `size` ("4m") at `at`.
  static MountGuard Tmpfs(const std::string& at, const char* size = "4m") {
    std::filesystem::create_directories(at);
    const std::string options = std::string("size=") + size + ",mode=0755";
    return MountGuard(at, ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0);
  }
  // The directory `from` bound again at `at`, as mount --bind does.
  static MountGuard Bind(const std::string& from, const std::string& at) {
    std::filesystem::create_directories(at);
    return MountGuard(at, ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0);
  }

  MountGuard(MountGuard&& other) noexcept
      : path(other.path),
        mounted(other.mounted),
        error(std::move(other.error)),
        watch_(std::move(other.watch_)) {
    other.mounted = false;
  }
  MountGuard(const MountGuard&) = delete;
  MountGuard& operator=(const MountGuard&) = delete;
  MountGuard& operator=(MountGuard&&) = delete;
  ~MountGuard() {
    if (mounted)
      umount2(path.c_str(), MNT_DETACH);
  }

  std::string path;
  bool mounted = false;
  std::string error;

 private:
  MountGuard(std::string at, bool made)
      : path(std::move(at)), mounted(made), error(made ? "" : std::strerror(errno)) {
    if (mounted)
      watch_ = UnmountWhenGone(path);
  }

  UnmountWhenGone watch_;
};

}  // namespace bq::testing

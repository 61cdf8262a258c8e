#pragma once

#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "support/unmount_when_gone.h"

namespace bq::testing {

// A small tmpfs mounted on a fresh directory, where this process may mount; unmounted
// when it goes, or once the test process has gone (UnmountWhenGone). `mounted` is false where the
// machine does not allow it.
class ScratchVolume {
 public:
  explicit ScratchVolume(const char* size) {
    const std::string options = std::string("size=") + size;
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (mounted)
      watch = UnmountWhenGone(path);
  }
  ~ScratchVolume() {
    if (mounted)
      umount2(path.c_str(), MNT_DETACH);
  }
  bool MakeReadOnly() {
    return mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // Takes every free block, so that the next write that needs one fails with ENOSPC.
  void Fill() {
    std::ofstream filler(path + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()))
      filler.flush();
  }
  // Takes free blocks until about `bytes` are left.
  void LeaveFree(int64_t bytes) {
    const int64_t take = FreeBytes() - bytes;
    if (take > 0)
      std::ofstream(path + "/filler", std::ios::binary) << std::string(size_t(take), 'f');
  }
  int64_t FreeBytes() const {
    struct statvfs vfs {};
    statvfs(path.c_str(), &vfs);
    return static_cast<int64_t>(vfs.f_bfree) * static_cast<int64_t>(vfs.f_frsize);
  }

  QTemporaryDir dir;
  std::string path = dir.path().toStdString();
  bool mounted = false;
  UnmountWhenGone watch;
};

}  // namespace bq::testing

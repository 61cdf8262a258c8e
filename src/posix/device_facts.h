#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>

#include <mutex>
#include <unordered_map>

#include "posix/posix_fd.h"

namespace bq {

// What was learnt of a file system, kept by the device number of its mount. A device
// number is given again to the next mount once its file system is gone (FUSE ones at
// once), so what is known goes when the mount table changes: the kernel marks the table's
// open file then. Any thread may call; one instance serves the whole process.
template <typename Fact>
class DeviceFacts {
 public:
  // The fact kept for `device`, or, where none is, what `learn()` tells, kept from then on.
  // `learn` runs outside the lock: on FUSE, a look at the file system waits for its own
  // process.
  template <typename Learn>
  Fact Of(dev_t device, Learn learn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (TableChanged())
        known_.clear();
      if (auto found = known_.find(device); found != known_.end())
        return found->second;
    }
    const Fact fact = learn();
    Set(device, fact);
    return fact;
  }
  // Keeps `fact` for `device` in place of what was known.
  void Set(dev_t device, const Fact& fact) {
    std::lock_guard<std::mutex> lock(mutex_);
    known_[device] = fact;
  }

 private:
  bool TableChanged() {
    if (table_.get() < 0)
      return true;  // no way to tell: nothing is kept
    struct pollfd watch {
      table_.get(), POLLPRI, 0
    };
    return poll(&watch, 1, 0) > 0 && (watch.revents & (POLLPRI | POLLERR)) != 0;
  }

  std::mutex mutex_;
  Fd table_{open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)};
  std::unordered_map<dev_t, Fact> known_;
};

}  // namespace bq

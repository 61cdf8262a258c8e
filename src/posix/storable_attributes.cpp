#include "posix/storable_attributes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "posix/drive_format.h"
#include "posix/posix_fd.h"

namespace bq {
namespace {

enum class Keeping {
  kAll,         // whatever it refuses is a real failure
  kNone,        // no modes or owners of its own: a refusal is the file system's nature
  kAskTheFile,  // a FUSE file system that does not name its kind: the file tells
};

Keeping KeepingOfType(int fd) {
  switch (FormatOf(fd)) {
    case DriveFormat::kOther:
      return Keeping::kAll;
    case DriveFormat::kFuseUnnamed:
      return Keeping::kAskTheFile;
    case DriveFormat::kFat:
    case DriveFormat::kExfat:
    case DriveFormat::kNtfs:
      break;
  }
  return Keeping::kNone;
}

// The kinds learnt so far, by device. A device number is given again to the next mount
// once its file system is gone (FUSE ones at once), so what is known goes when the
// mount table changes: the kernel marks the table's open file then.
class KnownKinds {
 public:
  Keeping Of(int fd, dev_t device) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (TableChanged())
        known_.clear();
      if (auto found = known_.find(device); found != known_.end())
        return found->second;
    }
    // Learnt outside the lock: on FUSE, fstatfs waits for the file system's own process.
    const Keeping kind = KeepingOfType(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    known_[device] = kind;
    return kind;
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
  std::unordered_map<dev_t, Keeping> known_;
};

}  // namespace

bool AttributeNotStorable(int fd, int error) {
  if (error != EPERM && error != ENOSYS && error != EOPNOTSUPP)
    return false;
  struct stat st {};
  if (fstat(fd, &st) != 0)
    return false;
  static KnownKinds kinds;
  switch (kinds.Of(fd, st.st_dev)) {
    case Keeping::kAll:
      return false;
    case Keeping::kNone:
      return true;
    case Keeping::kAskTheFile:
      break;
  }
  // Modes shown for a private file that nobody gave them are the file system's own.
  return (st.st_mode & 077) != 0;
}

}  // namespace bq

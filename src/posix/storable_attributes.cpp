#include "posix/storable_attributes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "posix/posix_fd.h"

namespace bq {
namespace {

// statfs's f_type of the file systems whose driver sits in the kernel: numbers of the
// kernel's own, spelt out here since older headers lack some of them.
constexpr long kMsdosMagic = 0x4d44;  // msdos and vfat
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfsMagic = 0x5346544e;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kFuseMagic = 0x65735546;  // fuse and fuseblk alike

enum class Keeping {
  kAll,         // whatever it refuses is a real failure
  kNone,        // no modes or owners of its own: a refusal is the file system's nature
  kAskTheFile,  // a FUSE file system that does not name its kind: the file tells
};

// The FUSE drivers of the disk formats without modes or owners, by the subtype their
// mounts carry ("fuse.fusefat"). exfat-fuse and ntfs-3g name none: the file tells there.
bool ForeignFormatDriver(std::string_view subtype) {
  for (std::string_view known : {"fusefat", "vfat", "msdos", "exfat", "exfat-fuse", "ntfs",
                                 "ntfs-3g", "lowntfs-3g", "ntfs3"}) {
    if (subtype == known)
      return true;
  }
  return false;
}

// The type field ("fuse.fusefat", "fuseblk") of the first mount of device `device` in
// the text of /proc/self/mountinfo; "" when none is listed. Each line reads
// "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE OPTIONS", with the
// blanks inside names written \040, so blanks part the fields.
std::string MountType(const std::string& mountinfo, dev_t device) {
  const std::string wanted = std::to_string(major(device)) + ':' + std::to_string(minor(device));
  std::istringstream lines(mountinfo);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers, field;
    if (!(fields >> id >> parent >> numbers) || numbers != wanted)
      continue;
    while (fields >> field && field != "-") {
    }
    if (fields >> field)
      return field;
  }
  return {};
}

std::string ReadMountTable() {
  std::ifstream in("/proc/self/mountinfo");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The kind of the file system of `fd`, device `device`, from the kernel's word. A type
// that cannot be learnt keeps everything: an error is never excused on a guess.
Keeping KeepingOfType(int fd, dev_t device) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0)
    return Keeping::kAll;
  switch (static_cast<long>(fs.f_type)) {
    case kMsdosMagic:
    case kExfatMagic:
    case kNtfsMagic:
    case kNtfs3Magic:
      return Keeping::kNone;
    case kFuseMagic:
      break;
    default:
      return Keeping::kAll;
  }
  const std::string type = MountType(ReadMountTable(), device);
  const size_t dot = type.find('.');
  if (dot == std::string::npos)
    return Keeping::kAskTheFile;
  return ForeignFormatDriver(std::string_view(type).substr(dot + 1)) ? Keeping::kNone
                                                                     : Keeping::kAll;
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
    const Keeping kind = KeepingOfType(fd, device);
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

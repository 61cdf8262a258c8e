#include "posix/storable_attributes.h"

#include <sys/stat.h>

#include <cerrno>

#include "posix/device_facts.h"
#include "posix/drive_format.h"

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

Keeping KeepingOf(int fd, dev_t device) {
  static DeviceFacts<Keeping> kinds;
  return kinds.Of(device, [fd] { return KeepingOfType(fd); });
}

}  // namespace

bool ModesMadeUp(int fd, const struct stat& made) {
  // Any mode is the file system's own on FAT and exFAT, and on NTFS mounted without
  // modes: the sign below tells them all, and an NTFS mount that keeps modes too.
  return (made.st_mode & 077) != 0 && KeepingOf(fd, made.st_dev) != Keeping::kAll;
}

bool AttributeNotStorable(int fd, int error) {
  if (error != EPERM && error != ENOSYS && error != EOPNOTSUPP)
    return false;
  struct stat st {};
  if (fstat(fd, &st) != 0)
    return false;
  switch (KeepingOf(fd, st.st_dev)) {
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

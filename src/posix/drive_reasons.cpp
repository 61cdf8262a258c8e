#include "posix/drive_reasons.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>

#include "posix/drive_format.h"
#include "posix/no_link_open.h"
#include "posix/posix_fd.h"

namespace bq {
namespace {

constexpr off_t kFatLargestFile = 0xFFFFFFFF;

// The UTF-16 units of `name` where it is UTF-8, else -1.
int Utf16Units(std::string_view name) {
  int units = 0;
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const size_t length = lead < 0x80         ? 1
                          : (lead >> 5) == 6  ? 2
                          : (lead >> 4) == 14 ? 3
                          : (lead >> 3) == 30 ? 4
                                              : 0;
    if (length == 0 || i + length > name.size())
      return -1;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80)
        return -1;
    }
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Leaf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The format of the file system that holds `path`, or its nearest directory that exists,
// with whether a component on the way there (the leaf and the directories not made) is a
// name such drives refuse.
DriveFormat FormatOnTheWay(const std::string& path, bool* refusedName) {
  std::string at = path;
  *refusedName = false;
  for (;;) {
    *refusedName = *refusedName || NameForeignDrivesRefuse(Leaf(at));
    at = Parent(at);
    const Fd dir(open(at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
      return FormatOf(dir.get());
    if (at == "/")
      return DriveFormat::kOther;
  }
}

// Where the entry `target` exists though none of its directory's names is spelt so: the
// stored name that the file system took it for (the same letters in another case, or the
// same inode); "" otherwise.
std::string OtherCaseName(const std::string& target) {
  std::string leaf;
  Fd parent(OpenParentWithoutLinks(target, &leaf));
  struct stat found {};
  if (parent.get() < 0 || fstatat(parent.get(), leaf.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0)
    return {};
  // The parent's handle serves lookups only: its entries are read through one of its own.
  Fd listed(openat(parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = listed.get() < 0 ? nullptr : fdopendir(listed.Release());
  if (dir == nullptr)
    return {};
  std::string other;
  bool exact = false;
  while (const dirent* entry = readdir(dir)) {
    if (leaf == entry->d_name)
      exact = true;
    else if (other.empty() &&
             (strcasecmp(leaf.c_str(), entry->d_name) == 0 || entry->d_ino == found.st_ino))
      other = entry->d_name;
  }
  closedir(dir);
  return exact ? std::string() : other;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

bool NameForeignDrivesRefuse(std::string_view name) {
  if (name.empty())
    return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
        std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos) {
      return true;
    }
  }
  if (name.back() == '.' || name.back() == ' ')
    return name != "." && name != "..";
  const int units = Utf16Units(name);
  return units < 0 || units > 255;
}

FsStatus ExplainCopyFailure(const FsStatus& failure, const std::string& source,
                            const std::string& target) {
  const int error = failure.error();
  if (failure.ok() || failure.path() != target)
    return failure;
  if (error == FsStatus::kTargetChanged) {
    std::string other = OtherCaseName(target);
    return other.empty() ? failure : FsStatus::OtherCase(target, std::move(other));
  }
  if (error == EFBIG)
    return FsStatus::FromErrno(FsStatus::kFileTooLarge, target);
  if (error == ENAMETOOLONG)
    return FsStatus::FromErrno(FsStatus::kNameNotHeld, target);
  // The errors such drives give for what they cannot hold: a name (fusefat EPERM, the
  // kernel's EINVAL, exfat-fuse ENOENT, ntfs-3g EILSEQ), a link (ENOSYS, EPERM).
  if (error != EPERM && error != EINVAL && error != ENOENT && error != EILSEQ && error != ENOSYS &&
      error != EOPNOTSUPP) {
    return failure;
  }
  bool refusedName = false;
  if (FormatOnTheWay(target, &refusedName) == DriveFormat::kOther)
    return failure;
  if (refusedName)
    return FsStatus::FromErrno(FsStatus::kNameNotHeld, target);
  if (error != ENOENT && error != EILSEQ && IsLink(source))
    return FsStatus::FromErrno(FsStatus::kLinkNotHeld, target);
  return failure;
}

FsStatus CheckSizeHeld(int dirFd, off_t size, const std::string& target) {
  if (size > kFatLargestFile && FormatOf(dirFd) == DriveFormat::kFat)
    return FsStatus::FromErrno(FsStatus::kFileTooLarge, target);
  return FsStatus::Ok();
}

}  // namespace bq

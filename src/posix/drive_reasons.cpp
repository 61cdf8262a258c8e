#include "posix/drive_reasons.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/text.h"
#include "posix/drive_format.h"
#include "posix/no_link_open.h"
#include "posix/posix_fd.h"

namespace bq {
namespace {

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The names of the directory `dirFd`, "." and ".." left out; empty where it cannot be read.
std::vector<std::string> NamesIn(int dirFd) {
  std::vector<std::string> names;
  Fd listed(openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = listed.get() < 0 ? nullptr : fdopendir(listed.Release());
  if (dir == nullptr)
    return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// Whether the file system of the directory `dirFd` folds case, as a lookup of one of its
// names with the case of its letters turned tells, where the listing holds no such
// spelling of its own: found, it folds; not found while the name itself still is, it does
// not. Unknown where no name has a letter. Inode numbers tell nothing here: FUSE may give each
// spelling a number of its own.
std::optional<bool> FoldsCase(int dirFd) {
  const std::vector<std::string> names = NamesIn(dirFd);
  const std::unordered_set<std::string> listed(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string turned = name;
    for (char& c : turned)
      c = c >= 'a' && c <= 'z'   ? char(c - 'a' + 'A')
          : c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a')
                                 : c;
    if (turned == name || listed.count(turned) != 0)
      continue;
    struct stat st {};
    if (fstatat(dirFd, turned.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return true;
    // A name may go between the listing and the look, as a copy's temporary name does: only
    // one still there tells.
    if (errno == ENOENT && fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return false;
  }
  return std::nullopt;
}

// The facts of a FUSE drive that names no kind, learnt from the directory `dirFd` or,
// where it holds no name to try (a new directory, an empty drive), from the directories
// above it on the same drive, whose names it holds.
DriveFacts FactsOfUnnamed(int dirFd) {
  struct stat here {};
  if (fstat(dirFd, &here) != 0)
    return DriveFacts();
  auto at = std::make_unique<Fd>(fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
  for (int level = 0; level < 64 && at->get() >= 0; ++level) {
    if (const std::optional<bool> folds = FoldsCase(at->get()))
      return DriveFacts::Of(*folds ? DriveFormat::kExfat : DriveFormat::kNtfs);
    auto up = std::make_unique<Fd>(openat(at->get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (up->get() < 0 || fstat(up->get(), &above) != 0 || above.st_dev != here.st_dev)
      break;
    at = std::move(up);
  }
  return DriveFacts();
}

DriveFacts FactsOfFormat(int dirFd, DriveFormat format) {
  return format == DriveFormat::kFuseUnnamed ? FactsOfUnnamed(dirFd) : DriveFacts::Of(format);
}

// The facts of the drive that holds `path`, or its nearest directory that exists, with
// the names on the way there (the leaf and the directories not made), joined by "/".
// A FUSE drive that does not tell its kind is taken for the stricter of the two it may be
// where its facts cannot be learnt: a failure has happened there, and exFAT refuses every
// name NTFS refuses, and more.
DriveFacts FactsOnTheWay(const std::string& path, std::string* names) {
  std::string at = path;
  names->clear();
  for (;;) {
    *names = names->empty() ? LeafOf(at) : LeafOf(at) + "/" + *names;
    at = Parent(at);
    const Fd dir(open(at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
      const DriveFormat format = FormatOf(dir.get());
      const DriveFacts facts = FactsOfFormat(dir.get(), format);
      return facts.Known() || format != DriveFormat::kFuseUnnamed
                 ? facts
                 : DriveFacts::Of(DriveFormat::kExfat);
    }
    if (at == "/")
      return DriveFacts();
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

DriveFacts FactsOfDriveAt(int dirFd) {
  return FactsOfFormat(dirFd, FormatOf(dirFd));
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
  std::string names;
  const DriveFacts drive = FactsOnTheWay(target, &names);
  // ENOENT and EILSEQ are what the drives answer for a name, never for a link.
  const bool link = error != ENOENT && error != EILSEQ && IsLink(source);
  const int why = WhyDriveCannotHold(drive, {names, link});
  if (why == FsStatus::kNameNotHeld || why == FsStatus::kLinkNotHeld)
    return FsStatus::FromErrno(why, target);
  return failure;
}

FsStatus CheckSizeHeld(int dirFd, off_t size, const std::string& target) {
  // Only FAT has a limit below what a file may grow to: smaller files cost no look.
  if (size <= kFatLargestFile)
    return FsStatus::Ok();
  EntryOnDrive entry;
  entry.size = size;
  if (WhyDriveCannotHold(DriveFacts::Of(FormatOf(dirFd)), entry) == FsStatus::kFileTooLarge)
    return FsStatus::FromErrno(FsStatus::kFileTooLarge, target);
  return FsStatus::Ok();
}

}  // namespace bq

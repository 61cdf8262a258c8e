#include "posix/posix_file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/no_link_open.h"
#include "posix/posix_fd.h"
#include "posix/staged_file.h"
#include "posix/storable_attributes.h"

namespace bq {
namespace {

// Whether the running user may not write the regular file `st` (the entry `leaf` of
// `dirFd`). Root may write anything, so for root a file that grants writing to nobody
// is the owner's word that it must stay as it is.
bool ProtectedFromWriting(int dirFd, const std::string& leaf, const struct stat& st) {
  if (geteuid() == 0)
    return (st.st_mode & 0222) == 0;
  return faccessat(dirFd, leaf.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
}

}  // namespace

FsStatus CheckTarget(int dirFd, const std::string& leaf, const std::string& path,
                     const SeenFile& expected, bool replacing) {
  struct stat st {};
  if (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT)
      return FsStatus::FromErrno(errno, path);
    // Gone since the scan: whatever the row meant to do rests on what is no longer so.
    if (expected.Known() && expected.Exists())
      return FsStatus::FromErrno(FsStatus::kTargetChanged, path);
    return FsStatus::Ok();
  }
  if (expected.Known() &&
      expected != SeenFile::Of(st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec)) {
    return FsStatus::FromErrno(FsStatus::kTargetChanged, path);
  }
  if (replacing && S_ISREG(st.st_mode) && ProtectedFromWriting(dirFd, leaf, st))
    return FsStatus::FromErrno(EACCES, path);
  return FsStatus::Ok();
}

FileFacts FactsOf(const struct stat& st) {
  FileFacts facts;
  facts.kind = S_ISREG(st.st_mode)   ? EntryKind::kFile
               : S_ISDIR(st.st_mode) ? EntryKind::kDirectory
               : S_ISLNK(st.st_mode) ? EntryKind::kLink
                                     : EntryKind::kUnexamined;
  facts.device = st.st_dev;
  facts.inode = st.st_ino;
  facts.size = st.st_size;
  facts.mtimeSec = st.st_mtim.tv_sec;
  facts.mtimeNsec = static_cast<int32_t>(st.st_mtim.tv_nsec);
  facts.mode = st.st_mode & 07777;
  facts.owner = st.st_uid;
  return facts;
}

FsStatus KeepOwnerAndMode(int fd, const struct stat& like, mode_t extraBits,
                          const std::string& path, struct stat* given) {
  const bool root = geteuid() == 0;
  struct stat now {};
  if (fstat(fd, &now) != 0)
    return FsStatus::FromErrno(errno, path);
  // The owner first: a change of owner clears the setuid and setgid bits. A new file
  // that has them already (the usual case) is spared the change.
  bool ownerKept = now.st_uid == like.st_uid && now.st_gid == like.st_gid;
  if (!ownerKept) {
    ownerKept = fchown(fd, root ? like.st_uid : static_cast<uid_t>(-1), like.st_gid) == 0 &&
                (root || now.st_uid == like.st_uid);
  }
  mode_t mode = (like.st_mode & 07777) | extraBits;
  if (!ownerKept)
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (ModesMadeUp(fd, now)) {
    // The file has what its file system gives every file, and is told as it is.
    mode = now.st_mode & 07777;
  } else if (fchmod(fd, mode) != 0) {
    const int error = errno;
    if (!AttributeNotStorable(fd, error))
      return FsStatus::FromErrno(error, path);
    mode = now.st_mode & 07777;
  }
  if (given != nullptr) {
    *given = now;
    given->st_mode = (now.st_mode & ~static_cast<mode_t>(07777)) | mode;
    if (ownerKept) {
      given->st_uid = like.st_uid;
      given->st_gid = like.st_gid;
    }
  }
  return FsStatus::Ok();
}

FsStatus CopyRegularFile(const std::string& source, const std::string& target,
                         const SeenFile& expected, bool unnamed, FileFacts* made) {
  Fd in(-1);
  struct stat before {};
  if (FsStatus status = OpenSource(source, &in, &before); !status.ok())
    return status;
  std::string leaf;
  StagedFile staged;
  staged.dir.Reset(OpenParentWithoutLinks(target, &leaf));
  if (staged.dir.get() < 0)
    return FsStatus::FromErrno(errno, target);
  // A first look before any byte is copied, so that a protected or changed target costs
  // no copy; the last look comes right before the copy takes the target's name. Where
  // the scan saw no file, taking the name only while it is free is the look.
  if (expected.Exists() || !expected.Known()) {
    if (FsStatus status = CheckTarget(staged.dir.get(), leaf, target, expected, true); !status.ok())
      return status;
  }
  if (FsStatus status = StageCopy(in.get(), before, source, target, unnamed, &staged); !status.ok())
    return status;
  FsStatus status = NameStagedCopy(&staged, staged.dir.get(), leaf, target, expected);
  if (status.ok() && made != nullptr)
    *made = FactsOf(staged.made);
  return status;
}

}  // namespace bq

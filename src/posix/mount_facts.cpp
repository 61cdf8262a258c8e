/*
 * Fills a FileFacts from a single statx call, so kind, identity, size, time and mode describe the
 * same moment.
 */
#include "posix/mount_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace bq {

// On failure neither output is touched.
bool FactsAt(int dirFd, const char* leaf, FileFacts* facts, bool* mountRoot) {
  struct statx st {};
  // An empty name fails with ENOENT unless AT_EMPTY_PATH is set.
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (leaf[0] == '\0' ? AT_EMPTY_PATH : 0);
  if (statx(dirFd, leaf, flags, STATX_BASIC_STATS | STATX_MNT_ID, &st) != 0)
    return false;
  const mode_t mode = st.stx_mode;
  // FIFOs, sockets and devices end up as kUnexamined.
  facts->kind = S_ISREG(mode)   ? EntryKind::kFile
                : S_ISDIR(mode) ? EntryKind::kDirectory
                : S_ISLNK(mode) ? EntryKind::kLink
                                : EntryKind::kUnexamined;
  facts->device = makedev(st.stx_dev_major, st.stx_dev_minor);
  facts->inode = st.stx_ino;
  // A kernel before 5.8 tells no mount: the device alone then decides.
  facts->mount = (st.stx_mask & STATX_MNT_ID) != 0 ? st.stx_mnt_id : 0;
  facts->size = static_cast<int64_t>(st.stx_size);
  facts->mtimeSec = st.stx_mtime.tv_sec;
  facts->mtimeNsec = static_cast<int32_t>(st.stx_mtime.tv_nsec);
  // Drops the type bits: 0100644 becomes 0644.
  facts->mode = mode & 07777;
  facts->owner = st.stx_uid;
  // The mask says whether the attribute is reported at all; where it is not, the answer is false.
  if (mountRoot != nullptr)
    *mountRoot = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                 (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return true;
}

}  // namespace bq

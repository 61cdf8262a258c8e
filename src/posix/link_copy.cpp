#include "posix/link_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "posix/no_link_open.h"
#include "posix/posix_fd.h"
#include "posix/posix_file_copy.h"
#include "posix/temporary_name.h"

namespace bq {
namespace {

// The target text of the link `leaf` in `dir`, read whole even where it is longer
// than the size lstat gave (it may have been replaced meanwhile).
bool ReadLinkText(int dir, const std::string& leaf, size_t sizeHint, std::string* text) {
  std::vector<char> buffer(sizeHint + 1);
  for (;;) {
    const ssize_t n = readlinkat(dir, leaf.c_str(), buffer.data(), buffer.size());
    if (n < 0)
      return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      text->assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

FsStatus CopyLink(const std::string& source, const std::string& target, const SeenFile& expected) {
  std::string sourceLeaf;
  const Fd sourceDir(OpenParentWithoutLinks(source, &sourceLeaf));
  if (sourceDir.get() < 0)
    return FsStatus::FromErrno(errno, source);
  struct stat st {};
  if (fstatat(sourceDir.get(), sourceLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return FsStatus::FromErrno(errno, source);
  if (!S_ISLNK(st.st_mode))
    return FsStatus::FromErrno(EINVAL, source);
  std::string text;
  if (!ReadLinkText(sourceDir.get(), sourceLeaf, static_cast<size_t>(st.st_size), &text))
    return FsStatus::FromErrno(errno, source);

  std::string targetLeaf;
  const Fd targetDir(OpenParentWithoutLinks(target, &targetLeaf));
  if (targetDir.get() < 0)
    return FsStatus::FromErrno(errno, target);
  if (FsStatus status = CheckTarget(targetDir.get(), targetLeaf, target, expected, true);
      !status.ok()) {
    return status;
  }
  std::string temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = NewCopyTemporaryName();
    if (symlinkat(text.c_str(), targetDir.get(), temporary.c_str()) == 0)
      break;
    if (errno != EEXIST || attempt == 100)
      return FsStatus::FromErrno(errno, target);
  }
  auto fail = [&](int error) {
    unlinkat(targetDir.get(), temporary.c_str(), 0);
    return FsStatus::FromErrno(error, target);
  };
  // A link's own time is set on the link itself, never on what it names.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (utimensat(targetDir.get(), temporary.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(errno);
  // rename never replaces a directory with a link: a directory of the target's name
  // stays, and the row fails.
  if (renameat(targetDir.get(), temporary.c_str(), targetDir.get(), targetLeaf.c_str()) != 0)
    return fail(errno);
  return FsStatus::Ok();
}

}  // namespace bq

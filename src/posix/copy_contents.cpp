#include "posix/copy_contents.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace bq {
namespace {

// Copies `length` bytes of `in` from `offset` to the same offset of `out`, in the kernel
// where it can; `kernelCopy` goes false for good once the kernel cannot. kShort when the
// source ends before them: it shrank, or its size told more than it holds.
CopyEnd CopyRange(int in, int out, int64_t offset, int64_t length, bool* kernelCopy) {
  const int64_t end = offset + length;
  while (offset < end) {
    if (*kernelCopy) {
      off_t from = offset;
      off_t to = offset;
      const size_t want = static_cast<size_t>(std::min<int64_t>(end - offset, int64_t{1} << 30));
      const ssize_t n = copy_file_range(in, &from, out, &to, want, 0);
      if (n > 0) {
        offset += n;
        continue;
      }
      if (n == 0)
        return CopyEnd::kShort;
      if (errno == EINTR)
        continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
        return CopyEnd::kFailed;
      *kernelCopy = false;  // plain reads from where the kernel stopped
    }
    static thread_local std::vector<char> buffer(size_t{1} << 20);
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(end - offset, static_cast<int64_t>(buffer.size())));
    const ssize_t got = pread(in, buffer.data(), want, offset);
    if (got == 0)
      return CopyEnd::kShort;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return CopyEnd::kFailed;
    }
    for (ssize_t put = 0; put < got;) {
      const ssize_t n =
          pwrite(out, buffer.data() + put, static_cast<size_t>(got - put), offset + put);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        return CopyEnd::kFailed;
      }
      put += n;
    }
    offset += got;
  }
  return CopyEnd::kComplete;
}

}  // namespace

CopyEnd CopyContents(int in, int out, const struct stat& source) {
  const int64_t size = source.st_size;
  bool kernelCopy = true;
  // Fewer blocks than the size needs: the file has holes (or lives where blocks are not
  // counted, which the data search below copes with too).
  const bool holes = static_cast<int64_t>(source.st_blocks) * 512 < size;
  if (!holes)
    return CopyRange(in, out, 0, size, &kernelCopy);
  int64_t offset = 0;
  while (offset < size) {
    const off_t data = lseek(in, offset, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO)
        break;  // nothing but a hole up to the end
      // No search for data here: copy the rest whole.
      return CopyRange(in, out, offset, size - offset, &kernelCopy);
    }
    if (data >= size)
      break;
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > size)
      hole = size;
    const CopyEnd end = CopyRange(in, out, data, hole - data, &kernelCopy);
    if (end != CopyEnd::kComplete)
      return end;
    offset = hole;
  }
  // A hole at the end has no data to write: the size alone makes it.
  return ftruncate(out, size) == 0 ? CopyEnd::kComplete : CopyEnd::kFailed;
}

}  // namespace bq

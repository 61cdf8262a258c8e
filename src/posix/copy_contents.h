#pragma once

#include <sys/stat.h>

namespace bq {

// How a copy of a file's bytes ended.
enum class CopyEnd { kComplete, kShort, kFailed };

// Copies the `source.st_size` bytes of `in` to the empty file `out`. The holes of a
// sparse source stay holes, so that a disk image of little data stays small. A source
// that shrank meanwhile may end the copy early (kShort); the caller's second look at the
// source finds that out. kFailed leaves the reason in errno. Any thread may call it.
CopyEnd CopyContents(int in, int out, const struct stat& source);

}  // namespace bq

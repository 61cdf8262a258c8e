#pragma once

#include <cstdint>

namespace bq {

// A file's last-write time as the comparison sees it: seconds of local wall-clock time
// since the epoch, floored to an even second. Two times in the same 2-second slot
// compare equal and a later slot compares greater, with no limit on the year.
int64_t ToDateTime(int64_t utcSeconds);

}  // namespace bq

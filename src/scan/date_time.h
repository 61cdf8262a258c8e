#pragma once

#include <cstdint>

namespace bq {

// A file's last-write time as the comparison sees it: seconds since the epoch in UTC,
// floored to an even second. Two times in the same 2-second slot compare equal and a
// later slot compares greater, with no limit on the year. The time zone plays no part:
// compared in local time, the hour in which the clocks go back would make an older
// file look newer and two files an hour apart look equal.
int64_t ToDateTime(int64_t utcSeconds);

}  // namespace bq

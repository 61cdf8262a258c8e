#include "engine/date_time.h"

#include <ctime>

namespace bq {
namespace {

// localtime_r takes a lock and may re-read the time zone on every call, which a scan of
// hundreds of thousands of files feels. Offsets change only at transitions, which fall
// on quarter hours, so the offset of a quarter hour is remembered per thread.
constexpr int64_t kQuarterHour = 900;
constexpr int kCacheSlots = 256;

struct OffsetSlot {
  int64_t quarter = INT64_MIN;
  int64_t offset = 0;
};

int64_t FloorDiv(int64_t value, int64_t divisor) {
  int64_t q = value / divisor;
  return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

int64_t LocalOffset(int64_t utcSeconds) {
  thread_local OffsetSlot cache[kCacheSlots];
  const int64_t quarter = FloorDiv(utcSeconds, kQuarterHour);
  OffsetSlot& slot = cache[static_cast<uint64_t>(quarter) % kCacheSlots];
  if (slot.quarter != quarter) {
    const time_t t = static_cast<time_t>(quarter * kQuarterHour);
    struct tm local {};
    slot.offset = localtime_r(&t, &local) ? local.tm_gmtoff : 0;
    slot.quarter = quarter;
  }
  return slot.offset;
}

}  // namespace

int64_t ToDateTime(int64_t utcSeconds) {
  const int64_t local = utcSeconds + LocalOffset(utcSeconds);
  return FloorDiv(local, 2) * 2;
}

}  // namespace bq

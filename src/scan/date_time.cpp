#include "scan/date_time.h"

namespace bq {

int64_t ToDateTime(int64_t utcSeconds) {
  // Floors towards minus infinity, so that times before the epoch keep their slots.
  const int64_t slot = utcSeconds / 2 - (utcSeconds % 2 < 0 ? 1 : 0);
  return slot * 2;
}

}  // namespace bq

#pragma once

#include <cstdint>

namespace bq {

// What a scan saw of one file: its size and modification time, or that no file was there.
// A copy or a deletion checks it just before it replaces or removes the file, so that a
// file changed since the scan is never lost. Two words, so that a row can carry one.
struct SeenFile {
  static constexpr int64_t kUnknown = -2;  // nothing recorded: nothing to check
  static constexpr int64_t kAbsent = -1;   // no file was there

  int64_t size = kUnknown;
  // The time as one number for comparing only: seconds and nanoseconds folded together
  // (wrapping, so that no year overflows); equal times give equal numbers.
  int64_t mtimeStamp = 0;

  static SeenFile Absent() { return {kAbsent, 0}; }
  static SeenFile Of(int64_t size, int64_t mtimeSec, int64_t mtimeNsec) {
    return {size, Stamp(mtimeSec, mtimeNsec)};
  }
  static int64_t Stamp(int64_t mtimeSec, int64_t mtimeNsec) {
    return static_cast<int64_t>(static_cast<uint64_t>(mtimeSec) * 1000000000u +
                                static_cast<uint64_t>(mtimeNsec));
  }

  bool Known() const { return size != kUnknown; }
  bool Exists() const { return size >= 0; }
  bool operator==(const SeenFile&) const = default;
};

}  // namespace bq

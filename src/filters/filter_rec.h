#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bq {

// One wildcard mask, split at its "*" once so that a test only compares text.
// A part that is exactly "-" matches anything and leaves the position unchanged.
struct FilterRec {
  std::string Head;
  std::array<std::string, 11> Middle;  // index 10 is never filled
  std::string Tail;
  int8_t MiddleCount = 0;

  // Head, Middle[0] and Tail all "-", whatever MiddleCount says.
  bool IsMatchEverything() const;
};

// The masks of one include or exclude text, in text order; never empty once converted.
using MaskList = std::vector<FilterRec>;

}  // namespace bq

#pragma once

namespace bq::filters_internal {

// Names and masks fold A to Z only: bytes of other scripts stay as the file system gave them.
constexpr char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace bq::filters_internal

#pragma once

#include <string>
#include <string_view>

namespace bq {

// Lower-cases A to Z only; every other byte, UTF-8 sequences included, stays as it is.
inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
std::string AsciiLower(std::string_view text);

// `path` without one trailing "/", except that the root "/" becomes "".
std::string WithoutTrailingSeparator(std::string_view path);
// `path` with "/" appended when it does not already end in one.
std::string WithTrailingSeparator(std::string_view path);

}  // namespace bq

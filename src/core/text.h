#pragma once

#include <string>
#include <string_view>

namespace bq {

// Lower-cases A to Z only; every other byte, UTF-8 sequences included, stays as it is.
constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
std::string AsciiLower(std::string_view text);

// `path` without one trailing "/", except that the root "/" becomes "".
std::string WithoutTrailingSeparator(std::string_view path);
// `path` with "/" appended when it does not already end in one.
std::string WithTrailingSeparator(std::string_view path);

// Removes the last "/" of `path` and everything after it: a file's path becomes its
// directory's, a path ending in "/" loses only that "/", and "/name" becomes the root's
// own empty text. A path without "/" is left as it is.
void CropToDir(std::string& path);
// `path` cropped as by CropToDir.
std::string DirectoryOf(std::string_view path);
// What follows the last "/" of `path`: a file's own name; `path` whole without a "/".
std::string LeafOf(std::string_view path);

}  // namespace bq

/*
 * Lower-cases text and cuts or joins paths purely as strings, without asking the file system;
 * DirectoryOf is CropToDir applied to a copy.
 */
#include "core/text.h"

namespace bq {

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = AsciiLower(c);
  return lower;
}

std::string WithoutTrailingSeparator(std::string_view path) {
  if (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  return std::string(path);
}

std::string WithTrailingSeparator(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '/')
    result += '/';
  return result;
}

void CropToDir(std::string& path) {
  const size_t slash = path.rfind('/');
  // Without this check npos would reach erase, which throws std::out_of_range for a position past
  // the end.
  if (slash != std::string::npos)
    path.erase(slash);
}

std::string DirectoryOf(std::string_view path) {
  std::string directory(path);
  CropToDir(directory);
  return directory;
}

std::string LeafOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace bq

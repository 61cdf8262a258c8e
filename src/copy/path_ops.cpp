/*
 * Builds row paths by plain concatenation, adding the slash itself, and tells empty-directory rows
 * by their trailing slash.
 */
#include "copy/path_ops.h"

namespace bq {

std::string JoinPath(std::string_view root, std::string_view relative) {
  std::string path;
  path.reserve(root.size() + 1 + relative.size());
  path.append(root);
  path.push_back('/');
  path.append(relative);
  return path;
}

bool NamesDirectoryRow(std::string_view path) {
  return !path.empty() && path.back() == '/';
}

}  // namespace bq

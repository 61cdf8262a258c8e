/*
 * Recognises and builds trash directory names and finds where the home trash lies. DataHomeOf
 * turns environment values into a path, FindHomeTrash resolves as much of it as exists, and
 * SameRenameReach compares facts such as those it returns.
 */
#include "core/trash_dirs.h"

#include <algorithm>

#include "core/text.h"

namespace bq {

bool IsMountTrashName(std::string_view name) {
  constexpr std::string_view kShared = ".Trash";
  if (name.substr(0, kShared.size()) != kShared)
    return false;
  const std::string_view rest = name.substr(kShared.size());
  if (rest.empty())
    return true;
  const std::string_view uid = rest.substr(1);
  // The empty check refuses ".Trash-", which all_of alone would accept, being true of an empty
  // range.
  return rest[0] == '-' && !uid.empty() &&
         std::all_of(uid.begin(), uid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string MountTrashName(uint32_t uid) {
  return ".Trash-" + std::to_string(uid);
}

bool SameRenameReach(const FileFacts& inner, const FileFacts& outer) {
  if (inner.mount != 0 && outer.mount != 0 && inner.mount != outer.mount)
    return false;
  return inner.device == outer.device;
}

std::string DataHomeOf(const char* xdgDataHome, const char* home) {
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
    return WithoutTrailingSeparator(xdgDataHome);
  if (home != nullptr && home[0] == '/')
    return WithoutTrailingSeparator(home) + "/.local/share";
  return {};
}

HomeTrash FindHomeTrash(FileSystem& fs, const std::string& dataHome) {
  // The data home may not exist yet: its nearest directory that does tells where it
  // will be, and the trash is made below that.
  std::string existing = dataHome;
  // What has been cut off so far, leading "/" included: if only "/home/u" of
  // "/home/u/.local/share" exists, this ends as "/.local/share".
  std::string rest;
  while (!existing.empty()) {
    std::string resolved;
    if (fs.ResolveRoot(existing, &resolved).ok()) {
      // A link to the root resolves to "/" and becomes empty here, so that the join below gives no
      // double "/".
      resolved = WithoutTrailingSeparator(resolved);
      HomeTrash home;
      if (!fs.Examine(resolved.empty() ? std::string("/") : resolved, &home.reach).ok())
        return {};
      home.dir = resolved + rest + "/Trash";
      return home;
    }
    const size_t slash = existing.rfind('/');
    if (slash == std::string::npos)
      break;
    rest = existing.substr(slash) + rest;
    existing.resize(slash);
  }
  return {};
}

}  // namespace bq

#include "keep/kept_entries.h"

#include <string_view>

#include "keep/trash_info.h"

namespace bq {
namespace {

// The value of the key `key` ("\nKey=") of a trash info, as written; empty where it has
// none.
std::string_view InfoValue(std::string_view text, std::string_view key) {
  const size_t at = text.find(key);
  if (at == std::string_view::npos)
    return {};
  const size_t from = at + key.size();
  return text.substr(from, text.find('\n', from) - from);
}

}  // namespace

bool KeptEntries::OriginalIn(const std::string& dir, const std::string& path,
                             std::string* original) {
  const std::string uid = std::to_string(fs_.UserId());
  std::string top;
  if (dir.ends_with("/.Trash-" + uid)) {
    top = dir.substr(0, dir.size() - uid.size() - 8);
  } else if (dir.ends_with("/.Trash/" + uid)) {
    top = dir.substr(0, dir.size() - uid.size() - 8);
  } else if (dir.ends_with("/Trash") && dir.size() > 6) {
    // The home trash names the file by its absolute path.
    *original = path;
    return true;
  } else {
    return false;
  }
  // A top's trash holds only files below that top, named relative to it.
  if (!path.starts_with(top + "/") || path.size() <= top.size() + 1)
    return false;
  *original = path.substr(top.size() + 1);
  return true;
}

bool KeptEntries::TrustedDirectory(const std::string& dir) {
  if (trusted_.count(dir) != 0)
    return true;
  FileFacts facts;
  if (!fs_.Examine(dir, &facts).ok() || facts.kind != EntryKind::kDirectory ||
      facts.owner != fs_.UserId()) {
    return false;
  }
  trusted_.insert(dir);
  return true;
}

bool KeptEntries::Holds(const std::string& path, const TrashSlot& slot, const FileFacts& kept) {
  const size_t cut = slot.file.rfind("/files/");
  if (cut == std::string::npos || cut == 0)
    return false;
  const std::string dir = slot.file.substr(0, cut);
  const std::string name = slot.file.substr(cut + 7);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      slot.info != dir + "/info/" + name + ".trashinfo") {
    return false;
  }
  std::string original;
  if (!OriginalIn(dir, path, &original) || !TrustedDirectory(dir) ||
      !TrustedDirectory(dir + "/files") || !TrustedDirectory(dir + "/info")) {
    return false;
  }
  std::string info;
  if (!fs_.ReadFile(slot.info, &info).ok())
    return false;
  // An entry the user restored and trashed again has an info of its own, written later.
  // The date is compared as written, local time of whatever zone the run had.
  if (!info.starts_with("[Trash Info]\n") ||
      PercentDecode(InfoValue(info, "\nPath=")) != original ||
      (!slot.date.empty() && InfoValue(info, "\nDeletionDate=") != slot.date)) {
    return false;
  }
  FileFacts there;
  return fs_.Examine(slot.file, &there).ok() && match_.Identical(slot.file, there, kept);
}

}  // namespace bq

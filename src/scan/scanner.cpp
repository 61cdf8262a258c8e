#include "scan/scanner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "core/seen_file.h"
#include "core/text.h"
#include "core/trash_dirs.h"
#include "filters/mask_list.h"
#include "scan/date_time.h"

namespace bq {

std::optional<DirStruct> LevelEntry(const DirEntry& found, const MaskList& includeMasks,
                                    const MaskList& excludeMasks) {
  DirStruct entry;
  entry.Name = AsciiLower(found.name);
  if (entry.Name != found.name)
    entry.SetStoredName(found.name);
  if (found.kind == EntryKind::kDirectory) {
    entry.IsDirectory = true;
    entry.Children = std::make_unique<FileTree>();
    return entry;
  }
  if (IsCopyTemporaryName(found.name))
    return std::nullopt;
  // What it is is unknown (it may be a directory, which no mask rejects): it stays, so
  // that its name is never taken for missing.
  if (found.kind == EntryKind::kUnexamined) {
    entry.Unexamined = true;
    return entry;
  }
  // A link is an entry of its own, never entered: it stands beside files.
  if (!CheckFileWithFilters(entry.Name, includeMasks, excludeMasks))
    return std::nullopt;
  entry.Size = found.size;
  entry.DateTime = ToDateTime(found.mtimeSec);
  entry.MtimeStamp = SeenFile::Stamp(found.mtimeSec, found.mtimeNsec);
  return entry;
}

bool IsTrashTop(const DirIdentity& self, const DirIdentity* parent) {
  return parent == nullptr || self.mountRoot || self.device != parent->device;
}

bool IsLeftOutTrash(const std::string& dir, bool top, const DirEntry& found,
                    const std::string& homeTrash) {
  if (top && IsMountTrashName(found.name))
    return true;
  return dir.size() + found.name.size() == homeTrash.size() &&
         homeTrash.compare(0, dir.size(), dir) == 0 &&
         homeTrash.compare(dir.size(), std::string::npos, found.name) == 0;
}

bool IsOwnedCopyTemporary(const DirEntry& found) {
  return (found.kind == EntryKind::kFile || found.kind == EntryKind::kLink) &&
         ParseCopyTemporaryName(found.name).has_value();
}

FsStatus ListWithoutRunningShort(FileSystem& fs, const std::string& dir,
                                 std::vector<DirEntry>* entries, DirIdentity* identity,
                                 size_t examineUpTo, ListingPlace place,
                                 const std::function<void()>& waitForRelease) {
  FsStatus listed = fs.ListDirectory(dir, entries, identity, examineUpTo, place);
  // Descriptors run short for a moment, never for the directory's sake: it is as
  // readable as ever once one is free again.
  for (int attempt = 0; attempt < 200 && (listed.error() == EMFILE || listed.error() == ENFILE);
       ++attempt) {
    if (attempt > 0)
      waitForRelease();
    listed = fs.ListDirectory(dir, entries, identity, examineUpTo, ListingPlace{});
  }
  return listed;
}

Scanner::Scanner(FileSystem& fs, Window& window, RunState& state, const MaskList& includeMasks,
                 const MaskList& excludeMasks, std::string homeTrash)
    : fs_(fs),
      window_(window),
      state_(state),
      includeMasks_(includeMasks),
      excludeMasks_(excludeMasks),
      homeTrash_(std::move(homeTrash)) {}

bool Scanner::ReadDirNew(const std::string& path, FileTree& tree) {
  return ReadLevel(path, tree, nullptr, nullptr);
}

bool Scanner::ReadLevel(const std::string& path, FileTree& tree, DirStruct* owner,
                        const DirHandle* parent) {
  // A listing buffer for each depth, kept from one directory to the next, so that the
  // listings of a large tree do not grow a vector of their own each.
  const size_t depth = ancestors_.size();
  if (listings_.size() <= depth)
    listings_.emplace_back();
  std::vector<DirEntry>& entries = listings_[depth];
  DirIdentity identity;
  // Each level on the way down stays open for the one below, up to a depth that leaves
  // the process descriptors to spare; deeper levels are opened by their whole path.
  std::unique_ptr<DirHandle> opened;
  const bool keep = ancestors_.size() < kLevelsKeptOpen;
  // Nothing of ours holds a descriptor this one could wait for but the levels above.
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
  if (!ListWithoutRunningShort(fs_, path, &entries, &identity, SIZE_MAX,
                               ListingPlace{parent, keep ? &opened : nullptr}, pause)
           .ok()) {
    if (owner != nullptr)
      owner->Unreadable = true;
    state_.UnreadableDirs.push_back(WithoutTrailingSeparator(path));
    return false;
  }
  if (std::find(ancestors_.begin(), ancestors_.end(), identity) != ancestors_.end()) {
    return true;  // a directory on our own path again: entering it never ends
  }
  const bool top = IsTrashTop(identity, ancestors_.empty() ? nullptr : &ancestors_.back());
  ancestors_.push_back(identity);
  tree.Reserve(entries.size());
  bool fullyRead = true;
  for (const DirEntry& found : entries) {
    if (state_.AbortRequested)
      break;
    if (IsLeftOutTrash(path, top, found, homeTrash_))
      continue;
    ++state_.SourceEntryCount;
    if (found.kind == EntryKind::kUnexamined && fullyRead) {
      // Its directory is then read no better than one that could not be listed at all.
      fullyRead = false;
      if (owner != nullptr)
        owner->Unreadable = true;
      state_.UnreadableDirs.push_back(WithoutTrailingSeparator(path));
    }
    if (IsOwnedCopyTemporary(found))
      leftovers_.push_back(path + found.name);
    AddEntry(path, tree, found, opened.get());
    PumpTick();
  }
  ancestors_.pop_back();
  // A large directory's buffer is not kept for the rest of the run.
  if (entries.capacity() > 4096)
    std::vector<DirEntry>().swap(entries);
  return fullyRead;
}

void Scanner::AddEntry(const std::string& path, FileTree& tree, const DirEntry& found,
                       const DirHandle* parent) {
  PumpTick();
  std::optional<DirStruct> entry = LevelEntry(found, includeMasks_, excludeMasks_);
  if (!entry)
    return;
  DirStruct& added = tree.Append(std::move(*entry));
  // The recursion fills only the new entry's own level, so `added` stays where it is.
  if (added.IsDirectory)
    ReadLevel(path + found.name + "/", *added.Children, &added, parent);
}

void Scanner::PumpTick() {
  if (++state_.PumpCounter > 20) {
    state_.PumpCounter = 0;
    window_.ProcessMessages();
  }
}

}  // namespace bq

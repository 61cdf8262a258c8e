#include "scan/parallel_scan.h"

#include <algorithm>
#include <chrono>

#include "core/text.h"
#include "scan/scanner.h"

namespace bq {

// A large directory's listing while its slices are examined; the last slice done builds
// the level.
struct TreeScan::Listing {
  Level level;
  std::vector<DirEntry> entries;
  DirIdentity identity;
  std::shared_ptr<const DirHandle> handle;
  std::atomic<size_t> slicesLeft{0};
};

bool KeptHandles::TryTake() {
  std::lock_guard lock(mutex_);
  if (kept_ >= most_)
    return false;
  ++kept_;
  return true;
}

void KeptHandles::Give() {
  {
    std::lock_guard lock(mutex_);
    --kept_;
    ++gives_;
  }
  given_.notify_all();
}

void KeptHandles::WaitForRelease() {
  std::unique_lock lock(mutex_);
  const uint64_t before = gives_;
  given_.wait_for(lock, std::chrono::milliseconds(10), [&] { return gives_ != before; });
}

void KeptHandles::Share(int64_t spare, int* threads, int* most) {
  // As many as the scans of both trees kept open before there was a bound.
  constexpr int kMostKept = 256;
  *most = kMostKept;
  if (spare < 0)
    return;
  // A quarter and a few more stay for the rest of the program (the window, the log).
  const int64_t budget = spare - spare / 4 - 4;
  *threads = static_cast<int>(std::clamp<int64_t>(budget / 4, 1, std::max(*threads, 1)));
  *most = static_cast<int>(std::clamp<int64_t>(budget - 2 * int64_t{*threads}, 0, kMostKept));
}

TreeScan::TreeScan(FileSystem& fs, WorkPool& pool, const MaskList& includeMasks,
                   const MaskList& excludeMasks, const std::atomic<bool>& abort,
                   std::shared_ptr<KeptHandles> kept, size_t sliceEntries, std::string homeTrash)
    : fs_(fs),
      pool_(pool),
      includeMasks_(includeMasks),
      excludeMasks_(excludeMasks),
      abort_(abort),
      sliceEntries_(std::max<size_t>(sliceEntries, 1)),
      homeTrash_(std::move(homeTrash)),
      kept_(std::move(kept)) {}

TreeScan::~TreeScan() {
  stop_ = true;
  pool_.Cancel();
  while (!tasks_.WaitFor(std::chrono::milliseconds(20))) {
  }
}

void TreeScan::Start(const std::string& path, FileTree& tree) {
  Level root;
  root.path = path;
  root.tree = &tree;
  Post(std::move(root));
}

bool TreeScan::Finish(Window& window, RunState& state) {
  // A pump before the first wait too, so that a key pressed meanwhile is seen in every
  // phase however quickly the pool is done.
  do {
    window.ProcessMessages();
    if (!stop_ && (state.AbortRequested || window.ApplicationClosing())) {
      // The tasks at work end with their current call; the rest are dropped.
      stop_ = true;
      pool_.Cancel();
    }
  } while (!tasks_.WaitFor(std::chrono::milliseconds(20)));
  std::sort(unreadable_.begin(), unreadable_.end());
  for (auto& [place, path] : unreadable_)
    state.UnreadableDirs.push_back(std::move(path));
  unreadable_.clear();
  std::sort(leftoverPlaces_.begin(), leftoverPlaces_.end());
  for (auto& [place, path] : leftoverPlaces_)
    leftovers_.push_back(std::move(path));
  leftoverPlaces_.clear();
  state.SourceEntryCount += entryCount_.exchange(0);
  return rootFullyRead_;
}

void TreeScan::Post(Level level) {
  tasks_.Add();
  // A pool task must be copyable; the level is not copied.
  auto shared = std::make_shared<Level>(std::move(level));
  pool_.Post([this, shared](bool run) {
    {
      // Released before the task counts itself done, after which the scan may be gone.
      Level taken = std::move(*shared);
      if (!run)
        stop_ = true;  // dropped: this tree can no longer come out whole
      else if (!Stopping())
        ScanLevel(taken);
    }
    tasks_.Done();
  });
}

void TreeScan::Unreadable(const Place& place, const std::string& path) {
  std::lock_guard<std::mutex> lock(unreadableMutex_);
  unreadable_.emplace_back(place, path);
}

void TreeScan::ScanLevel(Level& level) {
  std::vector<DirEntry> entries;
  DirIdentity identity;
  std::unique_ptr<DirHandle> opened;
  const bool keep = kept_->TryTake();
  const FsStatus listed =
      ListWithoutRunningShort(fs_, level.path, &entries, &identity, sliceEntries_,
                              ListingPlace{level.parent.get(), keep ? &opened : nullptr}, [&] {
                                // What this task holds of its own goes first, so that waiting tasks
                                // never hold what they wait for.
                                level.parent.reset();
                                kept_->WaitForRelease();
                              });
  level.parent.reset();
  if (keep && opened == nullptr)
    kept_->Give();
  std::shared_ptr<const DirHandle> handle = Keep(std::move(opened));
  if (!listed.ok()) {
    if (level.owner != nullptr)
      level.owner->Unreadable = true;
    else
      rootFullyRead_ = false;
    Unreadable(level.place, WithoutTrailingSeparator(level.path));
    return;
  }
  for (const Ancestor* above = level.ancestors.get(); above != nullptr; above = above->up.get()) {
    if (above->identity == identity)
      return;  // a directory on our own path again: entering it never ends
  }
  const auto firstPending = std::find_if(entries.begin(), entries.end(),
                                         [](const DirEntry& entry) { return entry.pending; });
  if (firstPending == entries.end()) {
    BuildLevel(level, entries, identity, handle);
    return;
  }
  const size_t first = static_cast<size_t>(firstPending - entries.begin());
  auto listing = std::make_shared<Listing>();
  listing->level = std::move(level);
  listing->entries = std::move(entries);
  listing->identity = identity;
  listing->handle = std::move(handle);
  const size_t count = listing->entries.size();
  std::vector<std::pair<size_t, size_t>> slices;
  for (size_t begin = first; begin < count; begin += sliceEntries_)
    slices.emplace_back(begin, std::min(count, begin + sliceEntries_));
  listing->slicesLeft = slices.size();
  tasks_.Add(static_cast<int64_t>(slices.size()));
  for (const auto& [begin, end] : slices) {
    pool_.Post([this, listing, begin = begin, end = end](bool run) {
      if (!run)
        stop_ = true;
      if (!Stopping()) {
        DirEntry* entries = listing->entries.data();
        fs_.ExamineEntries(listing->level.path, listing->identity, listing->handle.get(),
                           entries + begin, entries + end);
      }
      if (listing->slicesLeft.fetch_sub(1) == 1) {
        if (!Stopping())
          BuildLevel(listing->level, listing->entries, listing->identity, listing->handle);
        listing->handle.reset();
      }
      tasks_.Done();
    });
  }
}

std::shared_ptr<const DirHandle> TreeScan::Keep(std::unique_ptr<DirHandle> opened) {
  if (opened == nullptr)
    return nullptr;
  // Counted by TryTake already.
  return std::shared_ptr<const DirHandle>(opened.release(),
                                          [kept = kept_](const DirHandle* handle) {
                                            delete handle;
                                            kept->Give();
                                          });
}

void TreeScan::BuildLevel(Level& level, std::vector<DirEntry>& entries, const DirIdentity& identity,
                          const std::shared_ptr<const DirHandle>& handle) {
  const bool top = IsTrashTop(identity, level.ancestors ? &level.ancestors->identity : nullptr);
  auto ancestors = std::make_shared<const Ancestor>(Ancestor{identity, level.ancestors});
  FileTree& tree = *level.tree;
  tree.Reserve(entries.size());
  bool fullyRead = true;
  int64_t counted = 0;
  std::vector<std::pair<uint32_t, size_t>> directories;  // entry index, slot
  for (uint32_t index = 0; index < entries.size(); ++index) {
    if (Stopping())
      break;
    const DirEntry& found = entries[index];
    if (found.leftOut || IsLeftOutTrash(level.path, top, found, homeTrash_))
      continue;
    ++counted;
    if (found.kind == EntryKind::kUnexamined && fullyRead) {
      // Its directory is then read no better than one that could not be listed at all.
      fullyRead = false;
      if (level.owner != nullptr)
        level.owner->Unreadable = true;
      else
        rootFullyRead_ = false;
      Place place = level.place;
      place.push_back(index);
      Unreadable(place, WithoutTrailingSeparator(level.path));
    }
    if (IsOwnedCopyTemporary(found)) {
      Place place = level.place;
      place.push_back(index);
      std::lock_guard<std::mutex> lock(unreadableMutex_);
      leftoverPlaces_.emplace_back(std::move(place), level.path + found.name);
    }
    std::optional<DirStruct> entry = LevelEntry(found, includeMasks_, excludeMasks_);
    if (!entry)
      continue;
    const bool directory = entry->IsDirectory;
    tree.Append(std::move(*entry));
    if (directory)
      directories.emplace_back(index, tree.Slots() - 1);
  }
  entryCount_ += counted;
  // The level is complete: its entries stay where they are while the levels below fill.
  // Posted last first, so that the pool takes them up in order.
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
    DirStruct& directory = tree.At(it->second);
    Level child;
    child.path = level.path + entries[it->first].name + "/";
    child.tree = directory.Children.get();
    child.owner = &directory;
    child.ancestors = ancestors;
    child.place = level.place;
    child.place.push_back(it->first);
    child.parent = handle;
    Post(std::move(child));
  }
}

}  // namespace bq

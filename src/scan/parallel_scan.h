#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/file_system.h"
#include "core/run_state.h"
#include "core/window.h"
#include "filters/filter_rec.h"
#include "scan/dir_struct.h"
#include "scan/work_pool.h"

namespace bq {

// The directories that the scans of a run's two trees may keep open together, so that
// both stay within the descriptors the process may open; and a wait for one to close.
// Thread-safe.
class KeptHandles {
 public:
  explicit KeptHandles(int most) : most_(most) {}
  // Counts one more kept open; false, counting nothing, when `most` are already.
  bool TryTake();
  // One kept open is closed.
  void Give();
  // Waits until one is given back, or briefly (10 ms) when none is.
  void WaitForRelease();

  // How many a run may keep, and how many threads may list at once, given `threads` and
  // the descriptors to spare (FileSystem::SpareDescriptors, -1 for no known bound):
  // every listing at work holds one or two descriptors of its own besides.
  static void Share(int64_t spare, int* threads, int* most);

 private:
  std::mutex mutex_;
  std::condition_variable given_;
  int kept_ = 0;
  uint64_t gives_ = 0;
  const int most_;
};

// The scan of one tree over a WorkPool: every directory is listed by a task of its own,
// and the entries of a large one are examined in slices, into the FileTree the one-thread
// Scanner makes of it: the same entries in the same order in every level, the same
// masks, unreadable and unexamined marks, loop, link and trash rules. What the run reports
// (RunState::UnreadableDirs, the entry count) is put together at the end in the order a
// one-thread scan meets it. Holds references only; everything must outlive it.
class TreeScan {
 public:
  // Entries a directory's own task examines before it hands the rest out in slices.
  static constexpr size_t kSliceEntries = 256;

  // `kept` is shared with the scan of the other tree, and outlives both with the last
  // handle kept.
  TreeScan(FileSystem& fs, WorkPool& pool, const MaskList& includeMasks,
           const MaskList& excludeMasks, const std::atomic<bool>& abort,
           std::shared_ptr<KeptHandles> kept, size_t sliceEntries = kSliceEntries,
           std::string homeTrash = {});
  TreeScan(const TreeScan&) = delete;
  TreeScan& operator=(const TreeScan&) = delete;
  // Waits for the tasks still at work (an abandoned scan).
  ~TreeScan();

  // Starts scanning `path` (ending in "/") into `tree`, which must stay untouched until
  // Finish returns.
  void Start(const std::string& path, FileTree& tree);
  // Waits for the scan, pumping the window's messages at least every 20 ms; stops the
  // tasks soon after AbortRequested is set or the program closes. Then adds what it met
  // to the unreadable directories and to SourceEntryCount, as ReadDirNew would have, and
  // returns what ReadDirNew would have returned.
  bool Finish(Window& window, RunState& state);
  // The paths of the copies' temporary files met (see IsOwnedCopyTemporary), once
  // Finish has returned.
  std::vector<std::string> TakeLeftoverCopies() { return std::move(leftovers_); }

 private:
  // The directories on the path from the root, innermost first.
  struct Ancestor {
    DirIdentity identity;
    std::shared_ptr<const Ancestor> up;
  };
  // The entry indices from the root to a place in the tree: sorted, they give the order
  // in which a depth-first scan meets the places.
  using Place = std::vector<uint32_t>;
  struct Level {
    std::string path;
    FileTree* tree = nullptr;
    DirStruct* owner = nullptr;  // null for the root
    std::shared_ptr<const Ancestor> ancestors;
    Place place;
    std::shared_ptr<const DirHandle> parent;  // the level above, kept open, or null
  };
  struct Listing;

  void Post(Level level);
  void ScanLevel(Level& level);
  void BuildLevel(Level& level, std::vector<DirEntry>& entries, const DirIdentity& identity,
                  const std::shared_ptr<const DirHandle>& handle);
  // `opened` as a handle the levels below may share, counted while it lives.
  std::shared_ptr<const DirHandle> Keep(std::unique_ptr<DirHandle> opened);
  void Unreadable(const Place& place, const std::string& path);
  bool Stopping() const { return abort_ || stop_; }

  FileSystem& fs_;
  WorkPool& pool_;
  const MaskList& includeMasks_;
  const MaskList& excludeMasks_;
  const std::atomic<bool>& abort_;
  const size_t sliceEntries_;
  const std::string homeTrash_;
  // Directories kept open for the levels below them, counted with the other tree's.
  std::shared_ptr<KeptHandles> kept_;
  std::atomic<bool> stop_{false};
  TaskCount tasks_;
  std::atomic<int64_t> entryCount_{0};
  std::atomic<bool> rootFullyRead_{true};
  std::mutex unreadableMutex_;
  std::vector<std::pair<Place, std::string>> unreadable_;
  std::vector<std::pair<Place, std::string>> leftoverPlaces_;  // under unreadableMutex_
  std::vector<std::string> leftovers_;
};

}  // namespace bq

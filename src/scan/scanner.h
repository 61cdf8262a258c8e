#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/run_state.h"
#include "core/window.h"
#include "filters/filter_rec.h"
#include "scan/dir_struct.h"

namespace bq {

// What one listed entry becomes in its level: nothing (a copy's temporary file, a file
// the masks reject), a file, link or unexamined name, or a directory whose level
// (Children, empty) is still to be read.
std::optional<DirStruct> LevelEntry(const DirEntry& found, const MaskList& includeMasks,
                                    const MaskList& excludeMasks);

// Whether the directory `self`, listed below `parent` (null for a scan's root), is a top
// whose trash a scan leaves out: a pair's root (the other side's root, matched name for
// name with it, may be a mount's top), the root of a mount, or the top of a device within
// a mount (a btrfs subvolume). Keeps to the trash's own rule (SameRenameReach).
bool IsTrashTop(const DirIdentity& self, const DirIdentity* parent);
// Whether the entry `found` of the directory `dir` (ending in "/") is a trash that no
// tree holds, whatever it is: the home trash at `homeTrash` (FindHomeTrash; empty for
// none), or a name of IsMountTrashName in a `top` directory (IsTrashTop).
bool IsLeftOutTrash(const std::string& dir, bool top, const DirEntry& found,
                    const std::string& homeTrash);

// Whether `found` is a file or link under a copy's temporary name that tells its owner:
// one that a later run may remove once its owner is gone (FileSystem::RemoveLeftoverCopy).
bool IsOwnedCopyTemporary(const DirEntry& found);

// A listing of `dir` (see FileSystem::ListDirectory) that a lack of descriptors
// (EMFILE, ENFILE) does not turn into an unreadable directory: it is tried again without
// the parent's handle and without keeping one, then again after each `waitForRelease`
// (which waits for a descriptor of ours to be released, briefly) for up to about two
// seconds; only a listing that still fails then fails.
FsStatus ListWithoutRunningShort(FileSystem& fs, const std::string& dir,
                                 std::vector<DirEntry>* entries, DirIdentity* identity,
                                 size_t examineUpTo, ListingPlace place,
                                 const std::function<void()>& waitForRelease);

// Turns one directory on disk into a FileTree, recursively, keeping every directory and
// the files that pass the masks, except the trash directories (IsLeftOutTrash, of the
// home trash `homeTrash`), which are neither listed nor counted. Runs on the thread of its status
// run; pumps the window's messages every 21st tick so that a scan on the user-interface thread
// stays responsive and sees Escape. Holds references only; everything must outlive it.
class Scanner {
 public:
  Scanner(FileSystem& fs, Window& window, RunState& state, const MaskList& includeMasks,
          const MaskList& excludeMasks, std::string homeTrash = {});

  // Scans `path` (ending in "/") into `tree`. A directory that cannot be enumerated
  // leaves its level empty, marks its entry Unreadable and adds its path to
  // RunState::UnreadableDirs; the rest of the tree is scanned. So does a directory that
  // lists an entry that cannot be examined, whose other entries are kept. Links are
  // entries beside files, never entered. Returns false when `path` itself could not be
  // enumerated or not fully read.
  bool ReadDirNew(const std::string& path, FileTree& tree);
  // The paths of the copies' temporary files met since the last call (see
  // IsOwnedCopyTemporary), in the order met.
  std::vector<std::string> TakeLeftoverCopies() { return std::move(leftovers_); }

 private:
  // Levels of a path kept open at once while the levels below them are read.
  static constexpr size_t kLevelsKeptOpen = 64;

  bool ReadLevel(const std::string& path, FileTree& tree, DirStruct* owner,
                 const DirHandle* parent);
  void AddEntry(const std::string& path, FileTree& tree, const DirEntry& found,
                const DirHandle* parent);
  void PumpTick();

  FileSystem& fs_;
  Window& window_;
  RunState& state_;
  const MaskList& includeMasks_;
  const MaskList& excludeMasks_;
  const std::string homeTrash_;
  // The directories on the path being scanned, so that a directory mounted again below
  // itself (a bind mount) is not entered.
  std::vector<DirIdentity> ancestors_;
  // One listing for each level being read; a deque, so that a deeper one added leaves
  // the others where they are.
  std::deque<std::vector<DirEntry>> listings_;
  std::vector<std::string> leftovers_;
};

}  // namespace bq

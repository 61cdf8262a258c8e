#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "core/file_system.h"
#include "core/fs_status.h"
#include "core/trash_dirs.h"

namespace bq {

// One entry of a trash: the kept file's name under files/ and its info under info/.
struct TrashSlot {
  std::string file;
  std::string info;
  std::string date;  // the info's DeletionDate as written, which tells our info from another
  bool Empty() const { return file.empty(); }
};

// "now" for the trash info's deletion date; tests pass their own.
using TrashClock = std::function<std::time_t()>;

// The freedesktop.org trash of each mount: the home trash (`dataHome` + "/Trash", made
// where missing) for a file that one rename takes there (the same mount and device, see
// SameRenameReach); otherwise the trash of the top directory of the file's mount (the
// highest directory above it within that reach), TOP/.Trash/UID where TOP/.Trash is a
// directory with the sticky bit and not a link, else TOP/.Trash-UID (made 0700). Nothing
// is ever copied: a trash is only used for files a rename takes there.
//
// Borrows `fileSystem`. Safe to call from several threads at once.
class Trash {
 public:
  // `dataHome`: $XDG_DATA_HOME, else $HOME/.local/share (DataHomeOf); links in it are
  // resolved once, on first use.
  Trash(FileSystem& fileSystem, std::string dataHome, TrashClock clock = DefaultClock);

  // Reserves an entry for the file or link `path`, whose own facts are `facts`, in the
  // trash of its mount: writes info/NAME.trashinfo first, where NAME is the file's
  // name or, where that is taken, the name with ".2", ".3"... appended, and stores the
  // two paths in *slot, the file's still free. Returns FsStatus::NoTrash where the file
  // system has no trash that can be used (none may be made there, a read-only top
  // directory), naming the directory and the system's reason; *slot is then empty.
  FsStatus Reserve(const std::string& path, const FileFacts& facts, TrashSlot* slot);
  // Puts `path` into a reserved slot by a second name (LinkAs), so that its name keeps
  // the file until something replaces it; or, by `move`, takes it away from its name
  // (MoveTo). On failure nothing of the reservation is left and *slot is empty; EEXIST
  // where another program took the slot's name meanwhile (reserve again), NoTrash where
  // the trash lies on another file system.
  FsStatus Fill(const std::string& path, bool move, TrashSlot* slot);
  // Removes both parts of an entry (its info last), where they are.
  void Discard(const TrashSlot& slot);
  // Removes only the info of an entry whose file went back to its place.
  void Forget(const TrashSlot& slot);

  static std::time_t DefaultClock() { return std::time(nullptr); }

 private:
  // Where the trash of a mount lives: its directory (holding files/ and info/), and the
  // directory that Path= is relative to ("" for "/"), unless it is the home trash, whose
  // paths are absolute.
  struct Place {
    FsStatus status;
    std::string dir;
    std::string top;
    bool home = false;
  };
  const Place& PlaceFor(const std::string& path, const FileFacts& facts);
  Place FindPlace(const std::string& path, const FileFacts& facts);
  Place HomePlace();
  Place TopPlace(const std::string& top);
  // Makes `dir` with files/ and info/ where missing; a directory that is a link, or is
  // another user's, is refused.
  FsStatus Prepare(const std::string& dir, bool create);

  FileSystem& fs_;
  std::string dataHome_;
  TrashClock clock_;
  std::mutex mutex_;
  bool homeKnown_ = false;
  HomeTrash home_;
  // By mount and device: each pair is what one rename reaches.
  std::map<std::pair<uint64_t, uint64_t>, Place> places_;
};

}  // namespace bq

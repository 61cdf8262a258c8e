#include "keep/trash.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/text.h"
#include "core/trash_dirs.h"
#include "keep/trash_info.h"

namespace bq {
namespace {

// A trash info file's name must fit a name of the system with ".trashinfo" after it.
constexpr size_t kLongestTrashName = 200;

std::string BaseName(const std::string& path) {
  std::string name = LeafOf(path);
  if (name.size() > kLongestTrashName)
    name.resize(kLongestTrashName);
  return name;
}

std::string Spelled(const std::string& dir) {
  return dir.empty() ? std::string("/") : dir;
}

}  // namespace

Trash::Trash(FileSystem& fileSystem, std::string dataHome, TrashClock clock)
    : fs_(fileSystem), dataHome_(std::move(dataHome)), clock_(std::move(clock)) {}

FsStatus Trash::Prepare(const std::string& dir, bool create) {
  const uint32_t uid = fs_.UserId();
  for (const std::string& path : {dir, dir + "/files", dir + "/info"}) {
    FileFacts facts;
    FsStatus status = fs_.Examine(path, &facts);
    if (!status.ok() && status.error() == ENOENT && create) {
      status = fs_.MakeDirectory(path, 0700);
      if (!status.ok() && status.error() != EEXIST)
        return status;
      status = fs_.Examine(path, &facts);
    }
    if (!status.ok())
      return status;
    // Another user's directory, or a link planted in its place, could read what we keep.
    if (facts.kind != EntryKind::kDirectory || facts.owner != uid)
      return FsStatus::FromErrno(EPERM, path);
  }
  return FsStatus::Ok();
}

Trash::Place Trash::HomePlace() {
  const std::string& dir = home_.dir;
  // Missing directories of the data home itself are made private, as the desktop does.
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/')
      continue;
    const std::string part = dir.substr(0, at);
    FileFacts facts;
    if (fs_.Examine(part, &facts).ok())
      continue;
    const FsStatus status = fs_.MakeDirectory(part, 0700);
    if (!status.ok() && status.error() != EEXIST)
      return {FsStatus::NoTrash(status.error(), dir), dir, {}, true};
  }
  const FsStatus status = Prepare(dir, true);
  if (!status.ok())
    return {FsStatus::NoTrash(status.error(), dir), dir, {}, true};
  return {FsStatus::Ok(), dir, {}, true};
}

Trash::Place Trash::TopPlace(const std::string& top) {
  const std::string uid = std::to_string(fs_.UserId());
  FileFacts shared;
  // A shared .Trash is trusted only as the desktop's rules say: a real directory with
  // the sticky bit, so that nobody can take another user's entries.
  if (fs_.Examine(top + "/.Trash", &shared).ok() && shared.kind == EntryKind::kDirectory &&
      (shared.mode & 01000) != 0) {
    const std::string dir = top + "/.Trash/" + uid;
    if (Prepare(dir, true).ok())
      return {FsStatus::Ok(), dir, top};
  }
  const std::string dir = top + "/" + MountTrashName(fs_.UserId());
  const FsStatus status = Prepare(dir, true);
  if (!status.ok())
    return {FsStatus::NoTrash(status.error(), dir), dir, top};
  return {FsStatus::Ok(), dir, top};
}

Trash::Place Trash::FindPlace(const std::string& path, const FileFacts& facts) {
  if (!homeKnown_) {
    homeKnown_ = true;
    home_ = FindHomeTrash(fs_, dataHome_);
  }
  // The home trash serves only what one rename takes there.
  if (!home_.dir.empty() && SameRenameReach(facts, home_.reach))
    return HomePlace();
  // The top directory: the highest directory above the file within the reach of one
  // rename, so that a bind mount's top is its own and not the file system's.
  std::string top = DirectoryOf(path);
  while (!top.empty()) {
    const std::string parent = DirectoryOf(top);
    FileFacts above;
    if (!fs_.Examine(Spelled(parent), &above).ok() || !SameRenameReach(facts, above))
      break;
    top = parent;
  }
  return TopPlace(top);
}

const Trash::Place& Trash::PlaceFor(const std::string& path, const FileFacts& facts) {
  const std::pair<uint64_t, uint64_t> key{facts.mount, facts.device};
  auto found = places_.find(key);
  // A failure is looked at again next time: the operator may have made room meanwhile.
  if (found != places_.end() && found->second.status.ok())
    return found->second;
  return places_[key] = FindPlace(path, facts);
}

FsStatus Trash::Reserve(const std::string& path, const FileFacts& facts, TrashSlot* slot) {
  *slot = {};
  std::string dir;
  std::string original;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const Place& place = PlaceFor(path, facts);
    if (!place.status.ok())
      return place.status;
    dir = place.dir;
    original = place.home ? path : path.substr(std::min(path.size(), place.top.size() + 1));
  }
  const std::string text = TrashInfoText(original, clock_());
  const size_t dateAt = text.rfind("\nDeletionDate=") + 14;
  const std::string date = text.substr(dateAt, text.size() - dateAt - 1);
  const std::string name = BaseName(path);
  for (int n = 1; n < 100000; ++n) {
    const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
    const std::string info = dir + "/info/" + candidate + ".trashinfo";
    const FsStatus status = fs_.CreateExclusive(info, text);
    if (status.error() == EEXIST)
      continue;
    if (!status.ok())
      return FsStatus::NoTrash(status.error(), dir);
    const std::string file = dir + "/files/" + candidate;
    FileFacts taken;
    if (fs_.Examine(file, &taken).ok()) {
      fs_.DeleteFile(info, SeenFile());
      continue;
    }
    *slot = {file, info, date};
    return FsStatus::Ok();
  }
  return FsStatus::NoTrash(EEXIST, dir);
}

FsStatus Trash::Fill(const std::string& path, bool move, TrashSlot* slot) {
  const FsStatus status = move ? fs_.MoveTo(path, slot->file) : fs_.LinkAs(path, slot->file);
  if (status.ok())
    return status;
  Forget(*slot);
  *slot = {};
  // Keeping never copies: a trash that is not on the file's own file system is none.
  return status.error() == EXDEV ? FsStatus::NoTrash(EXDEV, DirectoryOf(path)) : status;
}

void Trash::Discard(const TrashSlot& slot) {
  if (slot.Empty())
    return;
  fs_.DeleteFile(slot.file, SeenFile());
  Forget(slot);
}

void Trash::Forget(const TrashSlot& slot) {
  if (!slot.info.empty())
    fs_.DeleteFile(slot.info, SeenFile());
}

}  // namespace bq

#include "scan/held_rows.h"

#include <limits>
#include <unordered_map>
#include <vector>

#include "core/drive_facts.h"
#include "core/row_copies.h"
#include "core/text.h"

namespace bq {
namespace {

// One side a pair's rows may write to.
struct WrittenSide {
  DriveFacts drive;
  const std::string& root;  // where the rows write
  const std::string& from;  // where what they copy lies
  bool towardSource;
  // The captions of the case twins that take their name there, with the leaf they take.
  std::unordered_map<std::string, std::string> taken;
};

// The spelling in which the directory of `path` holds its leaf's name in another case;
// "" where it holds none, or the leaf's own.
std::string StoredSpelling(FileSystem& fs, const std::string& path) {
  const std::string leaf = LeafOf(path);
  std::vector<DirEntry> entries;
  DirIdentity identity;
  if (!fs.Enumerate(DirectoryOf(path), &entries, &identity).ok())
    return {};
  std::string other;
  for (const DirEntry& entry : entries) {
    if (entry.name == leaf)
      return {};
    if (other.empty() && AsciiLower(entry.name) == AsciiLower(leaf))
      other = entry.name;
  }
  return other;
}

// Whether the case twin `row`, writing `rel` on `side`, finds its name taken by its twin
// there: one listed before it, or one the drive already holds where the scan saw none of
// its own spelling. *other: the leaf that took it. A twin the drive can take claims it.
bool SecondTwin(FileSystem& fs, WrittenSide& side, const StatusRow& row, const std::string& rel,
                std::string* other) {
  if (const auto found = side.taken.find(row.Caption); found != side.taken.end()) {
    *other = found->second;
  } else if (FileFacts there; !row.Target.Exists() && fs.Examine(side.root + rel, &there).ok()) {
    *other = StoredSpelling(fs, side.root + rel);
  } else {
    side.taken.emplace(row.Caption, LeafOf(rel));
    return false;
  }
  return !other->empty() && *other != LeafOf(rel);
}

// Why `side`'s drive cannot hold `row`; 0 where it can. `reason` receives the copy's
// failure then.
int WhyNotHeld(FileSystem& fs, WrittenSide& side, const StatusRow& row, FsStatus* reason) {
  const std::string& rel = side.towardSource ? row.SourceRelative() : row.DestinationRelative();
  const std::string& fromRel = side.towardSource ? row.DestinationRelative() : row.SourceRelative();
  EntryOnDrive entry{rel};
  const bool directory = !rel.empty() && rel.back() == '/';
  const DriveFacts& drive = side.drive;
  if (!directory &&
      (!drive.holdsLinks || drive.largestFile < std::numeric_limits<int64_t>::max())) {
    FileFacts facts;
    if (fs.Examine(side.from + fromRel, &facts).ok()) {
      entry.link = facts.kind == EntryKind::kLink;
      entry.size = facts.size;
    }
  }
  int why = WhyDriveCannotHold(drive, entry);
  std::string other;
  if (why == 0 && row.CaseTwin && !directory && drive.foldsCase &&
      SecondTwin(fs, side, row, rel, &other)) {
    entry.secondTwin = true;
    why = WhyDriveCannotHold(drive, entry);
  }
  if (why == FsStatus::kOtherCase)
    *reason = FsStatus::OtherCase(side.root + rel, std::move(other));
  else if (why != 0)
    *reason = FsStatus::FromErrno(why, side.root + rel);
  return why;
}

}  // namespace

void MarkRowsDrivesCannotHold(FileSystem& fs, RunState& state, size_t firstRow,
                              const std::string& sourceRoot, const std::string& destinationRoot) {
  if (firstRow == 0)
    state.NotHeldReasons.clear();
  const bool fullSync = state.SyncMethod == SyncMethodKind::kFullSync;
  WrittenSide toDestination{
      fs.DriveFactsOf(destinationRoot), destinationRoot, sourceRoot, false, {}};
  WrittenSide toSource{
      fullSync ? fs.DriveFactsOf(sourceRoot) : DriveFacts(), sourceRoot, destinationRoot, true, {}};
  if (!toDestination.drive.Known() && !toSource.drive.Known())
    return;
  StatusRows& rows = state.StatusList;
  for (size_t i = firstRow; i < rows.size(); ++i) {
    StatusRow& row = rows[i];
    // Whatever the copy option: a row it leaves out now may be copied under another.
    if (row.IsHeader() || !IsCopiedUnder(CopyOption::kUpdateAll, row.Status))
      continue;
    WrittenSide& side = ActsOnSourceSide(row.Status) ? toSource : toDestination;
    FsStatus reason;
    if (!side.drive.Known() || WhyNotHeld(fs, side, row, &reason) == 0)
      continue;
    state.NotHeldReasons.push_back(std::move(reason));
    row.NotHeld = static_cast<uint32_t>(state.NotHeldReasons.size());
  }
}

}  // namespace bq

// A name that is a directory on one side and a file or link on the other: one of them
// wins, and the other is deleted before the winner is copied into its place, so that the
// next run finds both sides alike. Listed apart, each would be copied before the other
// was deleted, and fail there on every run.

#include <optional>

#include "scan/comparer.h"

namespace bq {
namespace {

// The latest time of any file below `level`, or nullopt where it holds none.
std::optional<int64_t> LatestBelow(const FileTree& level) {
  std::optional<int64_t> latest;
  for (size_t slot = 0; slot < level.Slots(); ++slot) {
    if (level.Removed(slot))
      continue;
    const DirStruct& e = level.At(slot);
    if (e.Unexamined)
      continue;
    const std::optional<int64_t> here = e.IsDirectory ? LatestBelow(*e.Children) : e.DateTime;
    if (here && (!latest || *here > *latest))
      latest = here;
  }
  return latest;
}

}  // namespace

void Comparer::KindClash(const DirStruct& s, FileTree& dl, size_t match, const Prefix& prefix) {
  const DirStruct& d = dl.At(match);
  kindClash_ = true;
  const Winner winner = ClashWinner(s, d, prefix);
  if (winner == Winner::kConflict) {
    ConflictRows(s, prefix);
    ConflictRows(d, prefix);
  } else {
    const bool sourceWins = winner == Winner::kSource;
    // What a directory that could not be read holds is unknown: nothing of the name is
    // deleted, and the winner's copy then fails for the entry that stays.
    if (!s.Unreadable && !d.Unreadable)
      LoserRows(sourceWins ? d : s, prefix, sourceWins ? Side::kDestination : Side::kSource);
    WinnerRows(sourceWins ? s : d, prefix, sourceWins ? Side::kSource : Side::kDestination);
  }
  kindClash_ = false;
  // Listed here: no later pass over the destination lists it again.
  dl.Remove(match);
}

Comparer::Winner Comparer::ClashWinner(const DirStruct& s, const DirStruct& d,
                                       const Prefix& prefix) {
  if (state_.SyncMethod != SyncMethodKind::kFullSync)
    return Winner::kSource;
  if (remembered_ != nullptr) {
    if (const std::optional<Winner> judged = RememberedWinner(s, d, prefix))
      return *judged;
  }
  const DirStruct& dir = s.IsDirectory ? s : d;
  const DirStruct& file = s.IsDirectory ? d : s;
  // A directory holds more than the file: at equal times it is the one kept.
  const std::optional<int64_t> latest = LatestBelow(*dir.Children);
  const bool directoryWins = latest && *latest >= file.DateTime;
  return directoryWins == s.IsDirectory ? Winner::kSource : Winner::kDestination;
}

void Comparer::LoserRows(const DirStruct& e, const Prefix& prefix, Side side) {
  StatusWord word = StatusWord::kToDelete;
  if (state_.SyncMethod == SyncMethodKind::kFullSync)
    word = side == Side::kSource ? StatusWord::kToDeleteOnSource : StatusWord::kToDeleteOnDest;
  if (e.IsDirectory) {
    LoserLevel(*e.Children, prefix.Child(e, e), word);
    return;
  }
  DeletionRow(e, prefix, word);
}

void Comparer::LoserLevel(const FileTree& level, const Prefix& prefix, StatusWord word) {
  for (size_t slot = 0; slot < level.Slots(); ++slot) {
    if (level.Removed(slot))
      continue;
    const DirStruct& e = level.At(slot);
    ProgressTick();
    if (state_.AbortRequested)
      return;
    // What could not be examined or read stays, and so does the directory holding it.
    if (e.Unexamined || (e.IsDirectory && e.Unreadable))
      continue;
    if (e.IsDirectory) {
      LoserLevel(*e.Children, prefix.Child(e, e), word);
    } else {
      DeletionRow(e, prefix, word);
    }
  }
  // A directory with files goes with the deletion of its last one; one without goes here.
  if (level.Empty())
    AddRow(prefix.caption, word, 0, prefix.source, prefix.destination);
}

void Comparer::WinnerRows(const DirStruct& e, const Prefix& prefix, Side side) {
  if (side == Side::kSource) {
    if (e.IsDirectory)
      DisplaySourceDirs(*e.Children, prefix.Child(e, e), e.Unreadable);
    else
      SourceOnlyFile(e, prefix);
  } else if (e.IsDirectory) {
    DisplayDirs(*e.Children, prefix.Child(e, e), e.Unreadable);
  } else {
    DestinationOnlyFile(e, prefix);
  }
}

void Comparer::ConflictRows(const DirStruct& e, const Prefix& prefix) {
  if (!e.IsDirectory) {
    AddRow(prefix.caption + e.Name, StatusWord::kConflict, 0, prefix.source + e.StoredName(),
           prefix.destination + e.StoredName());
    NoteOutcome(nullptr);
    return;
  }
  const Prefix below = prefix.Child(e, e);
  for (size_t slot = 0; slot < e.Children->Slots(); ++slot) {
    if (!e.Children->Removed(slot) && !e.Children->At(slot).Unexamined)
      ConflictRows(e.Children->At(slot), below);
  }
}

}  // namespace bq

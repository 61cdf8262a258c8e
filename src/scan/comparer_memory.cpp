// The comparison of a full synchronise that remembers its last run: which side changed,
// what was deleted, what is a conflict. The plain comparison is in comparer.cpp.

#include <optional>

#include "memory/memory_rules.h"
#include "scan/comparer.h"

#include "scan/level_index.h"

namespace bq {
namespace {

// DateTime is floored to an even second, so files written at second 1000 and second 1001 both read
// 1000. The third value is therefore worked out from the exact stamp together with that floored
// time.
SideValues ValuesOf(const DirStruct& file) {
  return {file.Size, file.DateTime, SideValues::FractionOf(file.MtimeStamp, file.DateTime)};
}

}  // namespace

// Describes the row last added to pending_, so it must follow its AddRow directly, with no other
// row between them. `origin` is the file whose copy will make both sides alike; null stands for a
// conflict or a deletion, after which there are no common values to record. Without a memory the
// call does nothing, which lets callers shared with the plain comparison make it unconditionally.
void Comparer::NoteOutcome(const DirStruct* origin) {
  if (memory_ == nullptr)
    return;
  const StatusRow& row = pending_.back();
  std::optional<SideValues> alike;
  if (origin != nullptr) {
    // The copy's side may keep a coarser time than the origin's: its exact time is
    // recorded by the next run that lists it.
    alike = SideValues{origin->Size, origin->DateTime, 0};
  }
  memory_->AddRowOutcome(row.SourceRelative(), row.DestinationRelative(), alike);
}

void Comparer::NoteOutcomeOfPair(const DirStruct* origin, const DirStruct& s, const DirStruct& d) {
  NoteOutcome(origin);
  if (memory_ != nullptr)
    memory_->NoteSeen(ValuesOf(s), ValuesOf(d));
}

// The size and exact stamp as scanned travel with the row, so that the deletion can tell whether
// the file changed since. Both paths use this entry's own spelling under each side's prefix. The
// caller picks the word, as a clash outside a full synchronise deletes under another one.
void Comparer::DeletionRow(const DirStruct& e, const Prefix& prefix, StatusWord word) {
  AddRow(prefix.caption + e.Name, word, e.Size, prefix.source + e.StoredName(),
         prefix.destination + e.StoredName(), SeenFile{e.Size, e.MtimeStamp});
  NoteOutcome(nullptr);
}

// Makes no row, only a record for the next run. It uses memory_ without a check, so callers must
// have one.
void Comparer::NoteAlike(const DirStruct& s, const DirStruct& d, const Prefix& prefix) {
  // Most files of a large pair are alike: their paths are put together in two buffers
  // kept from one file to the next.
  sourceRel_.assign(prefix.source);
  s.AppendStoredName(&sourceRel_);
  // Both sides mostly spell a file alike: its path is then put together once.
  const bool spelledAlike = s.UpperCase == d.UpperCase && !s.StoredWhole && !d.StoredWhole &&
                            s.Name == d.Name && prefix.source == prefix.destination;
  // When the spellings agree destinationRel_ is left with the path of some earlier file, which is
  // why the call below passes sourceRel_ twice. A name kept in StoredWhole takes this branch even
  // if both sides spell it alike.
  if (!spelledAlike) {
    destinationRel_.assign(prefix.destination);
    d.AppendStoredName(&destinationRel_);
  }
  memory_->AddAlike(sourceRel_, spelledAlike ? sourceRel_ : destinationRel_, ValuesOf(s),
                    ValuesOf(d));
}

// Returns true once it has made the pair's row, and false to leave the pair to the caller, without
// a row or an outcome noted.
bool Comparer::CompareRemembered(const DirStruct& s, const DirStruct& d, const Prefix& prefix,
                                 bool sameTime) {
  const std::string sourceRel = prefix.source + s.StoredName();
  const std::string destinationRel = prefix.destination + d.StoredName();
  const size_t index = remembered_->FindBySource(sourceRel);
  // A record counts only if it joins these same two paths. Where the source path was remembered
  // with another destination, the pair is judged as one never seen.
  std::optional<RememberedPair> record;
  if (index != PairMemory::kNone && remembered_->DestinationRel(index) == destinationRel)
    record = RememberedPair{remembered_->Source(index), remembered_->Destination(index)};
  const RememberedPair* remembered = record ? &*record : nullptr;
  switch (sameTime ? JudgeSameTime(remembered, ValuesOf(s), ValuesOf(d))
                   : JudgeBothSides(remembered, ValuesOf(s), ValuesOf(d))) {
    case BothSides::kLaterWins:
      return false;
    case BothSides::kSourceTravels:
      // The size is the change on the side written to: a source of 500 bytes over a destination of
      // 300 gives 200, and the opposite direction below gives -200. SeenFile describes the file
      // about to be overwritten, not the one copied.
      AddRow(prefix.caption + s.Name, StatusWord::kNeedUpdatingToDest, s.Size - d.Size, sourceRel,
             destinationRel, SeenFile{d.Size, d.MtimeStamp});
      NoteOutcome(&s);
      return true;
    case BothSides::kDestinationTravels:
      AddRow(prefix.caption + s.Name, StatusWord::kNeedUpdatingToSource, d.Size - s.Size, sourceRel,
             destinationRel, SeenFile{s.Size, s.MtimeStamp});
      NoteOutcome(&d);
      return true;
    case BothSides::kConflict:
      AddRow(prefix.caption + s.Name, StatusWord::kConflict, 0, sourceRel, destinationRel);
      NoteOutcome(nullptr);
      return true;
  }
  return false;
}

// `rel` must be spelled as `side` stores it, since each side is looked up by its own paths.
std::optional<SideValues> Comparer::Remembered(const std::string& rel, Side side) {
  if (side == Side::kSource) {
    const size_t index = remembered_->FindBySource(rel);
    return index == PairMemory::kNone ? std::nullopt : std::optional(remembered_->Source(index));
  }
  const size_t index = remembered_->FindByDestination(rel);
  return index == PairMemory::kNone ? std::nullopt : std::optional(remembered_->Destination(index));
}

// Tells whether a case twin was remembered with a partner other than the path it would have now.
// If source "A.txt" was remembered with destination "a.txt" and is now listed alone, its
// destination path becomes "A.txt", so the pairing changed. A name without twins, or one with no
// record, gives false.
bool Comparer::PairingChanged(const std::string& caption, const std::string& sourceRel,
                              const std::string& destinationRel, Side side) {
  if (twinCaptions_.empty() || twinCaptions_.count(caption) == 0)
    return false;
  if (side == Side::kSource) {
    const size_t index = remembered_->FindBySource(sourceRel);
    return index != PairMemory::kNone && remembered_->DestinationRel(index) != destinationRel;
  }
  const size_t index = remembered_->FindByDestination(destinationRel);
  return index != PairMemory::kNone && remembered_->SourceRel(index) != sourceRel;
}

// Judges a file that has no partner. A changed pairing is a conflict before the remembered values
// are even looked at, because the record then speaks of a different file on the other side.
void Comparer::OneSideFile(const DirStruct& e, const Prefix& prefix, Side side) {
  const bool onSource = side == Side::kSource;
  const std::string sourceRel = prefix.source + e.StoredName();
  const std::string destinationRel = prefix.destination + e.StoredName();
  const std::string caption = prefix.caption + e.Name;
  const OneSide judged =
      PairingChanged(caption, sourceRel, destinationRel, side)
          ? OneSide::kConflict
          : JudgeOneSide(Remembered(onSource ? sourceRel : destinationRel, side), ValuesOf(e));
  switch (judged) {
    case OneSide::kNew:
      AddRow(caption, onSource ? StatusWord::kMissingToDest : StatusWord::kMissingToSource, e.Size,
             sourceRel, destinationRel, SeenFile::Absent());
      NoteOutcome(&e);
      return;
    case OneSide::kDeletedElsewhere:
      DeletionRow(e, prefix,
                  onSource ? StatusWord::kToDeleteOnSource : StatusWord::kToDeleteOnDest);
      return;
    case OneSide::kConflict:
      AddRow(caption, StatusWord::kConflict, 0, sourceRel, destinationRel);
      NoteOutcome(nullptr);
      return;
  }
}

// True when each file below was remembered and is judged deleted on the other side; one new,
// changed, unexamined or unreadable entry makes it false. A level without files is also true but
// leaves *remembered as it was, so callers must tell that case apart. *remembered may be set even
// when the result is false.
bool Comparer::WhollyDeleted(const FileTree& level, const Prefix& prefix, Side side,
                             bool* remembered) {
  for (size_t slot = 0; slot < level.Slots(); ++slot) {
    if (level.Removed(slot))
      continue;
    const DirStruct& e = level.At(slot);
    if (e.Unexamined)
      return false;
    if (e.IsDirectory) {
      if (e.Unreadable || !WhollyDeleted(*e.Children, prefix.Child(e, e), side, remembered))
        return false;
      continue;
    }
    const std::string sourceRel = prefix.source + e.StoredName();
    const std::string destinationRel = prefix.destination + e.StoredName();
    if (PairingChanged(prefix.caption + e.Name, sourceRel, destinationRel, side) ||
        JudgeOneSide(Remembered(side == Side::kSource ? sourceRel : destinationRel, side),
                     ValuesOf(e)) != OneSide::kDeletedElsewhere)
      return false;
    *remembered = true;
  }
  return true;
}

void Comparer::OneSideDir(const FileTree& level, const Prefix& prefix, Side side, bool unreadable) {
  bool remembered = false;
  // The last operand must stay last, as WhollyDeleted sets it. A directory holding only empty
  // directories passes WhollyDeleted with `remembered` still false, and so is made on the other
  // side rather than deleted.
  const bool deleting =
      !unreadable && WhollyDeleted(level, prefix, side, &remembered) && remembered;
  OneSideLevel(level, prefix, side, unreadable, deleting);
}

// With `deleting` set, the verdict holds for the whole subtree and nothing is judged again.
// Otherwise each subdirectory is judged by itself: with one new file in "a/", a wholly deleted
// "a/b/" still goes, while "a/" stays.
void Comparer::OneSideLevel(const FileTree& level, const Prefix& prefix, Side side, bool unreadable,
                            bool deleting) {
  const bool onSource = side == Side::kSource;
  const LevelTwins twins(level);
  for (size_t slot = 0; slot < level.Slots(); ++slot) {
    if (level.Removed(slot))
      continue;
    const DirStruct& e = level.At(slot);
    ProgressTick();
    if (state_.AbortRequested)
      return;
    ++processedEntries_;
    if (e.Unexamined)
      continue;
    // Lives until the end of this iteration, so it also covers the rows made below a directory.
    const TwinScope scope(*this, twins.IsTwin(e.Name), e.IsDirectory);
    if (e.IsDirectory) {
      if (deleting)
        OneSideLevel(*e.Children, prefix.Child(e, e), side, e.Unreadable, true);
      else
        OneSideDir(*e.Children, prefix.Child(e, e), side, e.Unreadable);
    } else if (deleting) {
      DeletionRow(e, prefix,
                  onSource ? StatusWord::kToDeleteOnSource : StatusWord::kToDeleteOnDest);
    } else {
      OneSideFile(e, prefix, side);
    }
  }
  // After its files, the directory itself: removed once empty, as a mirror removes the
  // directories it emptied; a directory that is not being deleted and holds nothing is
  // made on the other side, as without a memory.
  if (prefix.caption.empty() || unreadable)
    return;
  // Coming after the loop, "a/b/" is listed before "a/". The root, whose caption is empty, never
  // gets a row.
  if (deleting) {
    AddRow(prefix.caption, onSource ? StatusWord::kToDeleteOnSource : StatusWord::kToDeleteOnDest,
           0, prefix.source, prefix.destination);
  } else if (level.Empty()) {
    AddRow(prefix.caption, onSource ? StatusWord::kMissingToDest : StatusWord::kMissingToSource, 0,
           prefix.source, prefix.destination);
  }
}

// Settles a clash from the last run, or returns nullopt when it knew nothing of the name, and the
// caller then goes by the times.
std::optional<Comparer::Winner> Comparer::RememberedWinner(const DirStruct& s, const DirStruct& d,
                                                           const Prefix& prefix) {
  const bool sourceIsDirectory = s.IsDirectory;
  const DirStruct& dir = sourceIsDirectory ? s : d;
  const DirStruct& file = sourceIsDirectory ? d : s;
  const Winner directorySide = sourceIsDirectory ? Winner::kSource : Winner::kDestination;
  const Winner fileSide = sourceIsDirectory ? Winner::kDestination : Winner::kSource;
  // The file remembered on both sides: the side now a directory changed, and the file
  // left on the other must be as it was then.
  const size_t index = remembered_->FindBySource(prefix.source + s.StoredName());
  if (index != PairMemory::kNone &&
      remembered_->DestinationRel(index) == prefix.destination + d.StoredName()) {
    // The record is read from the side where the file still is. If the source became a directory,
    // the destination file must match its destination record; an edit there makes it a conflict,
    // as deleting the file would lose that edit.
    const SideValues was =
        sourceIsDirectory ? remembered_->Destination(index) : remembered_->Source(index);
    return ValuesOf(file).AsRecorded(was) ? directorySide : Winner::kConflict;
  }
  // Files remembered below the directory: the side now a file changed, and every file
  // left below the directory must be one remembered, as it was.
  const Prefix below = prefix.Child(dir, dir);
  const Side side = sourceIsDirectory ? Side::kSource : Side::kDestination;
  if (!AnyRemembered(*dir.Children, below, side))
    return std::nullopt;
  // Needed only as an argument: AnyRemembered has already ruled out a directory with no remembered
  // file.
  bool remembered = false;
  return !dir.Unreadable && WhollyDeleted(*dir.Children, below, side, &remembered)
             ? fileSide
             : Winner::kConflict;
}

// Asks only whether a path is on record, not whether its values still match. Unexamined entries
// are passed over here, but WhollyDeleted then refuses them, which ends in a conflict.
bool Comparer::AnyRemembered(const FileTree& level, const Prefix& prefix, Side side) {
  for (size_t slot = 0; slot < level.Slots(); ++slot) {
    if (level.Removed(slot))
      continue;
    const DirStruct& e = level.At(slot);
    if (e.Unexamined)
      continue;
    if (e.IsDirectory ? AnyRemembered(*e.Children, prefix.Child(e, e), side)
                      : Remembered((side == Side::kSource ? prefix.source : prefix.destination) +
                                       e.StoredName(),
                                   side)
                            .has_value())
      return true;
  }
  return false;
}

// Lists what the comparison left unremoved on the destination. Once `sourceKnown` is false it
// stays false for everything below, and no file there is judged as deleted on the source.
void Comparer::DisplayDestinationLeftovers(const FileTree& level, const Prefix& prefix,
                                           bool unreadable, bool sourceKnown) {
  const LevelTwins twins(level);
  for (size_t slot = 0; slot < level.Slots(); ++slot) {
    if (level.Removed(slot))
      continue;
    const DirStruct& e = level.At(slot);
    if (e.Unexamined)
      continue;
    const TwinScope scope(*this, twins.IsTwin(e.Name), e.IsDirectory);
    if (e.IsDirectory) {
      const FileTree& children = *e.Children;
      // The two paths may differ in spelling: for source "Docs" matched to destination "docs",
      // rows below get "Docs/" and "docs/", each naming the directory that exists on its side.
      Prefix child{prefix.caption + e.Name + "/", prefix.source + e.CounterpartName() + "/",
                   prefix.destination + e.StoredName() + "/"};
      if (children.Matched) {
        DisplayDestinationLeftovers(children, child, e.Unreadable,
                                    sourceKnown && !children.CounterpartUnknown);
      } else if (sourceKnown) {
        OneSideDir(children, prefix.Child(e, e), Side::kDestination, e.Unreadable);
      } else {
        DisplayDirs(children, child, e.Unreadable);
      }
    } else if (sourceKnown) {
      OneSideFile(e, prefix, Side::kDestination);
    } else {
      // What the source holds is unknown here, so the file is offered as a copy without asking the
      // memory, which might have called for its deletion.
      AddRow(prefix.caption + e.Name, StatusWord::kMissingToSource, e.Size,
             prefix.source + e.StoredName(), prefix.destination + e.StoredName(),
             SeenFile::Absent());
      NoteOutcome(&e);
    }
  }
  // A matched directory left empty here gets no row: the source holds it.
  (void)unreadable;
}

}  // namespace bq

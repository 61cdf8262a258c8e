#include "scan/comparer.h"

#include <algorithm>

#include "scan/level_index.h"

namespace bq {
namespace {

struct Words {
  StatusWord missing;      // cases A and B
  StatusWord sourceLater;  // case C
  StatusWord destLater;    // case D
  StatusWord destOnly;     // cases F and G
};

SeenFile Seen(const DirStruct& file) {
  return {file.Size, file.MtimeStamp};
}

Words WordsFor(SyncMethodKind syncMethod) {
  if (syncMethod == SyncMethodKind::kFullSync) {
    return {StatusWord::kMissingToDest, StatusWord::kNeedUpdatingToDest,
            StatusWord::kNeedUpdatingToSource, StatusWord::kMissingToSource};
  }
  return {StatusWord::kMissing, StatusWord::kNewer, StatusWord::kOlder, StatusWord::kToDelete};
}

}  // namespace

Comparer::Prefix Comparer::Prefix::Child(const DirStruct& sourceSide,
                                         const DirStruct& destinationSide) const {
  return {caption + sourceSide.Name + "/", source + sourceSide.StoredName() + "/",
          destination + destinationSide.StoredName() + "/"};
}

Comparer::Comparer(Window& window, RunState& state, PendingMemory* memory)
    : window_(window), state_(state), memory_(memory) {}

void Comparer::CompareFilesNew(const FileTree& sourceTree, FileTree& destinationTree,
                               bool sourceTreeUntrusted, bool destinationTreeUntrusted) {
  processedEntries_ = 1;
  tickCounter_ = 0;
  remembered_ = memory_ != nullptr && state_.SyncMethod == SyncMethodKind::kFullSync
                    ? memory_->Trusted()
                    : nullptr;
  if (state_.WholeProject) {
    pending_.push_back(StatusRow::PairHeader(state_.DestinationPath));
  }
  const Prefix top;
  CompareDirs(sourceTree, destinationTree, top, {!sourceTreeUntrusted, !destinationTreeUntrusted});
  if (state_.SyncMethod == SyncMethodKind::kFullSync) {
    pending_.push_back(StatusRow::SourceHeader(state_.SourcePath));
    if (remembered_ != nullptr)
      DisplayDestinationLeftovers(destinationTree, top, false, !sourceTreeUntrusted);
    else
      DisplayDirs(destinationTree, top, false);
  } else if (state_.SyncMethod == SyncMethodKind::kMasterSync && !sourceTreeUntrusted) {
    DisplayDirs(destinationTree, top, false);
  }
  FlushRows();
  window_.SetProgress(0);
}

void Comparer::CompareDirs(const FileTree& sl, FileTree& dl, const Prefix& prefix, Trust trust) {
  LevelIndex destinationIndex(dl);
  // Two names of one level that differ only in case are distinct files here: such a
  // name is matched by its exact spelling, so that one never overwrites the other.
  const LevelTwins sourceTwins(sl);
  for (size_t slot = 0; slot < sl.Slots(); ++slot) {
    const DirStruct& s = sl.At(slot);
    ProgressTick();
    if (state_.AbortRequested)
      return;
    ++processedEntries_;
    const bool twin = sourceTwins.IsTwin(s.Name) || destinationIndex.Count(s.Name) > 1;
    // The memory's pairing of these spellings is checked against the rows made below.
    if (twin && remembered_ != nullptr)
      twinCaptions_.insert(prefix.caption + s.Name);
    const size_t match = twin ? destinationIndex.FirstUnremovedStored(s.Name, s.StoredName())
                              : destinationIndex.FirstUnremoved(s.Name);
    const TwinScope scope(*this, twin, s.IsDirectory);
    CompareEntry(s, dl, match, prefix, trust);
  }
}

void Comparer::CompareEntry(const DirStruct& s, FileTree& dl, size_t match, const Prefix& prefix,
                            Trust trust) {
  // An entry that could not be examined may be anything: nothing of its name is
  // copied, replaced or deleted on either side.
  if (s.Unexamined || (match != LevelIndex::kNone && dl.At(match).Unexamined)) {
    if (match != LevelIndex::kNone)
      dl.Remove(match);
    return;
  }
  if (match != LevelIndex::kNone && dl.At(match).IsDirectory != s.IsDirectory) {
    KindClash(s, dl, match, prefix);
    return;
  }
  if (match == LevelIndex::kNone) {
    // Only a destination level read whole tells that a source entry was deleted there.
    if (remembered_ != nullptr && trust.destination) {
      if (s.IsDirectory)
        OneSideDir(*s.Children, prefix.Child(s, s), Side::kSource, s.Unreadable);
      else
        OneSideFile(s, prefix, Side::kSource);
    } else if (s.IsDirectory) {
      DisplaySourceDirs(*s.Children, prefix.Child(s, s), s.Unreadable);
    } else {
      SourceOnlyFile(s, prefix);
    }
    return;
  }
  DirStruct& d = dl.At(match);
  if (s.IsDirectory) {
    if (s.StoredName() != d.StoredName())
      d.Children->Counterpart = s.StoredName();
    const Trust below{trust.source && !s.Unreadable, trust.destination && !d.Unreadable};
    d.Children->Matched = true;
    d.Children->CounterpartUnknown = !below.source;
    CompareDirs(*s.Children, *d.Children, prefix.Child(s, d), below);
    // What a source directory that could not be read holds is unknown: nothing
    // below its destination copy may be deleted.
    if (d.Children->Empty() || (s.Unreadable && state_.SyncMethod == SyncMethodKind::kMasterSync)) {
      dl.Remove(match);
    }
  } else {
    CompareMatchedFiles(s, d, prefix);
    dl.Remove(match);
  }
}

void Comparer::CompareMatchedFiles(const DirStruct& s, const DirStruct& d, const Prefix& prefix) {
  if (s.DateTime == d.DateTime) {
    // Two sizes or exact times in one two-second step: the memory tells an edit made
    // there from a copy.
    if (remembered_ != nullptr && (s.Size != d.Size || s.MtimeStamp != d.MtimeStamp) &&
        CompareRemembered(s, d, prefix, true))
      return;
    if (memory_ != nullptr)
      NoteAlike(s, d, prefix);
    return;
  }
  if (remembered_ != nullptr && CompareRemembered(s, d, prefix))
    return;
  const Words words = WordsFor(state_.SyncMethod);
  const bool destLater = d.DateTime > s.DateTime;
  StatusWord word = destLater ? words.destLater : words.sourceLater;
  int64_t size = s.Size - d.Size;
  // The side the copy writes to: the source only where a full synchronise brings the
  // destination's later file back.
  const DirStruct* receiving = &d;
  if (destLater && state_.SyncMethod == SyncMethodKind::kFullSync) {
    size = d.Size - s.Size;
    receiving = &s;
  }
  AddRow(prefix.caption + s.Name, word, size, prefix.source + s.StoredName(),
         prefix.destination + d.StoredName(), Seen(*receiving));
  NoteOutcomeOfPair(receiving == &d ? &s : &d, s, d);
}

void Comparer::DisplaySourceDirs(const FileTree& level, const Prefix& prefix, bool unreadable) {
  const StatusWord missing = WordsFor(state_.SyncMethod).missing;
  const LevelTwins twins(level);
  for (size_t slot = 0; slot < level.Slots(); ++slot) {
    const DirStruct& e = level.At(slot);
    ProgressTick();
    if (state_.AbortRequested)
      return;
    ++processedEntries_;
    if (e.Unexamined)
      continue;
    const TwinScope scope(*this, twins.IsTwin(e.Name), e.IsDirectory);
    if (e.IsDirectory)
      DisplaySourceDirs(*e.Children, prefix.Child(e, e), e.Unreadable);
    else
      SourceOnlyFile(e, prefix);
  }
  // A directory that could not be read is not an empty one: creating it empty would
  // pass for a copy of it.
  if (level.Empty() && !prefix.caption.empty() && !unreadable) {
    AddRow(prefix.caption, missing, 0, prefix.source, prefix.destination);
  }
}

void Comparer::DisplayDirs(const FileTree& level, const Prefix& prefix, bool unreadable) {
  const StatusWord destOnly = WordsFor(state_.SyncMethod).destOnly;
  const LevelTwins twins(level);
  for (size_t slot = 0; slot < level.Slots(); ++slot) {
    if (level.Removed(slot))
      continue;
    const DirStruct& e = level.At(slot);
    if (e.Unexamined)
      continue;
    const TwinScope scope(*this, twins.IsTwin(e.Name), e.IsDirectory);
    if (e.IsDirectory) {
      // A destination directory that could not be read is not known to be empty.
      if (e.Unreadable && state_.SyncMethod == SyncMethodKind::kMasterSync)
        continue;
      Prefix child{prefix.caption + e.Name + "/", prefix.source + e.CounterpartName() + "/",
                   prefix.destination + e.StoredName() + "/"};
      DisplayDirs(*e.Children, child, e.Unreadable);
    } else {
      DestinationOnlyFile(e, prefix);
    }
  }
  if (level.Empty() && !prefix.caption.empty() && !unreadable) {
    AddRow(prefix.caption, destOnly, 0, prefix.source, prefix.destination);
  }
}

void Comparer::SourceOnlyFile(const DirStruct& e, const Prefix& prefix) {
  AddRow(prefix.caption + e.Name, WordsFor(state_.SyncMethod).missing, e.Size,
         prefix.source + e.StoredName(), prefix.destination + e.StoredName(), SeenFile::Absent());
  NoteOutcome(&e);
}

void Comparer::DestinationOnlyFile(const DirStruct& e, const Prefix& prefix) {
  // "<- Missing" writes where the source has nothing; "To delete" removes this file.
  AddRow(prefix.caption + e.Name, WordsFor(state_.SyncMethod).destOnly, e.Size,
         prefix.source + e.StoredName(), prefix.destination + e.StoredName(),
         state_.SyncMethod == SyncMethodKind::kFullSync ? SeenFile::Absent() : Seen(e));
  NoteOutcome(&e);
}

void Comparer::ProgressTick() {
  if (++tickCounter_ <= 100)
    return;
  tickCounter_ = 0;
  if (state_.SourceEntryCount > 0) {
    const int64_t position =
        std::min<int64_t>(processedEntries_ * 100 / state_.SourceEntryCount, 100);
    // The bar is painted at once: only a step that moves it is worth the paint.
    if (position != shownPosition_) {
      shownPosition_ = position;
      window_.SetProgress(static_cast<int>(position));
    }
  }
  FlushRows();
  window_.ProcessMessages();
}

void Comparer::AddRow(std::string caption, StatusWord word, int64_t size,
                      const std::string& sourceRel, const std::string& destinationRel,
                      SeenFile target) {
  StatusRow row;
  row.CaseTwin = twinEntry_ || underTwin_;
  row.KindClash = kindClash_;
  row.Status = word;
  row.Size = size;
  row.Target = target;
  if (sourceRel != caption)
    row.SourceRel = sourceRel;
  if (destinationRel != caption)
    row.DestinationRel = destinationRel;
  row.Caption = std::move(caption);
  pending_.push_back(std::move(row));
}

void Comparer::FlushRows() {
  if (pending_.empty())
    return;
  state_.StatusList.insert(state_.StatusList.end(), pending_.begin(), pending_.end());
  window_.AppendStatusRows(std::move(pending_));
  pending_.clear();
}

}  // namespace bq

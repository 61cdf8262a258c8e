#include "keep/keeping_file_system.h"

#include <cerrno>

namespace bq {
namespace {

// Where the file system cannot give a file a second name, it is renamed away instead.
bool NoHardLinks(const FsStatus& status) {
  const int error = status.error();
  // EMLINK concerns the single file, which has reached its limit of names; renaming helps there
  // too, as it adds none.
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

FsStatus Changed(const std::string& path) {
  return FsStatus::FromErrno(FsStatus::kTargetChanged, path);
}

}  // namespace

KeepingFileSystem::KeepingFileSystem(FileSystem* target, Trash* trash)
    : FileSystemWrapper(target), trash_(trash) {}

// Confirms an action with the facts of what now stands at `path`, from the cheapest source that
// has them: `made`, then the prepared copy, then a fresh look. If that look fails as well, the
// record goes out with default facts.
void KeepingFileSystem::Done(uint64_t seq, const std::string& path, const PreparedCopy* prepared,
                             const FileFacts* made) {
  JournalWriter* journal = journal_.load();
  if (journal == nullptr || seq == 0)
    return;
  // A copy that knows what it made spares the name a second look.
  if (made != nullptr && made->kind != EntryKind::kUnexamined) {
    journal->Done(seq, *made);
    return;
  }
  FileFacts facts;
  if (prepared == nullptr || !prepared->MadeFacts(&facts))
    Target().Examine(path, &facts);
  journal->Done(seq, facts);
}

void KeepingFileSystem::Failed(uint64_t seq) {
  if (JournalWriter* journal = journal_.load(); journal != nullptr && seq != 0)
    journal->Failed(seq);
}

FsStatus KeepingFileSystem::Stopped() const {
  // Without keeping nothing is lost for good, and the run goes on as it always did.
  if (trash_ == nullptr)
    return FsStatus::Ok();
  if (!startFailure_.ok())
    return startFailure_;
  JournalWriter* journal = journal_.load();
  return journal != nullptr ? journal->Failure() : FsStatus::Ok();
}

FsStatus KeepingFileSystem::Intend(JournalAction action, const std::string& path,
                                   const std::string& source, const TrashSlot& kept,
                                   const FileFacts& before, uint64_t* seq) {
  JournalWriter* journal = journal_.load();
  *seq = journal != nullptr ? journal->Intend(action, path, source, kept, before) : 0;
  return *seq != 0 || journal == nullptr ? FsStatus::Ok() : Stopped();
}

FsStatus KeepingFileSystem::Keep(JournalAction action, const std::string& path,
                                 const std::string& source, const FileFacts& old, bool move,
                                 TrashSlot* slot, uint64_t* seq) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (FsStatus status = trash_->Reserve(path, old, slot); !status.ok())
      return status;
    if (FsStatus stop = Intend(action, path, source, *slot, old, seq); !stop.ok()) {
      trash_->Discard(*slot);
      *slot = {};
      return stop;
    }
    FsStatus status = trash_->Fill(path, move, slot);
    if (!status.ok() && !move && NoHardLinks(status)) {
      Failed(*seq);
      return FsStatus::FromErrno(status.error(), path);
    }
    if (status.ok()) {
      // The name may have been given to another file since it was examined.
      FileFacts kept;
      if (Target().Examine(slot->file, &kept).ok() && kept.inode == old.inode &&
          kept.device == old.device) {
        return FsStatus::Ok();
      }
      if (move)
        Target().MoveTo(slot->file, path);
      trash_->Discard(*slot);
      *slot = {};
      Failed(*seq);
      return Changed(path);
    }
    Failed(*seq);
    if (status.error() != EEXIST || status.path() == path)
      return status;
  }
  return FsStatus::FromErrno(EEXIST, path);
}

FsStatus KeepingFileSystem::Replace(const std::string& source, const std::string& target,
                                    const SeenFile& expected, const PreparedCopy* prepared,
                                    const FileFacts* made, const Copy& copy) {
  if (FsStatus stop = Stopped(); !stop.ok())
    return stop;
  if (!expected.Exists()) {
    if (journal_.load() == nullptr)
      return copy(expected);
    // Nothing is there before: the record names the source, which an undo of a run that
    // died before confirming compares with (looking the source up costs a call for every
    // file copied).
    uint64_t seq = 0;
    if (FsStatus stop = Intend(JournalAction::kCreate, target, source, {}, {}, &seq); !stop.ok())
      return stop;
    const FsStatus status = copy(expected);
    if (status.ok())
      Done(seq, target, prepared, made);
    else
      Failed(seq);
    return status;
  }
  FileFacts old;
  if (FsStatus status = Target().Examine(target, &old); !status.ok())
    return status.error() == ENOENT ? Changed(target) : status;
  if (expected.Known() && old.Seen() != expected)
    return Changed(target);
  if (trash_ == nullptr || old.kind == EntryKind::kDirectory) {
    uint64_t seq = 0;
    if (FsStatus stop = Intend(JournalAction::kReplace, target, source, {}, old, &seq); !stop.ok())
      return stop;
    const FsStatus status = copy(expected);
    status.ok() ? Done(seq, target, prepared, made) : Failed(seq);
    return status;
  }
  TrashSlot slot;
  uint64_t seq = 0;
  bool moved = false;
  FsStatus kept = Keep(JournalAction::kReplace, target, source, old, false, &slot, &seq);
  if (!kept.ok() && NoHardLinks(kept)) {
    moved = true;
    kept = Keep(JournalAction::kReplace, target, source, old, true, &slot, &seq);
  }
  if (!kept.ok())
    return kept;
  // Renamed away, the name is free and the copy must take it only while it stays so.
  const FsStatus status = copy(moved ? SeenFile::Absent() : expected);
  if (status.ok()) {
    Done(seq, target, prepared, made);
    return status;
  }
  if (!moved) {
    trash_->Discard(slot);
    Failed(seq);
  } else if (Target().MoveTo(slot.file, target).ok()) {
    trash_->Forget(slot);
    Failed(seq);
  }
  // Moved and not back (its name was taken meanwhile): the old file stays in the trash,
  // where its record tells the undo to look.
  return status;
}

FsStatus KeepingFileSystem::CopyFile(const std::string& source, const std::string& target,
                                     const SeenFile& expected) {
  FileFacts made;
  return CopyFileTelling(source, target, expected, &made);
}

FsStatus KeepingFileSystem::CopyFileTelling(const std::string& source, const std::string& target,
                                            const SeenFile& expected, FileFacts* made) {
  // The journal reads what the copy told, never what the caller had in *made before.
  FileFacts told;
  const FsStatus status = Replace(
      source, target, expected, nullptr, &told,
      [&](const SeenFile& seen) { return Target().CopyFileTelling(source, target, seen, &told); });
  if (status.ok() && told.kind != EntryKind::kUnexamined)
    *made = told;
  return status;
}

FsStatus KeepingFileSystem::CopyPrepared(PreparedCopy* prepared, const std::string& source,
                                         const std::string& target, const SeenFile& expected) {
  return Replace(source, target, expected, prepared, nullptr, [&](const SeenFile& seen) {
    return Target().CopyPrepared(prepared, source, target, seen);
  });
}

FsStatus KeepingFileSystem::DeleteFile(const std::string& path, const SeenFile& expected) {
  if (FsStatus stop = Stopped(); !stop.ok())
    return stop;
  JournalWriter* journal = journal_.load();
  FileFacts old;
  if (trash_ == nullptr) {
    uint64_t seq = 0;
    if (journal != nullptr) {
      Target().Examine(path, &old);
      seq = journal->Intend(JournalAction::kDelete, path, {}, {}, old);
    }
    const FsStatus status = Target().DeleteFile(path, expected);
    if (status.ok() && seq != 0)
      journal->Done(seq, {});
    else
      Failed(seq);
    return status;
  }
  if (FsStatus status = Target().Examine(path, &old); !status.ok())
    return status.error() == ENOENT && expected.Known() ? Changed(path) : status;
  if ((expected.Known() && old.Seen() != expected) || old.kind == EntryKind::kDirectory)
    return Changed(path);
  TrashSlot slot;
  uint64_t seq = 0;
  const FsStatus status = Keep(JournalAction::kDelete, path, {}, old, true, &slot, &seq);
  if (status.ok() && journal != nullptr)
    journal->Done(seq, {});
  return status;
}

FsStatus KeepingFileSystem::CreateDir(const std::string& path, const std::string& likeDir) {
  if (FsStatus stop = Stopped(); !stop.ok())
    return stop;
  FileFacts there;
  // One that is there already was not made by this run, whatever becomes of the call.
  if (journal_.load() == nullptr || Target().Examine(path, &there).ok())
    return Target().CreateDir(path, likeDir);
  uint64_t seq = 0;
  if (FsStatus stop = Intend(JournalAction::kMakeDir, path, likeDir, {}, {}, &seq); !stop.ok())
    return stop;
  const FsStatus status = Target().CreateDir(path, likeDir);
  status.ok() ? Done(seq, path) : Failed(seq);
  return status;
}

FsStatus KeepingFileSystem::RemoveDir(const std::string& path) {
  if (FsStatus stop = Stopped(); !stop.ok())
    return stop;
  JournalWriter* journal = journal_.load();
  FileFacts old;
  if (journal == nullptr || !Target().Examine(path, &old).ok())
    return Target().RemoveDir(path);
  uint64_t seq = 0;
  if (FsStatus stop = Intend(JournalAction::kRemoveDir, path, {}, {}, old, &seq); !stop.ok())
    return stop;
  const FsStatus status = Target().RemoveDir(path);
  status.ok() && seq != 0 ? journal->Done(seq, {}) : Failed(seq);
  return status;
}

}  // namespace bq

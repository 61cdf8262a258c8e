/*
 * Picks the run an undo may walk and returns it with the locks that keep others off it. The claim
 * works from the directory inward: the place is checked, its lock taken, and the journals tried
 * from the back of the list until one holds a run to undo, whose own lock is then taken. A lock
 * already taken when a refusal is made stays in the returned claim.
 */
#include "keep/undo_claim.h"

#include <cerrno>

#include "keep/undo.h"

namespace bq {
namespace {

// EPERM is worded as a matter of ownership, and every other error carries the system's reason. It
// serves both the check of a journal's place and a failed lock on it.
std::string NotTrusted(const FsStatus& status, const std::string& path) {
  if (status.error() == EPERM)
    return "The journal " + path + " is not yours, or others may write to it: nothing was undone.";
  return "The journal " + path + " cannot be read: " + status.Reason() + "; nothing was undone.";
}

std::string Damaged(const std::string& path) {
  return "The journal " + path +
         " is damaged: nothing was undone. Move it out of its directory to undo the runs "
         "before it.";
}

// An empty journal, which the undo passes over as no damage: a run starting this very
// moment has made it and not yet written its first record.
bool PassedOver(FileSystem& fileSystem, const std::string& file) {
  // A file that cannot be examined is not passed over, so the caller reports it as damaged.
  FileFacts facts;
  return fileSystem.Examine(file, &facts).ok() && facts.kind == EntryKind::kFile && facts.size == 0;
}

}  // namespace

FsStatus LockJournals(FileSystem& fileSystem, const std::string& journalDir,
                      std::unique_ptr<FileLock>* lock) {
  return fileSystem.LockFile(journalDir, lock);
}

UndoClaim ClaimRunToUndo(FileSystem& fileSystem, const std::string& journalDir) {
  UndoClaim claim;
  FileFacts facts;
  if (!fileSystem.Examine(journalDir, &facts).ok())
    return claim;  // no run was ever journalled here
  if (FsStatus status = TrustJournalPlace(fileSystem, journalDir, EntryKind::kDirectory);
      !status.ok()) {
    claim.refusal = status.error() == EPERM
                        ? "The journal directory " + journalDir +
                              " is not yours, or others may write to it: nothing was undone."
                        : "The journal directory " + journalDir +
                              " cannot be used: " + status.Reason() + "; nothing was undone.";
    return claim;
  }
  // Taken before the listing and kept in the claim, so that no other undo holding this lock can
  // mark a run undone between the choice made here and the walk.
  if (FsStatus status = LockJournals(fileSystem, journalDir, &claim.directoryLock); !status.ok()) {
    claim.refusal = status.error() == EWOULDBLOCK
                        ? "Another undo of these runs is going on, or a copy is removing what old "
                          "runs kept: nothing was undone."
                        : "The journals in " + journalDir +
                              " cannot be locked: " + status.Reason() + "; nothing was undone.";
    return claim;
  }
  const std::vector<std::string> files = ListJournals(fileSystem, journalDir);
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    if (FsStatus status = TrustJournalPlace(fileSystem, *file, EntryKind::kFile); !status.ok()) {
      claim.refusal = NotTrusted(status, *file);
      return claim;
    }
    JournalRun run;
    if (!ReadJournal(fileSystem, *file, &run)) {
      if (PassedOver(fileSystem, *file))
        continue;
      claim.refusal = Damaged(*file);
      return claim;
    }
    if (run.damaged) {
      claim.refusal = Damaged(*file);
      return claim;
    }
    // Passed over before its lock is tried, so a run still going on that has recorded no action
    // yet does not block the undo of an earlier one.
    if (run.undone || !run.DidAnything())
      continue;
    if (FsStatus status = fileSystem.LockFile(*file, &claim.runLock); !status.ok()) {
      claim.refusal = status.error() == EWOULDBLOCK
                          ? "This run is still going on: " + RunName(run) + ". Nothing was undone."
                          : NotTrusted(status, *file);
      return claim;
    }
    // Read again: it may have grown until its run let the lock go.
    if (!ReadJournal(fileSystem, *file, &claim.run) || claim.run.damaged) {
      claim.refusal = Damaged(*file);
      return claim;
    }
    // Set only after the second read, because a refusal above can leave `run` filled in.
    claim.found = true;
    return claim;
  }
  return claim;
}

}  // namespace bq

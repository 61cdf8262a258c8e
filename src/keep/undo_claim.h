#pragma once

#include <memory>
#include <string>

#include "core/file_system.h"
#include "keep/journal.h"

namespace bq {

// The run an undo may walk, and the locks that keep everyone else off it while the
// claim lives: the journal directory's, which one undo (or expiry) at a time holds, and
// the run's own journal's, which its run holds until it ends.
struct UndoClaim {
  std::unique_ptr<FileLock> directoryLock;
  std::unique_ptr<FileLock> runLock;
  JournalRun run;
  bool found = false;
  // Why nothing may be undone now, one line for the user; empty where `found`, or where
  // there is simply no run to undo.
  std::string refusal;
};

// Claims the latest run of `journalDir` not yet undone that did anything, as FindRunToUndo
// finds it, read again under its lock. Refuses, saying why, where another undo holds the
// directory, where that run is still going on ("This run is still going on"), where the
// directory or that journal is not the user's or others may write it, and where that
// journal is damaged or cannot be read: nothing older is undone past it.
UndoClaim ClaimRunToUndo(FileSystem& fileSystem, const std::string& journalDir);

// Takes the journal directory's lock for an undo or an expiry; EWOULDBLOCK while
// another holds it.
FsStatus LockJournals(FileSystem& fileSystem, const std::string& journalDir,
                      std::unique_ptr<FileLock>* lock);

}  // namespace bq

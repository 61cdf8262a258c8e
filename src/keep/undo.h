#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "keep/journal.h"
#include "keep/trash.h"

namespace bq {

// What an undo did, or with `dryRun` would do, line by line in the order it walked.
struct UndoReport {
  int64_t restored = 0;  // kept files put back, directories made again
  int64_t removed = 0;   // the run's files gone to the trash, its directories removed
  int64_t left = 0;      // changed since the run, left as they were: each has a line why
  int64_t trashed = 0;   // the run's copies moved to the trash, made or replacing
  int64_t unknown = 0;   // recorded, never confirmed, and not as the run left them
  int64_t failed = 0;    // not undone for now (the run stays to be undone): each has a line
  std::vector<std::string> lines;
  bool stopped = false;  // Escape: the rest was not walked
};

// The latest run of `journalDir` not yet undone that did anything; false when none.
bool FindRunToUndo(FileSystem& fileSystem, const std::string& journalDir, JournalRun* run);

// "the run of DATE (TITLE)": how reports, boxes and the log name a run.
std::string RunName(const JournalRun& run);
// RunName without its pair: "the run of 2024-05-01 12:00:00".
std::string RunDateName(const JournalRun& run);
// Counts of what a run did: "3 files created, 1 replaced, 2 deleted, 1 directory made...".
std::string RunCounts(const JournalRun& run);

// The closing lines of an undo's report and log record: the counts, then the lines of
// what was left as it was, not known or not undone, then whether Escape stopped it or
// the run stays to be undone.
std::vector<std::string> UndoSummary(const UndoReport& report);
// The counts that open UndoSummary, and the line that may close it (empty where none).
std::vector<std::string> UndoCounts(const UndoReport& report);
std::string UndoEnd(const UndoReport& report);

// Puts a run back, walking its journal from its last action to its first:
// - a file the run made goes to the trash while it has the size and time the run gave it;
// - a file it replaced comes back from the trash while the run's copy is unchanged (which
//   goes to the trash in its place); a changed one stays, and so does the kept one;
// - a file it deleted comes back while its name is free, else it stays in the trash;
// - directories it made are removed when empty, last, the deepest first, but for one made
//   at the name of a file the run deleted, which goes (with those the run made below it)
//   before that file comes back; those it removed are made again, with their modes,
//   before their files come back;
// - an action recorded but not known to be done is looked up on the disk; one not found
//   as the run would have left it is named and stays (`unknown`);
// - a kept file no longer in the trash is reported, and the rest goes on.
// Anything left as it was gets a line saying why; so does whatever failed for another
// reason (`failed`), which leaves the run not undone. A later run that touched the same
// files is undone first (FindRunToUndo takes the latest); what that undo left as it was
// is then "changed since the run" here and stays. Without `dryRun`, a walk that was not
// stopped and where nothing failed marks the run undone, so the next undo takes the run
// before it.
// `shouldStop` is asked before each action; `progress`, where given, is told after each
// entry of the journal how many of them have been walked, of how many, so that a long
// undo can be watched. Both are called on the caller's thread. Borrows everything.
using UndoProgress = std::function<void(size_t walked, size_t total)>;
UndoReport UndoRun(FileSystem& fileSystem, Trash& trash, const JournalRun& run, bool dryRun,
                   const std::function<bool()>& shouldStop, std::time_t now,
                   const UndoProgress& progress = {});

}  // namespace bq

/*
 * Distrusts the memories touched by a journalled run, then delegates the undo to UndoRun.
 */
#include "runs/undo_last_run.h"

#include "keep/run_keeper.h"
#include "memory/memory_store.h"

namespace bq {

UndoReport UndoLastRun(FileSystem& fileSystem, Trash& trash, const JournalRun& run, bool dryRun,
                       const std::function<bool()>& shouldStop, std::time_t now,
                       const UndoProgress& progress) {
  // This comes first because UndoRun may stop partway with files already put back.
  if (!dryRun)
    DistrustMemories(fileSystem, DataDirOfJournal(run.file), run.Paths());
  return UndoRun(fileSystem, trash, run, dryRun, shouldStop, now, progress);
}

}  // namespace bq

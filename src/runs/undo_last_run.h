#pragma once

#include <ctime>
#include <functional>

#include "core/file_system.h"
#include "keep/journal.h"
#include "keep/trash.h"
#include "keep/undo.h"

namespace bq {

// The undo of every front end (the window's "Undo last run...", bramblequist-undo):
// UndoRun of `run`, after the memories of the pairs whose trees hold a path of the run are
// set aside (DistrustMemories), since what the undo puts back would look to the next
// remembered run of such a pair like changes made since, even where the undo stops
// halfway. A dry run sets nothing aside. Same contract, threads and borrowing as UndoRun.
UndoReport UndoLastRun(FileSystem& fileSystem, Trash& trash, const JournalRun& run, bool dryRun,
                       const std::function<bool()>& shouldStop, std::time_t now,
                       const UndoProgress& progress = {});

}  // namespace bq

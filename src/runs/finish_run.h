#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "copy/copy_engine.h"
#include "copy/session_log.h"
#include "core/copy_controls.h"
#include "core/exit_codes.h"
#include "core/file_system.h"
#include "core/files_layout_controls.h"
#include "core/run_state.h"
#include "core/window.h"
#include "keep/run_keeper.h"
#include "memory/pair_memories.h"
#include "planning/space_plan.h"
#include "scan/status_run.h"

namespace bq {

// What a Finish asks beside the copy.
struct FinishOrder {
  // The status lines of what the run holds back (HeldBackLines), written before the
  // copy's record: in an unattended run as a record of `item`, else after a session
  // header of their own. Empty: no such record.
  std::vector<std::string> heldBack = {};
  std::string item = {};
  // Where full synchronise remembers its last run (borrowed; null: it does not). Stores
  // the pairs the status run listed, by the rows the copy carried out.
  PairMemories* memories = nullptr;
};

// How a Finish ended.
struct FinishOutcome {
  int64_t filesCopied = 0;
  int64_t directoriesCreated = 0;
  int64_t rowsFailed = 0;
  // Not everything asked was done: a row failed or passed over, an Escape or Abort, a
  // line held back, a directory that could not be read.
  bool failed = false;
  int exitCode = kExitDone;
};

// The Finish of every front end (the window's button, the end of an unattended project
// run, bramblequist-copy): carries out the status list of `state` with a copy engine of
// its own, then stores the memories, and says how it went.
//
// With a `keeper`, every copy goes through the keeper's Disk() and is journalled by it,
// so the engine's file system is the keeper's by construction; without one (tests of
// the run alone) the engine copies through `fileSystem` and keeps nothing.
//
// Borrows every port; each must outlive it. Runs on the thread that holds the run (the
// user-interface thread, or the project run's worker), one call at a time.
class FinishRun {
 public:
  FinishRun(RunState& state, Window& window, CopyControls& controls, FilesLayoutControls& layout,
            PlanState& plan, SessionLog& log, FileSystem& fileSystem, RunKeeper* keeper);

  // The lines a status run's guards held back of the pair `source` => `destination`:
  // a mirror of an empty source, the deletions of a remembered full synchronise whose
  // other side is empty.
  static std::vector<std::string> GuardLines(const StatusRun& run, const std::string& source,
                                             const std::string& destination);
  // A record of its own in `log` that says `status` and that nothing was done: for a pair
  // whose status run refused it (a mirror of an empty source in a tool, a pair another
  // run holds in an attended run; an unattended project run's record holds the line
  // among its GuardLines instead).
  static void LogNothingDone(SessionLog& log, const std::string& status);
  // What the run holds back: `guardLines`, then the conflict rows of the status list.
  std::vector<std::string> HeldBackLines(std::vector<std::string> guardLines) const;

  // Does nothing, and returns an empty outcome, while Busy is set. Otherwise writes the
  // held-back record, runs the copy (CopyEngine::FinishButtonClick: Busy held, and
  // clear with Reversed afterwards) and stores the memories. A failure is never an
  // exception: it is counted and makes the outcome failed.
  FinishOutcome Finish(const FinishOrder& order);

  // The abort clean-up after a status run or copy stopped with Escape
  // (CopyEngine::WhenOpsAborted).
  void WhenOpsAborted() { engine_.WhenOpsAborted(); }

  // The last copy's figures, as CopyEngine counts them.
  int64_t FilesCopied() const { return engine_.FilesCopied(); }
  int64_t DirectoriesCreated() const { return engine_.DirectoriesCreated(); }
  int64_t RowsFailed() const { return engine_.RowsFailed(); }
  const std::vector<bool>& RowsDone() const { return engine_.RowsDone(); }

 private:
  void WriteHeldBack(const FinishOrder& order);

  RunState& state_;
  SessionLog& log_;
  CopyEngine engine_;
};

}  // namespace bq

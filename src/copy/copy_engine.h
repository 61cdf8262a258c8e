#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "copy/copy_pipeline.h"
#include "copy/row_outcome.h"
#include "copy/row_sides.h"
#include "copy/session_log.h"
#include "core/copy_controls.h"
#include "core/file_system.h"
#include "core/files_layout_controls.h"
#include "core/run_state.h"
#include "core/window.h"
#include "keep/run_keeper.h"
#include "planning/space_plan.h"

namespace bq {

inline constexpr char kOperationAbortedMessage[] = "Operation aborted";

// Carries out the status list of one main window: copies the rows the copy option
// selects in each row's direction, creates the directories they need, deletes the
// "To delete" rows of a master synchronise and of one way (and the deletion rows of a full
// synchronise, on their side) while "Delete files" is ticked, asks the
// operator about failures, shows its progress and writes every action to the session log.
//
// Every file operation uses the rows' stored relative paths between the pair's roots;
// captions are only shown. A file copy goes through FileSystem::CopyFile, which never
// leaves a partial file under the target's name. With more than one worker thread
// (WorkerThreadCount), a pipeline's workers copy the rows ahead (PrepareCopy), make the
// directories they need and name each copy with the last checks of a row's turn
// (CopyPrepared), and delete the files of the deletion rows ahead where nothing is kept in
// the trash; each row's turn then only reports it, so that everything seen and answered
// stays in row order. The directories a deletion empties are removed at the turns, in
// row order, as one thread removes them. The rows of a kind clash (StatusRow::KindClash) are
// all the turns' own: each deletion and the directories it empties are gone before the
// copy after it needs the name. A row a worker could not do is the turn's, and
// no worker starts a row until it has its answer; a stop reports every row already
// done and starts none. A failure is never an
// exception: it is the operator's box, or in an unattended run without BreakOnAutomateErrors a log
// line. An Abort/Retry/Ignore box answered with anything but those three (kOk: the box was closed)
// passes over the row without a log line. The boxes end with the system's reason.
//
// Borrows every port; each must outlive the engine. Runs on the thread that calls
// FinishButtonClick (the user-interface thread, or the project run's worker at the end
// of an unattended run); Busy keeps a second copy or run out meanwhile.
class CopyEngine {
 public:
  // `plan` is the planner's latest plan, whose Finish permission a copy ends.
  CopyEngine(RunState& state, Window& window, CopyControls& controls, FilesLayoutControls& layout,
             PlanState& plan, FileSystem& fileSystem, SessionLog& log);
  // An engine whose every copy is reversible: it copies through `keeper`'s Disk(), and
  // the keeper journals each run (see UseKeeper).
  CopyEngine(RunState& state, Window& window, CopyControls& controls, FilesLayoutControls& layout,
             PlanState& plan, RunKeeper& keeper, SessionLog& log);

  // Does nothing while Busy is set. Otherwise runs DoCopy with Busy held, and after an
  // Escape logs "The operation was aborted." and runs WhenOpsAborted. Busy and Reversed
  // are clear afterwards.
  void FinishButtonClick();

  // The copy proper; called by FinishButtonClick only. The run's journal, where a keeper
  // is used, is begun before the first row and ended on every way out, after the workers
  // have stopped (they write to it too).
  void DoCopy();

  // The abort clean-up after a copy or status run stopped with Escape: the "Operation
  // aborted" box, then an empty status list, memos and Label3, progress 0, Finish
  // disabled, FinishAllowed and Busy clear.
  void WhenOpsAborted();

  // Makes every copy reversible from now on: each run is journalled by `keeper`, whose
  // Disk() must be the file system the engine was given, and what it replaces or deletes
  // is kept while RunState::KeepInTrash holds. Borrowed; null ends it.
  void UseKeeper(RunKeeper* keeper) { keeper_ = keeper; }

  // Lines the report of a copy that reached every row ends with, after its totals: what
  // the run left for somebody to decide. Kept for every copy until set again.
  void SetReportTail(std::vector<std::string> lines) { reportTail_ = std::move(lines); }

  int64_t FilesCopied() const { return filesCopied_; }
  int64_t DirectoriesCreated() const { return directoriesCreated_; }
  // Rows of the last copy that failed: passed over (Ignore, or the box closed without
  // an answer) or ending it (Abort). A scheduler must not be told that such a run
  // succeeded; the closing totals count them as "Files failed : ".
  int64_t RowsFailed() const { return rowsFailed_; }
  // Which rows of the last copy were carried out (copied, made or deleted), by index of
  // the status list; a row failed, passed over or not reached is false.
  const std::vector<bool>& RowsDone() const { return rowsDone_; }

 private:
  enum class RowEnd { kDone, kAbortCopy };
  // How the walk over the rows ended: every row reached, stopped (Escape, the program
  // closing) or ended by the operator's Abort.
  enum class CopyEnd { kComplete, kStopped, kAborted };

  // The copy's start: the log's header, the journal, the counters and the memos.
  void BeginCopy();
  // Every row's turn, pair by pair, in row order.
  CopyEnd CopyRows();
  // Where the old walk began a step: checks for a stop and ticks the progress bar. True
  // when the copy must stop.
  bool StepStops(size_t from);
  // One row's turn: what a worker did for it reported, or the row done now.
  RowEnd RowTurn(size_t row, const PairRoots& roots, size_t pairsOpened);
  // The worker's outcome of `row`, with the directories it made counted; nullptr where
  // the row is the turn's own.
  std::unique_ptr<RowOutcome> TakeOutcome(size_t row);
  // The climb of the row before, where a worker deleted its file, now that this row's
  // outcome tells whether one thread would have found its directory empty.
  RowEnd SettlePendingClimb(const RowOutcome* outcome);
  // Reports what the workers hold and stops them, then the totals, the memos and the
  // window's state, as `end` asks.
  void EndCopy(CopyEnd end);

  void ShowProgress(size_t row);
  RowEnd CopyRow(size_t row, const PairRoots& roots);
  RowEnd DeleteRow(size_t row, const PairRoots& roots);
  // The directories above a deleted row's entry that are now empty, with the boxes of
  // a failure: RemoveEmptyParents below `sides.root`.
  RowEnd RemoveParentsOf(size_t row, const DeletionSides& sides);
  // RemoveParentsOf for the row a worker deleted whose turn left it to the next.
  RowEnd ClimbPending();
  RowEnd Done(size_t row) {
    rowsDone_[row] = true;
    return RowEnd::kDone;
  }
  // Whether a failure is put to the operator: not in an unattended run that was not told
  // to stop on errors, which goes on as with Ignore.
  bool AsksOperator();
  BoxAnswer AskOperator(const std::string& text);
  using FailureText = std::function<std::string(const FsStatus& why)>;
  using FailureLine = std::function<void(const FsStatus& why)>;
  // Asks about a row that failed with `failure` and counts it: the row's end, or nullopt
  // to try it again. `text` gives the box's text for a failure, `logLine` writes the log
  // line of a row passed over. Once the run's journal has failed (the keeper's
  // JournalFailure) the row ends the copy as Abort would, whatever failed, with its log
  // line and, where boxes are shown, an OK box naming the journal: no answer could let the
  // run go on, since nothing may be done without its record.
  std::optional<RowEnd> AfterFailure(const FsStatus& failure, const FailureText& text,
                                     const FailureLine& logLine);
  // Whether the directory a copy writes in is still to be made, as a worker's prepared
  // copy tells it; the last one seen is remembered.
  bool TargetDirectoryMissing(const CopySides& sides);
  // Copies and counts one file; on failure `failure` says why.
  bool CopyOnce(const CopySides& sides, const SeenFile& expected, FsStatus* failure);
  // The turn of a row whose copy a worker named: counted and logged as copied.
  void ReportCopied(size_t row, const std::string& source, const std::string& target);
  // Stops the workers and reports what they named for the rows not yet reached.
  void ReportRest();
  // A row a worker finished, reported after the run stopped before its turn.
  void ReportStopped(size_t row, const RowOutcome& outcome);
  void CloseCopy();

  RunState& state_;
  Window& window_;
  CopyControls& controls_;
  FilesLayoutControls& layout_;
  PlanState& plan_;
  FileSystem& fileSystem_;
  SessionLog& log_;

  int64_t filesCopied_ = 0;
  int64_t directoriesCreated_ = 0;
  int64_t rowsFailed_ = 0;
  std::vector<bool> rowsDone_;
  std::vector<std::string> memo_;
  std::vector<std::string> reportTail_;
  size_t reportedRows_ = 0;  // the rows "File K of M" counts: all but the pair headers
  int tick_ = 0;
  // The directory the copy last found or wrote in: no need to look for it again.
  std::optional<std::string> knownDirectory_;
  std::unique_ptr<CopyPipeline> pipeline_;
  bool heldBack_ = false;      // the pipeline held back while the operator answers
  bool deletesAhead_ = false;  // the pipeline's workers delete rows too
  struct PendingClimb {
    size_t row;
    DeletionSides sides;
  };
  std::optional<PendingClimb> pendingClimb_;
  RunKeeper* keeper_ = nullptr;
};

}  // namespace bq

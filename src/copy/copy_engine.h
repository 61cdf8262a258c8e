#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "copy/copy_pipeline.h"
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

// Where a deletion row deletes: the entry, the same entry's path on the other side
// (whose directories stay) and the root of the side it deletes on.
struct DeletionSides {
  std::string path;
  std::string otherPath;
  std::string root;
};

// Carries out the status list of one main window: copies the rows the copy option
// selects in each row's direction, creates the directories they need, deletes the
// "To delete" rows of a master synchronise (and the deletion rows of a remembered full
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
// row order, as one thread removes them. A row a worker could not do is the turn's, and
// no worker starts a row until it has its answer; a stop reports every row already
// done and starts none. A failure is never an
// exception: it is the operator's box, or in an unattended run without BreakOnAutomateErrors a log
// line. An Abort/Retry/Ignore box answered with anything but those three (kOk: the box was closed)
// passes over the row without a log line. The boxes end with the system's reason.
//
// Borrows every port; each must outlive the engine. Runs on the thread that calls
// FinishButtonClick (the user-interface thread, or the project run's worker at the end
// of an unattended run); Busy keeps a second copy or run out meanwhile.
class RowOutcome;

class CopyEngine {
 public:
  // `plan` is the planner's latest plan, whose Finish permission a copy ends.
  CopyEngine(RunState& state, Window& window, CopyControls& controls, FilesLayoutControls& layout,
             PlanState& plan, FileSystem& fileSystem, SessionLog& log);

  // Does nothing while Busy is set. Otherwise runs DoCopy with Busy held, and after an
  // Escape logs "The operation was aborted." and runs WhenOpsAborted. Busy and Reversed
  // are clear afterwards.
  void FinishButtonClick();

  // The copy proper; called by FinishButtonClick only.
  void DoCopy();

  // The abort clean-up after a copy or status run stopped with Escape: the "Operation
  // aborted" box, then an empty status list, memos and Label3, progress 0, Finish
  // disabled, FinishAllowed and Busy clear.
  void WhenOpsAborted();

  // Creates directory `path` and any missing ones above it, counting each one created
  // in DirectoriesCreated. Each takes the mode of the directory at the same place above
  // `like` (the source directory that `path` mirrors); see FileSystem::CreateDir. Gives
  // up quietly (the copy that needed it then fails); never climbs above the root. `path`
  // comes back shortened: callers pass a copy.
  void CreateTheDirRecursive(std::string& path, std::string like);

  // After a deletion at `path`, removes the directories above it that are now empty,
  // innermost first, never DestinationRoot nor anything outside it; for a path ending in
  // "/" the first directory tried is the one it names. A directory that is gone or still
  // holds entries (those the masks left out, a copy of a run at work) ends the climb
  // quietly; one that cannot be removed for another reason ends it with that failure,
  // its path (ending in "/") in `failedDir`. `sourcePath`, when given, is the same entry's
  // path on the source side: a directory the source holds stays, so that a master
  // synchronise leaves the mirror of an empty source directory.
  FsStatus RemoveEmptyParents(std::string path, std::string sourcePath = {},
                              std::string* failedDir = nullptr);

  // Makes every copy reversible from now on: each run is journalled by `keeper`, whose
  // Disk() must be the file system the engine was given, and what it replaces or deletes
  // is kept while RunState::KeepInTrash holds. Borrowed; null ends it.
  void UseKeeper(RunKeeper* keeper) { keeper_ = keeper; }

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

  void ShowProgress(size_t row, size_t reportedRows);
  RowEnd CopyRow(size_t row);
  RowEnd DeleteRow(size_t row);
  // The directories above a deleted row's entry that are now empty, with the boxes of
  // a failure: RemoveEmptyParents below `sides.root`.
  RowEnd RemoveParentsOf(size_t row, const DeletionSides& sides);
  // RemoveParentsOf for the row a worker deleted whose turn left it to the next.
  RowEnd ClimbPending();
  RowEnd Done(size_t row) {
    rowsDone_[row] = true;
    return RowEnd::kDone;
  }
  // RemoveEmptyParents below `root`, the root of the side the deletion was made on.
  FsStatus RemoveEmptyParents(std::string path, std::string otherSidePath, const std::string& root,
                              std::string* failedDir);
  // The operator's answer to a failure: the box, or Ignore in an unattended run that
  // was not told to stop on errors.
  BoxAnswer AskOperator(const std::string& text);
  // Asks about a failed row and counts it: the row's end, or nullopt to try it again.
  // `logIgnored` writes the log line of a row passed over.
  std::optional<RowEnd> AfterFailure(const std::string& text,
                                     const std::function<void()>& logIgnored);
  // The pipeline that prepares the copies of the rows ahead, or nullptr where the copy
  // runs on its own thread alone (one worker thread, or too few files).
  std::unique_ptr<CopyPipeline> StartPipeline();
  // Copies and counts one file; on failure `failure` says why.
  bool CopyOnce(const std::string& source, const std::string& target, const SeenFile& expected,
                FsStatus* failure);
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

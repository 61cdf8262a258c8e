#include "copy/copy_engine.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

#include "copy/copy_failures.h"
#include "copy/empty_parents.h"
#include "copy/path_ops.h"
#include "copy/pipeline_start.h"
#include "copy/worker_rows.h"
#include "core/pair_cursor.h"
#include "core/should_stop.h"
#include "core/text.h"
#include "planning/copy_decision.h"
#include "planning/space_plan.h"

namespace bq {
CopyEngine::CopyEngine(RunState& state, Window& window, CopyControls& controls,
                       FilesLayoutControls& layout, PlanState& plan, FileSystem& fileSystem,
                       SessionLog& log)
    : state_(state),
      window_(window),
      controls_(controls),
      layout_(layout),
      plan_(plan),
      fileSystem_(fileSystem),
      log_(log) {}

CopyEngine::CopyEngine(RunState& state, Window& window, CopyControls& controls,
                       FilesLayoutControls& layout, PlanState& plan, RunKeeper& keeper,
                       SessionLog& log)
    : CopyEngine(state, window, controls, layout, plan, keeper.Disk(), log) {
  keeper_ = &keeper;
}

void CopyEngine::FinishButtonClick() {
  // One test-and-set, so that a Finish racing a run started on another thread cannot
  // slip in between the test and the set.
  if (state_.Busy.exchange(true))
    return;
  state_.AbortRequested = false;
  state_.ProjectRun = false;
  state_.Copying = true;
  DoCopy();
  state_.Copying = false;
  if (state_.AbortRequested) {
    log_.WriteAborted();
    WhenOpsAborted();
  }
  state_.Busy = false;
  state_.Reversed = false;
}

void CopyEngine::DoCopy() {
  BeginCopy();
  {
    // A step per row is more than any window can show: it may show the latest few times
    // a second.
    const ProgressSteps progressSteps(window_);
    WorkersAhead workers =
        StartWorkers(state_, layout_, fileSystem_, keeper_ != nullptr && state_.KeepInTrash);
    pipeline_ = std::move(workers.pipeline);
    deletesAhead_ = workers.deletes;
    EndCopy(CopyRows());
  }
  // The workers journal what they do too: the journal ends only now that EndCopy has
  // stopped them, whichever way the copy ended.
  if (keeper_ != nullptr)
    keeper_->EndRun();
}

void CopyEngine::BeginCopy() {
  log_.WriteSessionHeader(state_.Automated ? controls_.SelectedTreeItemText() : std::string());
  if (keeper_ != nullptr) {
    keeper_->BeginRun(state_.KeepInTrash, state_.KeepDays,
                      state_.WholeProject ? controls_.SelectedTreeItemText()
                                          : state_.SourceRoot + " => " + state_.DestinationRoot);
    for (const std::string& note : keeper_->ExpiryNotes())
      log_.WriteToLog(note);
  }
  directoriesCreated_ = 0;
  filesCopied_ = 0;
  rowsFailed_ = 0;
  pendingClimb_.reset();
  knownDirectory_.reset();
  tick_ = 0;
  window_.SetCursor(CursorKind::kBusyInBackground);
  // Rows are never added or removed while Busy is held, so the counts stay valid.
  const size_t rowCount = state_.StatusList.size();
  const size_t pairs = state_.WholeProject ? state_.PairsList.size() / 2 : 0;
  reportedRows_ = rowCount > pairs ? rowCount - pairs : 0;
  rowsDone_.assign(rowCount, false);

  window_.SetMemo1({});
  memo_ = {"Files are being copied...", "", "", "", "Press ESCAPE to abort."};
  window_.SetMemo1(memo_);
  window_.SetMemo3(memo_);
  window_.SetTrayTip("Bramblequist is copying files");
  state_.TrayAnimating = true;
}

CopyEngine::CopyEnd CopyEngine::CopyRows() {
  const StatusRows& rows = state_.StatusList;
  // The first row not yet done, where each step of the walk begins.
  size_t from = 0;
  CopyEnd end = CopyEnd::kComplete;
  ForEachPair(state_, [&](const PairRows& pair, const PairRoots& roots) {
    // "File K of M" counts the rows without the pair headers opened so far.
    const size_t pairsOpened = state_.WholeProject && !pair.loose ? pair.index + 1 : 0;
    for (size_t i = pair.first; i < pair.end; ++i) {
      if (StepStops(from)) {
        end = CopyEnd::kStopped;
        return false;
      }
      if (RowTurn(i, roots, pairsOpened) == RowEnd::kAbortCopy) {
        end = CopyEnd::kAborted;
        return false;
      }
      from = i + 1;
      window_.ProcessMessages();
    }
    return true;
  });
  // Pair headers after the last row: the walk's last step, which finds nothing to do.
  if (end == CopyEnd::kComplete && from < rows.size() && StepStops(from))
    end = CopyEnd::kStopped;
  return end;
}

bool CopyEngine::StepStops(size_t from) {
  if (ShouldStop(window_, state_))
    return true;
  const size_t rowCount = state_.StatusList.size();
  if (tick_ == 5) {
    window_.SetProgress(rowCount > 1 ? static_cast<int>(from * 100 / (rowCount - 1)) : 0);
    tick_ = 0;
  } else {
    ++tick_;
  }
  return false;
}

CopyEngine::RowEnd CopyEngine::RowTurn(size_t i, const PairRoots& roots, size_t pairsOpened) {
  const StatusRow& row = state_.StatusList[i];
  // The plan checks the space of the first pairs only; a copy option changed while the
  // copy runs must not reach the rows of the pairs past them.
  const bool spaceUnchecked = state_.WholeProject && pairsOpened > kSpaceTableSize;
  // Unticked meanwhile: the workers delete no more rows ahead.
  if (deletesAhead_ && !layout_.DeleteFilesChecked()) {
    pipeline_->Stop();
    deletesAhead_ = false;
  }
  const std::unique_ptr<RowOutcome> outcome = TakeOutcome(i);
  if (SettlePendingClimb(outcome.get()) == RowEnd::kAbortCopy) {
    if (outcome != nullptr)
      ReportStopped(i, *outcome);
    return RowEnd::kAbortCopy;
  }
  ShowProgress(i + 1 - pairsOpened);
  // What a worker did for the row, a copy it named or a file it deleted, is reported
  // whatever the copy option or the tick says now, since the trees have it so.
  RowEnd end = RowEnd::kDone;
  if (outcome != nullptr && outcome->deleted) {
    // The file is gone whatever the tick says now; the directories it emptied go at the
    // next row's turn, which knows whether one thread would have found them empty.
    log_.WriteDeleted(outcome->deleted->path);
    pendingClimb_ = PendingClimb{i, *outcome->deleted};
  } else if (outcome != nullptr && outcome->named) {
    ReportCopied(i, outcome->source, outcome->target);
    // The operator changed the copy option meanwhile: the workers, which copy by the
    // option the copy began with, start no more rows.
    if (!CopyFileUsingCurrentSettings(state_, layout_, i))
      pipeline_->Stop();
  } else if (row.IsHeader() || spaceUnchecked) {
    // Header rows only name the directories of what follows.
  } else if (CopyFileUsingCurrentSettings(state_, layout_, i)) {
    end = CopyRow(i, roots);
  } else if (IsDeletionRow(state_.SyncMethod, row.Status) && layout_.DeleteFilesChecked()) {
    end = DeleteRow(i, roots);
  }
  if (end == RowEnd::kAbortCopy)
    return end;
  if (pipeline_ != nullptr && ((outcome != nullptr && !outcome->Finished()) || heldBack_)) {
    heldBack_ = false;
    pipeline_->Resume();
  }
  return RowEnd::kDone;
}

std::unique_ptr<RowOutcome> CopyEngine::TakeOutcome(size_t row) {
  if (pipeline_ == nullptr)
    return nullptr;
  std::unique_ptr<RowOutcome> outcome = pipeline_->Take(row, &directoriesCreated_);
  if (outcome != nullptr)
    directoriesCreated_ += outcome->directoriesMade;
  return outcome;
}

CopyEngine::RowEnd CopyEngine::SettlePendingClimb(const RowOutcome* outcome) {
  // The climb is spared where this row's file, deleted after it, lay in the same
  // directory: one thread would have found that directory not yet empty.
  if (pendingClimb_ && outcome != nullptr && outcome->deleted &&
      DirectoryOf(outcome->deleted->path) == DirectoryOf(pendingClimb_->sides.path)) {
    rowsDone_[pendingClimb_->row] = true;
    pendingClimb_.reset();
    return RowEnd::kDone;
  }
  return ClimbPending();
}

void CopyEngine::EndCopy(CopyEnd end) {
  if (end == CopyEnd::kStopped) {
    // One thread would have finished the row before, box and all, before it stopped.
    ClimbPending();
    ReportRest();
    return;
  }
  if (end == CopyEnd::kComplete && ClimbPending() == RowEnd::kAbortCopy)
    end = CopyEnd::kAborted;
  ReportRest();
  if (end == CopyEnd::kComplete) {
    window_.SetFinishButtonEnabled(false);
    plan_.FinishAllowed = false;
    window_.SetProgress(0);
    if (ShouldStop(window_, state_))
      return;
    memo_ = {"Operation complete.", "", "Total files copied : " + std::to_string(filesCopied_),
             "Directories created : " + std::to_string(directoriesCreated_)};
    if (rowsFailed_ > 0)
      memo_.push_back(FilesFailedLine(rowsFailed_));
    memo_.insert(memo_.end(), reportTail_.begin(), reportTail_.end());
    window_.SetMemo1(memo_);
    window_.SetMemo3(memo_);
  }
  CloseCopy();
}

void CopyEngine::ShowProgress(size_t row) {
  const std::string k = std::to_string(row);
  const std::string m = std::to_string(reportedRows_);
  memo_[2] = "File " + k + " of " + m + " is being copied.";
  window_.SetMemo1(memo_);
  window_.SetTrayTip("Bramblequist is copying file " + k + " of " + m);
  window_.SetMemo3(memo_);
}

void CopyEngine::ReportCopied(size_t row, const std::string& source, const std::string& target) {
  ++filesCopied_;
  log_.WriteCopied(source, target);
  rowsDone_[row] = true;
}

void CopyEngine::ReportRest() {
  if (pipeline_ == nullptr)
    return;
  // Named or deleted before the stop: the log says what the trees gained and lost, in
  // row order.
  for (auto& [row, outcome] : pipeline_->TakeRest()) {
    directoriesCreated_ += outcome.directoriesMade;
    ReportStopped(row, outcome);
  }
  // Made ahead for rows that were never reached: one thread would not have made them. One
  // that cannot go (it holds something by now) is the run's and counts.
  for (const std::string& dir : pipeline_->TakeUnclaimedDirectories()) {
    if (!fileSystem_.RemoveDir(dir).ok())
      ++directoriesCreated_;
  }
  pipeline_.reset();
  deletesAhead_ = false;
}

void CopyEngine::ReportStopped(size_t row, const RowOutcome& outcome) {
  if (outcome.named)
    ReportCopied(row, outcome.source, outcome.target);
  if (const std::optional<DeletionSides>& sides = outcome.deleted) {
    log_.WriteDeleted(sides->path);
    rowsDone_[row] = true;
    // The run has stopped and asks nothing more: a directory that stays, stays.
    RemoveEmptyParents(fileSystem_, sides->path, sides->otherPath, sides->root, nullptr);
  }
}

CopyEngine::RowEnd CopyEngine::ClimbPending() {
  if (!pendingClimb_)
    return RowEnd::kDone;
  const PendingClimb pending = std::move(*pendingClimb_);
  pendingClimb_.reset();
  return RemoveParentsOf(pending.row, pending.sides);
}

void CopyEngine::CloseCopy() {
  window_.SetCursor(CursorKind::kNormal);
  window_.SetProgress(0);
  log_.WriteTotals(filesCopied_, directoriesCreated_, rowsFailed_);
  window_.SetTrayTip(kIdleTrayTip);
  state_.TrayAnimating = false;
}

bool CopyEngine::TargetDirectoryMissing(const CopySides& sides) {
  std::string dir = DirectoryOf(sides.target);
  if (knownDirectory_ == dir)
    return false;
  DirIdentity there;
  if (!fileSystem_.Identify(dir, &there).ok())
    return true;
  knownDirectory_ = std::move(dir);
  return false;
}

bool CopyEngine::CopyOnce(const CopySides& sides, const SeenFile& expected, FsStatus* failure) {
  *failure = fileSystem_.CopyFile(sides.source, sides.target, expected);
  if (!failure->ok())
    return false;
  ++filesCopied_;
  log_.WriteCopied(sides.source, sides.target);
  return true;
}

CopyEngine::RowEnd CopyEngine::CopyRow(size_t index, const PairRoots& roots) {
  for (;;) {
    // Formed anew on every Retry, so that whatever the operator changed meanwhile is seen.
    const StatusRow& row = state_.StatusList[index];
    const CopySides sides = SidesOf(state_.SyncMethod, row, roots);
    FsStatus failure;
    if (NamesDirectoryRow(sides.target)) {
      const std::string dir = DirectoryOf(sides.target);
      std::string climb = dir;
      directoriesCreated_ += MakeDirectories(fileSystem_, climb, DirectoryOf(sides.source));
      // A file or a link of that name would otherwise pass for the directory the row
      // asked for.
      DirIdentity made;
      if (fileSystem_.Identify(dir, &made).ok())
        return Done(index);
    } else {
      // In the order a worker takes: the directories first where they are missing (a copy
      // that would fail costs the journal two records), and again after a failed copy, whose
      // usual cause is a directory gone meanwhile.
      const bool missing = TargetDirectoryMissing(sides);
      if (missing)
        directoriesCreated_ += MakeRowDirectories(fileSystem_, sides);
      if (CopyOnce(sides, row.Target, &failure))
        return Done(index);
      knownDirectory_.reset();
      if (!missing)
        directoriesCreated_ += MakeRowDirectories(fileSystem_, sides);
      if (CopyOnce(sides, row.Target, &failure))
        return Done(index);
      // The old directory of a kind clash that stays holds what the run did not delete.
      if (DirIdentity there; row.KindClash && fileSystem_.Identify(sides.target, &there).ok())
        failure = FsStatus::DirectoryStays(sides.target);
      // The copies the workers have in hand take room and descriptors that one thread
      // would have had free: without workers from here on, the row meets what it would
      // have met alone. What they named stays theirs to report.
      if (pipeline_ != nullptr && !pipeline_->Stopped() && RunsShort(failure)) {
        pipeline_->Stop();
        continue;
      }
    }
    const std::optional<RowEnd> end = AfterFailure(
        failure,
        [&](const FsStatus& why) { return CopyFailedText(sides.source, sides.target, why); },
        [&](const FsStatus& why) {
          log_.WriteFailedCopy(sides.source, sides.target, LoggedReason(why));
        });
    if (end)
      return *end;
  }
}

CopyEngine::RowEnd CopyEngine::DeleteRow(size_t index, const PairRoots& roots) {
  for (;;) {
    const StatusRow& row = state_.StatusList[index];
    const DeletionSides sides = DeletionOf(row, roots);
    if (NamesDirectoryRow(sides.path))
      return RemoveParentsOf(index, sides);
    FsStatus failure = fileSystem_.DeleteFile(sides.path, row.Target);
    if (failure.ok()) {
      log_.WriteDeleted(sides.path);
      // A Retry from here on only tries the directories above again.
      return RemoveParentsOf(index, sides);
    }
    // What the workers hold may have taken the descriptors or the room (a trash's info
    // file) that one thread would have had: without them from here on.
    if (pipeline_ != nullptr && !pipeline_->Stopped() && RunsShort(failure)) {
      pipeline_->Stop();
      continue;
    }
    const std::optional<RowEnd> end = AfterFailure(
        failure, [&](const FsStatus& why) { return DeleteFailedText(sides.path, why); },
        [&](const FsStatus& why) { log_.WriteFailedDelete(sides.path, LoggedReason(why)); });
    if (end)
      return *end;
  }
}

CopyEngine::RowEnd CopyEngine::RemoveParentsOf(size_t index, const DeletionSides& sides) {
  for (;;) {
    // A directory the mirror removes that stays is no success: the next run would list
    // it again.
    std::string failedDir;
    const FsStatus failure =
        RemoveEmptyParents(fileSystem_, sides.path, sides.otherPath, sides.root, &failedDir);
    knownDirectory_.reset();
    if (failure.ok())
      return Done(index);
    const std::string& failed = failedDir.empty() ? sides.path : failedDir;
    const std::optional<RowEnd> end = AfterFailure(
        failure, [&](const FsStatus& why) { return DeleteFailedText(failed, why); },
        [&](const FsStatus& why) { log_.WriteFailedDelete(failed, LoggedReason(why)); });
    if (end)
      return *end;
  }
}

std::optional<CopyEngine::RowEnd> CopyEngine::AfterFailure(const FsStatus& failure,
                                                           const FailureText& text,
                                                           const FailureLine& logLine) {
  // No worker starts a row while the operator decides: an Abort leaves the rows after
  // this one as they are, but for those already in hand.
  if (pipeline_ != nullptr) {
    pipeline_->HoldBack();
    heldBack_ = true;
  }
  window_.SetCursor(CursorKind::kNormal);
  if (const FsStatus stop = keeper_ != nullptr ? keeper_->JournalFailure() : FsStatus::Ok();
      !stop.ok()) {
    ++rowsFailed_;
    logLine(stop);
    if (AsksOperator())
      window_.ShowMessage(text(stop));
    return RowEnd::kAbortCopy;
  }
  switch (AskOperator(text(failure))) {
    case BoxAnswer::kRetry:
      return std::nullopt;
    case BoxAnswer::kAbort:
      ++rowsFailed_;
      return RowEnd::kAbortCopy;
    case BoxAnswer::kIgnore:
      ++rowsFailed_;
      logLine(failure);
      window_.SetCursor(CursorKind::kNormal);
      return RowEnd::kDone;
    default:  // closed without a button
      ++rowsFailed_;
      return RowEnd::kDone;
  }
}

bool CopyEngine::AsksOperator() {
  // An unattended run waits for nobody unless the operator asked it to stop on errors.
  return !state_.Automated || controls_.BreakOnAutomateErrorsChecked();
}

BoxAnswer CopyEngine::AskOperator(const std::string& text) {
  return AsksOperator() ? window_.AskAbortRetryIgnore(text) : BoxAnswer::kIgnore;
}

void CopyEngine::WhenOpsAborted() {
  window_.SetCursor(CursorKind::kNormal);
  // Behind the box, the status memos would otherwise still tell of the file or phase the
  // run was in when Escape stopped it.
  const std::vector<std::string> aborted = {kAbortedLogLine};
  window_.SetMemo1(aborted);
  window_.SetMemo3(aborted);
  window_.ShowMessage(kOperationAbortedMessage);
  plan_.FinishAllowed = false;
  window_.SetProgress(0);
  state_.StatusList.clear();
  window_.ClearStatusList();
  window_.SetMemo1({});
  window_.SetMemo3({});
  window_.SetLabel3("");
  window_.SetFinishButtonEnabled(false);
  // An idle window must not go on announcing the copy or scan it stopped.
  window_.SetTrayTip(kIdleTrayTip);
  state_.TrayAnimating = false;
  state_.Busy = false;
}

}  // namespace bq

#include "copy/copy_engine.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include <utility>

#include "copy/copy_pipeline.h"
#include "copy/path_ops.h"
#include "core/should_stop.h"
#include "core/text.h"
#include "core/thread_count.h"
#include "planning/copy_decision.h"
#include "planning/space_plan.h"

namespace bq {
namespace {

// The operator decides better knowing why: the system's reason follows the box's text.
std::string WithReason(std::string text, const FsStatus& failure) {
  if (!failure.ok())
    text += "\n\nReason: " + failure.Reason();
  return text;
}

std::string CopyFailedText(const std::string& source, const std::string& target,
                           const FsStatus& failure) {
  return WithReason("Copying failed!\nSource: " + source + "\nDestination: " + target +
                        "\n\nIgnore will continue copying the remaining files.",
                    failure);
}

std::string DeleteFailedText(const std::string& path, const FsStatus& failure) {
  return WithReason("Delete failed!\n" + path + "\nIgnore will continue with the remaining files.",
                    failure);
}

// A row that failed for want of a trash says so in the log too: nothing else there tells
// the operator why a file that could be written was not.
std::string KeepingReason(const FsStatus& failure) {
  return failure.error() == FsStatus::kNoTrash ? failure.Reason() : std::string();
}

// The two ends of a row's copy and the root of the side it writes to.
struct CopySides {
  std::string source;
  std::string target;
  const std::string* writtenRoot;
};

// Full synchronise copies the rows of the destination's later files the other way.
CopySides SidesOf(SyncMethodKind method, const StatusRow& row, const std::string& sourceRoot,
                  const std::string& destinationRoot) {
  CopySides sides{JoinPath(sourceRoot, row.SourceRelative()),
                  JoinPath(destinationRoot, row.DestinationRelative()), &destinationRoot};
  if (method == SyncMethodKind::kFullSync && ActsOnSourceSide(row.Status)) {
    std::swap(sides.source, sides.target);
    sides.writtenRoot = &sourceRoot;
  }
  return sides;
}

// A remembered full synchronise deletes on the side its arrow points to.
DeletionSides DeletionOf(const StatusRow& row, const std::string& sourceRoot,
                         const std::string& destinationRoot) {
  const bool onSource = row.Status == StatusWord::kToDeleteOnSource;
  return {JoinPath(onSource ? sourceRoot : destinationRoot,
                   onSource ? row.SourceRelative() : row.DestinationRelative()),
          onSource ? JoinPath(destinationRoot, row.DestinationRelative())
                   : JoinPath(sourceRoot, row.SourceRelative()),
          onSource ? sourceRoot : destinationRoot};
}

// The directory a row's copy or deletion writes in, relative to the root of its side.
std::string_view WrittenDirectory(SyncMethodKind method, const StatusRow& row, bool copies) {
  const bool onSource = copies ? method == SyncMethodKind::kFullSync && ActsOnSourceSide(row.Status)
                               : row.Status == StatusWord::kToDeleteOnSource;
  const std::string_view path = onSource ? row.SourceRelative() : row.DestinationRelative();
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// A failure that the copies held ahead may have caused: the volume full, or the
// process or the system out of descriptors.
bool RunsShort(const FsStatus& failure) {
  const int error = failure.error();
  return error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE;
}

}  // namespace

// What a worker did with a row: the copy named under the target's name (the row's turn
// only reports it), or the file deleted (`deleted`), or neither (the turn does the row
// itself, as one thread would), and the directories it made on the way. Holds nothing
// open.
class RowOutcome final : public PreparedCopy {
 public:
  std::string source;
  std::string target;
  int64_t directoriesMade = 0;
  bool named = false;
  std::optional<DeletionSides> deleted;
  bool Finished() const { return named || deleted.has_value(); }
};

namespace {

// Creates directory `path` and the missing ones above it, each with the mode of the
// directory at the same place above `like`; see CopyEngine::CreateTheDirRecursive.
// Returns how many it created. One that exists (made by another worker meanwhile, say)
// ends the climb: whatever lies above it exists too.
int64_t MakeDirectories(FileSystem& fileSystem, std::string& path, std::string like,
                        std::vector<std::string>* madeNow = nullptr) {
  if (path.empty())
    return 0;
  const FsStatus made = fileSystem.CreateDir(path, like);
  if (made.ok()) {
    if (madeNow != nullptr)
      madeNow->push_back(path);
    return 1;
  }
  if (made.error() == EEXIST || path.find('/') == std::string::npos)
    return 0;
  const std::string kept = path;
  const std::string keptLike = like;
  CropToDir(path);
  if (path.empty())
    return 0;  // the root itself always exists
  // The two paths climb together; a model that runs out leaves the directory private.
  if (like.find('/') != std::string::npos)
    CropToDir(like);
  else
    like.clear();
  const int64_t above = MakeDirectories(fileSystem, path, like, madeNow);
  if (!fileSystem.CreateDir(kept, keptLike).ok())
    return above;
  if (madeNow != nullptr)
    madeNow->push_back(kept);
  return above + 1;
}

// A worker's whole row: the copy prepared, its directories made where they are missing,
// and the copy named with every last check of the row's turn (CopyPrepared). Nothing is
// named once the pipeline stops.
std::unique_ptr<PreparedCopy> FinishRow(FileSystem& fileSystem, const CopySides& sides,
                                        const SeenFile& expected, PipelineWork& work) {
  std::unique_ptr<PreparedCopy> prepared =
      fileSystem.PrepareCopy(sides.source, sides.target, *sides.writtenRoot);
  if (work.stopping)
    return nullptr;
  auto outcome = std::make_unique<RowOutcome>();
  outcome->source = sides.source;
  outcome->target = sides.target;
  auto makeDirectories = [&] {
    std::string dir = sides.target;
    CropToDir(dir);
    std::string like = sides.source;
    CropToDir(like);
    outcome->directoriesMade += MakeDirectories(fileSystem, dir, like);
  };
  // Made first where the copy found them missing (unless another worker has made them
  // since, which one look tells): a naming that would fail costs the journal two records
  // and the file system a look at either side.
  const bool missing = prepared != nullptr && prepared->TargetDirectoryMissing();
  DirIdentity there;
  if (missing && !fileSystem.Identify(DirectoryOf(sides.target), &there).ok())
    makeDirectories();
  FsStatus status = fileSystem.CopyPrepared(prepared.get(), sides.source, sides.target, expected);
  if (!status.ok() && !work.stopping) {
    // The usual cause is a directory that does not exist yet, as at a row's turn.
    if (!missing)
      makeDirectories();
    status = fileSystem.CopyPrepared(prepared.get(), sides.source, sides.target, expected);
  }
  outcome->named = status.ok();
  // Those made ahead hold the file now: the row reports them. Otherwise they wait for
  // the group's next row, or go.
  if (outcome->named) {
    outcome->directoriesMade += work.directoriesMadeAhead;
    work.directoriesReported = true;
  }
  // The row's turn meets the failure again and asks about it; rows after it wait for the
  // answer, as they would with one thread.
  work.holdBack = !outcome->named;
  return outcome;
}

// A worker's deletion: the file the scan saw and nothing else, through the same port as
// the row's turn, so that what keeps it (and the journal) sees no difference. The
// directories it empties are the turns' to remove, in row order.
std::unique_ptr<PreparedCopy> DeleteAhead(FileSystem& fileSystem, DeletionSides sides,
                                          const SeenFile& expected, PipelineWork& work) {
  if (work.stopping)
    return nullptr;
  auto outcome = std::make_unique<RowOutcome>();
  if (fileSystem.DeleteFile(sides.path, expected).ok())
    outcome->deleted = std::move(sides);
  // As with a copy: the turn meets the failure again, and nothing new starts before it.
  work.holdBack = !outcome->deleted;
  return outcome;
}

}  // namespace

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

void CopyEngine::FinishButtonClick() {
  // One test-and-set, so that a Finish racing a run started on another thread cannot
  // slip in between the test and the set.
  if (state_.Busy.exchange(true))
    return;
  state_.AbortRequested = false;
  state_.ProjectRun = false;
  DoCopy();
  if (state_.AbortRequested) {
    log_.WriteAborted();
    WhenOpsAborted();
  }
  state_.Busy = false;
  state_.Reversed = false;
}

void CopyEngine::DoCopy() {
  log_.WriteSessionHeader(state_.Automated ? controls_.SelectedTreeItemText() : std::string());
  // The run's journal is closed on every way out of the copy.
  struct KeptRun {
    RunKeeper* keeper;
    ~KeptRun() {
      if (keeper != nullptr)
        keeper->EndRun();
    }
  } keptRun{keeper_};
  if (keeper_ != nullptr) {
    keeper_->BeginRun(state_.KeepInTrash, state_.KeepDays,
                      state_.WholeProject ? controls_.SelectedTreeItemText()
                                          : state_.SourceRoot + " => " + state_.DestinationRoot);
  }
  directoriesCreated_ = 0;
  filesCopied_ = 0;
  rowsFailed_ = 0;
  pendingClimb_.reset();
  window_.SetCursor(CursorKind::kBusyInBackground);
  // Rows are never added or removed while Busy is held, so the count stays valid.
  const StatusRows& rows = state_.StatusList;
  const size_t rowCount = rows.size();
  rowsDone_.assign(rowCount, false);

  window_.SetMemo1({});
  memo_ = {"Files are being copied...", "", "", "", "Press ESCAPE to abort."};
  window_.SetMemo1(memo_);
  window_.SetMemo3(memo_);
  window_.SetTrayTip("Bramblequist is copying files");
  state_.TrayAnimating = true;

  // A step per row is more than any window can show: it may show the latest few times
  // a second.
  const ProgressSteps progressSteps(window_);

  // Ended on every way out of the copy too, before the totals are written: whatever it
  // prepared and nobody took is gone by then.
  struct PipelineEnd {
    std::unique_ptr<CopyPipeline>& pipeline;
    ~PipelineEnd() { pipeline.reset(); }
  } pipelineEnd{pipeline_};
  pipeline_ = StartPipeline();

  const size_t pairs = state_.WholeProject ? state_.PairsList.size() / 2 : 0;
  const int64_t reportedRows = static_cast<int64_t>(rowCount) - static_cast<int64_t>(pairs);
  size_t i = 0;
  size_t j = 0;
  int tick = 0;
  while (i < rowCount) {
    if (ShouldStop(window_, state_)) {
      // One thread would have finished the row before, box and all, before it stopped.
      ClimbPending();
      ReportRest();
      return;
    }
    if (tick == 5) {
      window_.SetProgress(rowCount > 1 ? static_cast<int>(i * 100 / (rowCount - 1)) : 0);
      tick = 0;
    } else {
      ++tick;
    }
    if (state_.WholeProject) {
      while (i < rowCount && rows[i].OpensPair()) {
        // Without its two lines a pair has no roots to copy between.
        if (j + 1 >= state_.PairsList.size()) {
          i = rowCount;
          break;
        }
        state_.SourceRoot = state_.PairsList[j];
        state_.DestinationRoot = state_.PairsList[j + 1];
        j += 2;
        ++i;
      }
      if (i >= rowCount)
        break;
    }

    RowEnd end = RowEnd::kDone;
    const StatusRow& row = rows[i];
    // The plan checks the space of the first pairs only; a copy option changed while
    // the copy runs must not reach the rows of the pairs past them.
    const bool spaceUnchecked = state_.WholeProject && j / 2 > kSpaceTableSize;
    // Unticked meanwhile: the workers delete no more rows ahead.
    if (deletesAhead_ && !layout_.DeleteFilesChecked()) {
      pipeline_->Stop();
      deletesAhead_ = false;
    }
    // What a worker did for the row: a copy it named, or a file it deleted, is reported
    // whatever the copy option or the tick says now, since the trees have it so.
    const std::unique_ptr<PreparedCopy> result =
        pipeline_ ? pipeline_->Take(i, &directoriesCreated_) : nullptr;
    const auto* outcome = static_cast<const RowOutcome*>(result.get());
    if (outcome != nullptr)
      directoriesCreated_ += outcome->directoriesMade;
    // The climb of the row before is spared where this row's file, deleted after it, lay
    // in the same directory: one thread would have found that directory not yet empty.
    if (pendingClimb_ && outcome != nullptr && outcome->deleted &&
        DirectoryOf(outcome->deleted->path) == DirectoryOf(pendingClimb_->sides.path)) {
      rowsDone_[pendingClimb_->row] = true;
      pendingClimb_.reset();
    } else if (ClimbPending() == RowEnd::kAbortCopy) {
      if (outcome != nullptr)
        ReportStopped(i, *outcome);
      ReportRest();
      CloseCopy();
      return;
    }
    ShowProgress(i + 1 - j / 2, static_cast<size_t>(reportedRows > 0 ? reportedRows : 0));
    if (outcome != nullptr && outcome->deleted) {
      // The file is gone whatever the tick says now; the directories it emptied go at
      // the next row's turn, which knows whether one thread would have found them empty.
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
      end = CopyRow(i);
    } else if (IsDeletionRow(state_.SyncMethod, row.Status) && layout_.DeleteFilesChecked()) {
      end = DeleteRow(i);
    }
    if (end == RowEnd::kAbortCopy) {
      ReportRest();
      CloseCopy();
      return;
    }
    if (pipeline_ != nullptr && ((outcome != nullptr && !outcome->Finished()) || heldBack_)) {
      heldBack_ = false;
      pipeline_->Resume();
    }
    ++i;
    window_.ProcessMessages();
  }

  if (ClimbPending() == RowEnd::kAbortCopy) {
    ReportRest();
    CloseCopy();
    return;
  }
  ReportRest();
  window_.SetFinishButtonEnabled(false);
  plan_.FinishAllowed = false;
  window_.SetProgress(0);
  if (ShouldStop(window_, state_))
    return;
  memo_ = {"Operation complete.", "", "Total files copied : " + std::to_string(filesCopied_),
           "Directories created : " + std::to_string(directoriesCreated_)};
  if (rowsFailed_ > 0)
    memo_.push_back(FilesFailedLine(rowsFailed_));
  window_.SetMemo1(memo_);
  window_.SetMemo3(memo_);
  CloseCopy();
}

void CopyEngine::ShowProgress(size_t row, size_t reportedRows) {
  const std::string k = std::to_string(row);
  const std::string m = std::to_string(reportedRows);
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
  for (auto& [row, result] : pipeline_->TakeRest()) {
    if (const auto* outcome = static_cast<const RowOutcome*>(result.get()); outcome != nullptr) {
      directoriesCreated_ += outcome->directoriesMade;
      ReportStopped(row, *outcome);
    }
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
    RemoveEmptyParents(sides->path, sides->otherPath, sides->root, nullptr);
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

std::unique_ptr<CopyPipeline> CopyEngine::StartPipeline() {
  const int threads = state_.WorkerThreads;
  // A file system that prepares nothing is not worth a thread.
  if (threads <= 1 || !fileSystem_.PreparesCopies())
    return nullptr;
  // The rows the loop will copy unless the operator changes the copy option meanwhile,
  // with the roots it will copy them between: it makes the same decisions.
  const StatusRows& rows = state_.StatusList;
  std::vector<std::pair<std::string, std::string>> roots;
  if (!state_.WholeProject)
    roots.emplace_back(state_.SourceRoot, state_.DestinationRoot);
  std::vector<PipelineJob> jobs;
  // A file kept in the trash is renamed into one directory and described by a file made in
  // another: the kernel takes those one at a time, and workers only added handoffs there
  // (the mirror of 100,000 kept files took up to half as long again). Those rows stay the turn's.
  const bool deleting = layout_.DeleteFilesChecked() && !(keeper_ != nullptr && state_.KeepInTrash);
  deletesAhead_ = false;
  const SyncMethodKind method = state_.SyncMethod;
  uint32_t group = 0;
  std::string_view lastDir;
  size_t j = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const StatusRow& row = rows[i];
    if (state_.WholeProject && row.OpensPair()) {
      if (j + 1 >= state_.PairsList.size())
        break;
      roots.emplace_back(state_.PairsList[j], state_.PairsList[j + 1]);
      j += 2;
      continue;
    }
    const bool copies = CopyFileUsingCurrentSettings(state_, layout_, i);
    const bool deletes = !copies && deleting && IsDeletionRow(method, row.Status);
    if (row.IsHeader() || roots.empty() || (state_.WholeProject && j / 2 > kSpaceTableSize) ||
        !(copies || deletes) || NamesDirectoryRow(row.SourceRelative()) ||
        NamesDirectoryRow(row.DestinationRelative())) {
      continue;
    }
    // The scan's word for the bytes the copy writes: the difference it adds to what the
    // target held. Whole pages, as a volume gives them. A deletion writes nothing.
    const int64_t bytes = !copies ? 0
                                  : (std::max<int64_t>(row.Size, 0) + 4095) / 4096 * 4096 +
                                        (row.Target.Exists() ? row.Target.size : 0);
    deletesAhead_ = deletesAhead_ || deletes;
    const auto tag = static_cast<uint32_t>(roots.size() - 1);
    const std::string_view dir = WrittenDirectory(method, row, copies);
    if (!jobs.empty() && (jobs.back().tag != tag || dir != lastDir))
      ++group;
    lastDir = dir;
    jobs.push_back({i, bytes, tag, group});
  }
  // Held copies take room on the sides written and descriptors of the process; neither
  // may run short for a row at its turn that one thread would have copied.
  int64_t freeBytes = -1;
  for (const auto& [sourceRoot, destinationRoot] : roots) {
    for (const std::string* written : {&destinationRoot, &sourceRoot}) {
      if (written == &sourceRoot && state_.SyncMethod != SyncMethodKind::kFullSync)
        continue;
      const int64_t free = fileSystem_.FreeSpace(written->empty() ? "/" : *written);
      if (free >= 0 && (freeBytes < 0 || free < freeBytes))
        freeBytes = free;
    }
  }
  const PipelineBounds bounds =
      CopyPipeline::BoundsFor(threads, fileSystem_.SpareDescriptors(), freeBytes);
  // A file that alone fills the read-ahead gains nothing from it: it waits for its turn.
  std::erase_if(jobs, [&](const PipelineJob& job) { return job.bytes > bounds.mostBytes; });
  if (jobs.size() < 2 || bounds.threads < 1) {
    deletesAhead_ = false;
    return nullptr;
  }
  // From four workers on, directories are made ahead on a thread of their own: workers
  // that made them as they came to them waited for each other in the parent's lock.
  CopyPipeline::MakeDirectories makeAhead;
  if (bounds.threads >= 4) {
    makeAhead = [&rows, method, roots, &fileSystem = fileSystem_](const PipelineJob& first) {
      std::vector<std::string> made;
      const StatusRow& row = rows[first.row];
      if (IsDeletionRow(method, row.Status))
        return made;
      const auto& [sourceRoot, destinationRoot] = roots[first.tag];
      const CopySides sides = SidesOf(method, row, sourceRoot, destinationRoot);
      std::string dir = DirectoryOf(sides.target);
      DirIdentity there;
      if (!fileSystem.Identify(dir, &there).ok())
        MakeDirectories(fileSystem, dir, DirectoryOf(sides.source), &made);
      return made;
    };
  }
  auto prepare = [&rows, method, roots = std::move(roots), &fileSystem = fileSystem_](
                     const PipelineJob& job, PipelineWork& work) {
    const auto& [sourceRoot, destinationRoot] = roots[job.tag];
    const StatusRow& row = rows[job.row];
    // A deletion row is never one the copy option copies.
    if (IsDeletionRow(method, row.Status)) {
      return DeleteAhead(fileSystem, DeletionOf(row, sourceRoot, destinationRoot), row.Target,
                         work);
    }
    return FinishRow(fileSystem, SidesOf(method, row, sourceRoot, destinationRoot), row.Target,
                     work);
  };
  return std::make_unique<CopyPipeline>(std::move(jobs), std::move(prepare), bounds,
                                        std::move(makeAhead));
}

bool CopyEngine::CopyOnce(const std::string& source, const std::string& target,
                          const SeenFile& expected, FsStatus* failure) {
  *failure = fileSystem_.CopyFile(source, target, expected);
  if (!failure->ok())
    return false;
  ++filesCopied_;
  log_.WriteCopied(source, target);
  return true;
}

CopyEngine::RowEnd CopyEngine::CopyRow(size_t index) {
  for (;;) {
    // Formed anew on every Retry, so that whatever the operator changed meanwhile is seen.
    const StatusRow& row = state_.StatusList[index];
    const CopySides sides =
        SidesOf(state_.SyncMethod, row, state_.SourceRoot, state_.DestinationRoot);
    const std::string& source = sides.source;
    const std::string& target = sides.target;
    FsStatus failure;

    // Directories made on the way mirror the source's directories of the same place.
    std::string dir = target;
    CropToDir(dir);
    std::string like = source;
    CropToDir(like);
    if (NamesDirectoryRow(target)) {
      std::string climb = dir;
      CreateTheDirRecursive(climb, like);
      // A file or a link of that name would otherwise pass for the directory the row
      // asked for.
      DirIdentity made;
      if (fileSystem_.Identify(dir, &made).ok())
        return Done(index);
    } else {
      if (CopyOnce(source, target, row.Target, &failure))
        return Done(index);
      // The usual cause is a directory that does not exist yet; it is created only now,
      // so that a destination tree that exists costs nothing extra.
      CreateTheDirRecursive(dir, like);
      if (CopyOnce(source, target, row.Target, &failure))
        return Done(index);
      // The copies the workers have in hand take room and descriptors that one thread
      // would have had free: without workers from here on, the row meets what it would
      // have met alone. What they named stays theirs to report.
      if (pipeline_ != nullptr && !pipeline_->Stopped() && RunsShort(failure)) {
        pipeline_->Stop();
        continue;
      }
    }

    const std::optional<RowEnd> end = AfterFailure(CopyFailedText(source, target, failure), [&] {
      log_.WriteFailedCopy(source, target, KeepingReason(failure));
    });
    if (end)
      return *end;
  }
}

CopyEngine::RowEnd CopyEngine::DeleteRow(size_t index) {
  for (;;) {
    const StatusRow& row = state_.StatusList[index];
    const DeletionSides sides = DeletionOf(row, state_.SourceRoot, state_.DestinationRoot);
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
    const std::optional<RowEnd> end = AfterFailure(DeleteFailedText(sides.path, failure), [&] {
      log_.WriteFailedDelete(sides.path, KeepingReason(failure));
    });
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
        RemoveEmptyParents(sides.path, sides.otherPath, sides.root, &failedDir);
    if (failure.ok())
      return Done(index);
    const std::string& failed = failedDir.empty() ? sides.path : failedDir;
    const std::optional<RowEnd> end = AfterFailure(DeleteFailedText(failed, failure), [&] {
      log_.WriteFailedDelete(failed, KeepingReason(failure));
    });
    if (end)
      return *end;
  }
}

std::optional<CopyEngine::RowEnd> CopyEngine::AfterFailure(
    const std::string& text, const std::function<void()>& logIgnored) {
  // No worker starts a row while the operator decides: an Abort leaves the rows after
  // this one as they are, but for those already in hand.
  if (pipeline_ != nullptr) {
    pipeline_->HoldBack();
    heldBack_ = true;
  }
  window_.SetCursor(CursorKind::kNormal);
  switch (AskOperator(text)) {
    case BoxAnswer::kRetry:
      return std::nullopt;
    case BoxAnswer::kAbort:
      ++rowsFailed_;
      return RowEnd::kAbortCopy;
    case BoxAnswer::kIgnore:
      ++rowsFailed_;
      logIgnored();
      window_.SetCursor(CursorKind::kNormal);
      return RowEnd::kDone;
    default:  // closed without a button
      ++rowsFailed_;
      return RowEnd::kDone;
  }
}

BoxAnswer CopyEngine::AskOperator(const std::string& text) {
  // An unattended run waits for nobody unless the operator asked it to stop on errors.
  if (state_.Automated && !controls_.BreakOnAutomateErrorsChecked())
    return BoxAnswer::kIgnore;
  return window_.AskAbortRetryIgnore(text);
}

void CopyEngine::CreateTheDirRecursive(std::string& path, std::string like) {
  directoriesCreated_ += MakeDirectories(fileSystem_, path, std::move(like));
}

FsStatus CopyEngine::RemoveEmptyParents(std::string path, std::string sourcePath,
                                        std::string* failedDir) {
  return RemoveEmptyParents(std::move(path), std::move(sourcePath), state_.DestinationRoot,
                            failedDir);
}

FsStatus CopyEngine::RemoveEmptyParents(std::string path, std::string sourcePath,
                                        const std::string& root, std::string* failedDir) {
  // The root is known by what it is, not by how its path is spelled, so that no
  // spelling of a path leads above it.
  DirIdentity rootIdentity;
  if (!fileSystem_.Identify(root.empty() ? "/" : root, &rootIdentity).ok())
    return FsStatus::Ok();
  // The directory a path ending in "/" names goes, and those above while they are
  // empty; one that is not simply stays.
  while (path.find('/') != std::string::npos) {
    CropToDir(path);
    if (path == root)
      return FsStatus::Ok();
    if (!sourcePath.empty()) {
      CropToDir(sourcePath);
      // Its parents are on the source side too.
      DirIdentity kept;
      if (fileSystem_.Identify(sourcePath, &kept).ok())
        return FsStatus::Ok();
    }
    // Whatever the path, nothing outside the destination tree is ever removed.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/') {
      return FsStatus::Ok();
    }
    DirIdentity identity;
    if (!fileSystem_.Identify(path, &identity).ok() || identity == rootIdentity)
      return FsStatus::Ok();
    // A directory that still holds something (what the masks leave out, a file saved
    // since the scan, a copy of a run still at work) stays, as the user's; one that could
    // not be removed for any other reason is the row's failure.
    if (FsStatus removed = fileSystem_.RemoveDir(path); !removed.ok()) {
      const int error = removed.error();
      if (error == ENOENT || error == ENOTEMPTY || error == EEXIST)
        return FsStatus::Ok();
      if (failedDir != nullptr)
        *failedDir = path + "/";
      return removed;
    }
  }
  return FsStatus::Ok();
}

void CopyEngine::WhenOpsAborted() {
  window_.SetCursor(CursorKind::kNormal);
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

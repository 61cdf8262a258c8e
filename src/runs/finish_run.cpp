#include "runs/finish_run.h"

#include <utility>

#include "runs/conflicts.h"

namespace bq {

FinishRun::FinishRun(RunState& state, Window& window, CopyControls& controls,
                     FilesLayoutControls& layout, PlanState& plan, SessionLog& log,
                     FileSystem& fileSystem, RunKeeper* keeper)
    : state_(state),
      log_(log),
      engine_(state, window, controls, layout, plan,
              keeper != nullptr ? keeper->Disk() : fileSystem, log) {
  engine_.UseKeeper(keeper);
}

std::vector<std::string> FinishRun::GuardLines(const StatusRun& run, const std::string& source,
                                               const std::string& destination) {
  std::vector<std::string> lines;
  if (run.EmptySourceGuarded())
    lines.push_back(EmptySourceStatus(source, destination));
  if (!run.MemoryGuardLine().empty())
    lines.push_back(run.MemoryGuardLine());
  return lines;
}

void FinishRun::LogNothingDone(SessionLog& log, const std::string& status) {
  log.WriteSessionHeader({});
  log.WriteToLog(status);
  log.WriteToLog("Nothing was done.");
}

std::vector<std::string> FinishRun::HeldBackLines(std::vector<std::string> guardLines) const {
  // Conflict rows wait for somebody to decide: named in the log, and the run fails.
  std::vector<std::string> conflicts = ConflictStatusLines(state_);
  guardLines.insert(guardLines.end(), std::make_move_iterator(conflicts.begin()),
                    std::make_move_iterator(conflicts.end()));
  return guardLines;
}

void FinishRun::WriteHeldBack(const FinishOrder& order) {
  if (order.heldBack.empty())
    return;
  if (state_.Automated) {
    log_.WriteUnattendedRecord(order.item, order.heldBack);
    return;
  }
  log_.WriteSessionHeader({});
  for (const std::string& line : order.heldBack)
    log_.WriteToLog(line);
}

FinishOutcome FinishRun::Finish(const FinishOrder& order) {
  if (state_.Busy)
    return {};
  // The held-back pairs get a record of their own before the copy's.
  WriteHeldBack(order);
  engine_.SetReportTail(order.memories != nullptr ? ConflictReportLines(state_)
                                                  : std::vector<std::string>{});
  engine_.FinishButtonClick();
  // Only the pairs a remembered full synchronise listed are stored; none otherwise.
  if (order.memories != nullptr)
    order.memories->AfterFinish(state_.StatusList, engine_.RowsDone(), state_.WholeProject);
  FinishOutcome outcome;
  outcome.filesCopied = engine_.FilesCopied();
  outcome.directoriesCreated = engine_.DirectoriesCreated();
  outcome.rowsFailed = engine_.RowsFailed();
  // An Escape leaves rows undone, as does Abort in the box (counted as a failed row).
  outcome.failed = outcome.rowsFailed > 0 || state_.AbortRequested || !order.heldBack.empty() ||
                   !state_.UnreadableDirs.empty();
  outcome.exitCode = outcome.failed ? kExitFatal : kExitDone;
  return outcome;
}

}  // namespace bq

#include "runs/project_run.h"

#include <optional>
#include <utility>

#include "core/should_stop.h"
#include "planning/space_plan.h"
#include "projects/projects_format.h"
#include "projects/tree_queries.h"
#include "scan/pair_overlap.h"
#include "scan/status_run.h"

namespace bq {

ProjectRun::ProjectRun(FileSystem& fileSystem, Window& window, CopyControls& controls,
                       RunState& state, UpdatePlanner& planner, FinishRun& finish, SessionLog& log)
    : fileSystem_(fileSystem),
      window_(window),
      controls_(controls),
      state_(state),
      planner_(planner),
      finish_(finish),
      log_(log) {}

bool ProjectRun::RefuseOverlaps(const ProjectNode& selected, const std::string& itemText) {
  std::vector<const ProjectNode*> pairNodes;
  if (selected.Level() == kPairLevel) {
    pairNodes.push_back(&selected);
  } else {
    for (int k = 0; k < selected.ChildCount(); ++k)
      pairNodes.push_back(selected.Child(k));
  }
  QuietSink silent;
  std::vector<ResolvedPair> pairs;
  for (const ProjectNode* node : pairNodes) {
    std::optional<std::string> source = ReturnKatalog(*node, kSourceSide, silent);
    std::optional<std::string> destination = ReturnKatalog(*node, kDestinationSide, silent);
    if (!source || !destination)
      continue;
    if (state_.Reversed)
      std::swap(source, destination);
    // A directory that cannot be resolved is missing: its pair's own run leaves it out.
    std::optional<ResolvedPair> pair = ResolvePair(fileSystem_, *source, *destination);
    if (!pair)
      continue;
    if (IsNestedPair(*pair)) {
      Refuse(NestedPairMessage(*pair), itemText,
             "Status: Refused, the directories lie inside each other: " + pair->source + " <=> " +
                 pair->destination);
      return true;
    }
    pairs.push_back(std::move(*pair));
  }
  if (const std::optional<PairClash> clash = FindPairClash(pairs, state_.SyncMethod)) {
    Refuse(PairClashMessage(*clash), itemText,
           "Status: Refused, two pairs write into each other's directories: " +
               clash->firstDirectory + " and " + clash->secondDirectory);
    return true;
  }
  return false;
}

void ProjectRun::Refuse(const std::string& boxText, const std::string& itemText,
                        std::string logStatus) {
  window_.ShowMessage(boxText);
  if (!state_.Automated)
    return;
  log_.WriteNothingDone(itemText, false, {std::move(logStatus)});
  window_.RequestProgramEnd(kExitFatal);
}

ProjectRun::PairEnd ProjectRun::RunPair(const ProjectNode& pair) {
  const ProjectNode* filterNode = pair.Child(0);
  const ProjectNode* excludeNode = pair.Child(1);
  if (filterNode == nullptr || excludeNode == nullptr)
    return PairEnd::kMaskFailed;
  // Both are read, so that each faulty node is named by its own message.
  const std::string include = ExtractMaskText(filterNode->Caption(), window_);
  const std::string exclude = ExtractMaskText(excludeNode->Caption(), window_);
  if (include == kLortMaskText || exclude == kLortMaskText)
    return PairEnd::kMaskFailed;
  std::optional<std::string> source = ReturnKatalog(pair, kSourceSide, window_);
  if (!source)
    return PairEnd::kFatal;
  std::optional<std::string> destination = ReturnKatalog(pair, kDestinationSide, window_);
  if (!destination)
    return PairEnd::kFatal;
  if (state_.Reversed)
    std::swap(source, destination);
  window_.SetMasks(include, exclude);
  state_.SourcePath = *source;
  state_.DestinationPath = *destination;
  window_.SetDirPaths(*source, *destination);

  const size_t linesBefore = state_.PairsList.size();
  StatusRun run(fileSystem_, window_, state_);
  run.GuardEmptySource = state_.Automated;
  run.Memories = memories_;
  run.MutualThingsforProjectsOrSingle();
  // Nobody may Finish a pair left out: an attended run's log hears of it now.
  if (run.PairBusy() && !state_.Automated)
    FinishRun::LogNothingDone(log_, run.MemoryGuardLine());
  for (std::string& line : FinishRun::GuardLines(run, *source, *destination))
    emptySources_.push_back(std::move(line));
  if (state_.PairsList.size() == linesBefore) {
    pairLeftOut_ = true;
    return PairEnd::kLeftOut;
  }
  return PairEnd::kScanned;
}

void ProjectRun::EntireProject(const ProjectNode* selected) {
  closingStepsRan_ = false;
  pairLeftOut_ = false;
  emptySources_.clear();
  if (selected == nullptr)
    return;
  // Kept apart from the node: the log line is written after Busy is given back.
  const std::string itemText = selected->Caption();

  state_.PairsList.clear();
  window_.SetMemo3({});
  state_.StatusList.clear();
  state_.UnreadableDirs.clear();
  state_.MemoryNotes.clear();
  window_.ClearStatusList();
  state_.SourceEntryCount = 0;
  if (RefuseOverlaps(*selected, itemText))
    return;

  if (selected->Level() == kPairLevel) {
    state_.WholeProject = false;
    state_.ProjectRun = true;
    const PairEnd end = RunPair(*selected);
    if (end == PairEnd::kFatal)
      return;
    if (end == PairEnd::kMaskFailed) {
      // Left here, an unattended program would wait for nobody.
      if (state_.Automated)
        window_.RequestProgramEnd(kExitFatal);
      return;
    }
    window_.SetMemo3(window_.Memo1Lines());
    if (ShouldStop(window_, state_))
      return;
  } else {
    // A project; a mask node that passed the selection test has no pairs to run.
    state_.ProjectRun = true;
    state_.WholeProject = true;
    for (int k = 0; k < selected->ChildCount(); ++k) {
      const PairEnd end = RunPair(*selected->Child(k));
      if (end == PairEnd::kFatal)
        return;
      if (end == PairEnd::kMaskFailed)
        pairLeftOut_ = true;
      if (ShouldStop(window_, state_))
        return;
    }
  }
  ClosingSteps(itemText);
}

void ProjectRun::ClosingSteps(const std::string& itemText) {
  closingStepsRan_ = true;
  planner_.UpdateSizeRequired();
  window_.SetTrayTip(kIdleTrayTip);
  state_.TrayAnimating = false;
  state_.Busy = false;
  if (state_.Automated)
    EndUnattended(itemText);
}

void ProjectRun::EndUnattended(const std::string& itemText) {
  bool notEnoughSpace = false;
  bool finishFailed = false;
  const std::vector<std::string> heldBack = finish_.HeldBackLines(emptySources_);
  if (planner_.FinishAllowed()) {
    finishFailed = finish_.Finish({heldBack, itemText, memories_}).failed;
  } else {
    const PlanState& plan = planner_.Plan();
    const int lastPair = state_.WholeProject ? plan.LastPairIndex : 0;
    for (int i = 0; i <= lastPair && i < kSpaceTableSize; ++i)
      notEnoughSpace = notEnoughSpace || plan.SpaceVerdict[i] == kVerdictNotEnoughSpace;
    std::vector<std::string> refusals = heldBack;
    // The plan did not check those pairs, so "All files are uptodate." would be untrue.
    if (state_.WholeProject && plan.UncheckedRows)
      refusals.push_back(kPastTheTableStatus);
    if (!state_.UnreadableDirs.empty())
      refusals.push_back(kNotEveryDirectoryReadStatus);
    log_.WriteNothingDone(itemText, notEnoughSpace, refusals);
    if (notEnoughSpace && controls_.BreakOnAutomateErrorsChecked())
      window_.ShowMessage(kInsufficientSpaceMessage);
  }
  // Zero only when everything asked was done: a directory that could not be read, a
  // pair left out or past the plan's table, a mirror or a deletion held back, a
  // conflict, a lack of space or a failed row each make the run a failure.
  const bool failed = pairLeftOut_ || !heldBack.empty() || notEnoughSpace || finishFailed ||
                      !state_.UnreadableDirs.empty() ||
                      (state_.WholeProject && planner_.Plan().UncheckedRows);
  window_.RequestProgramEnd(failed ? kExitFatal : 0);
}

void ProjectRun::CleanUpAfterAbort() {
  // Once the closing steps have begun there is nothing left to stop: an Escape then
  // leaves the finished plan alone (and the unattended Finish cleans up its own copy).
  if (state_.AbortRequested && !closingStepsRan_)
    finish_.WhenOpsAborted();
}

}  // namespace bq

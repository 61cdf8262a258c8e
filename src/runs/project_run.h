#pragma once

#include <string>
#include <vector>

#include "copy/session_log.h"
#include "core/copy_controls.h"
#include "core/exit_codes.h"
#include "core/file_system.h"
#include "core/run_state.h"
#include "core/window.h"
#include "memory/pair_memories.h"
#include "planning/update_planner.h"
#include "projects/project_tree.h"
#include "runs/finish_run.h"

namespace bq {

inline constexpr char kInsufficientSpaceMessage[] =
    "Bramblequist was unable to complete the operation due to insufficient diskspace.";
// The status line of an unattended run that copied nothing because pairs past the
// 101st, whose space the plan does not check, hold files to copy.
inline constexpr char kPastTheTableStatus[] =
    "Status: Nothing copied, only 100 directories allowed I'm afraid.";
// The status line of an unattended run that found nothing to copy in what it could read,
// while a directory could not be read: not "All files are uptodate.".
inline constexpr char kNotEveryDirectoryReadStatus[] = "Status: Not every directory could be read.";

// The project run of one main window: the status run of a directory pair, or of every
// pair of a project into one status list, then the plan and, in an unattended run,
// Finish or the log record and the end of the program.
//
// A pair node is told from a project by its level in the tree; each pair's masks come
// from its first (Filter) and second (Exclude) child. A mask node without "(" makes a
// single-pair run end at once and makes a whole-project run skip that pair.
//
// Borrows every port; each must outlive the run. Runs on the thread that calls
// EntireProject (the ScanProject worker); the caller holds Busy and keeps the tree
// unchanged until the run has ended.
class ProjectRun {
 public:
  ProjectRun(FileSystem& fileSystem, Window& window, CopyControls& controls, RunState& state,
             UpdatePlanner& planner, FinishRun& finish, SessionLog& log);

  // Runs `selected` (a project or pair node of the tree; nullptr does nothing). After
  // the closing steps Busy is clear; when the run ended before them (an abort, the
  // window closing, a failed mask or pair caption) Busy is still set and the caller
  // clears it.
  void EntireProject(const ProjectNode* selected);

  // Whether the latest EntireProject reached its closing steps (and so cleared Busy).
  bool ClosingStepsRan() const { return closingStepsRan_; }

  // After EntireProject, on its thread: when AbortRequested is set, runs the abort
  // clean-up, unless the run had reached its closing steps: an Escape after the last
  // pair's status run aborts nothing, and the unattended Finish cleans up its own copy.
  void CleanUpAfterAbort();

  // Where full synchronise remembers its last run (borrowed; null: it does not). Set
  // before EntireProject; the unattended Finish stores the memories after the copy.
  void SetMemories(PairMemories* memories) { memories_ = memories; }

 private:
  enum class PairEnd {
    kScanned,
    kLeftOut,     // its directories did not both exist: the status run said so
    kMaskFailed,  // a mask node without "(": ExtractMaskText said so
    kFatal,       // a caption without its arrow: the end of the program is requested
  };

  // Before anything is scanned: refuses a pair whose directories lie inside each other
  // and a project whose pairs write into each other's directories, with a box and, in
  // an unattended run, a log record and the failed exit code. True when refused.
  bool RefuseOverlaps(const ProjectNode& selected, const std::string& itemText);
  void Refuse(const std::string& boxText, const std::string& itemText, std::string logStatus);
  // Puts the pair's masks and directories on the window and runs its status run.
  PairEnd RunPair(const ProjectNode& pair);
  void ClosingSteps(const std::string& itemText);
  void EndUnattended(const std::string& itemText);

  FileSystem& fileSystem_;
  Window& window_;
  CopyControls& controls_;
  RunState& state_;
  UpdatePlanner& planner_;
  FinishRun& finish_;
  SessionLog& log_;
  PairMemories* memories_ = nullptr;
  bool closingStepsRan_ = false;
  bool pairLeftOut_ = false;
  // The log's status lines of the pairs whose mirror the empty-source guard held back,
  // and of the remembered full synchronises whose deletions the empty-side guard did.
  std::vector<std::string> emptySources_;
};

}  // namespace bq

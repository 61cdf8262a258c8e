#pragma once

#include <functional>

#include "engine/file_system.h"
#include "engine/run_state.h"
#include "engine/window.h"

namespace bq {

class FileTree;
class Scanner;

inline constexpr char kInvalidDirectoriesMessage[] = "The selected directories are invalid";

// The status run of one directory pair: checks both paths, scans both trees, compares
// them into the status list and, for a run that stands alone, plans the update.
// Runs on the thread that calls it (the user-interface thread for the directory page,
// a worker for project runs). The caller has set SourcePath, DestinationPath, the
// window's fields, SyncMethod, ProjectRun (and WholeProject), cleared AbortRequested
// and set Busy; after the call it tests AbortRequested and runs the abort clean-up.
class StatusRun {
 public:
  // Filled in by the planning layer; the run skips the step while it is empty.
  std::function<void()> UpdateSizeRequired;

  StatusRun(FileSystem& fs, Window& window, RunState& state);

  // True when DirPath1 and DirPath2 both name existing directories; otherwise shows
  // "The selected directories are invalid" and returns false.
  bool CheckPaths();
  void MutualThingsforProjectsOrSingle();

 private:
  // One scanning phase: its memo text and tray tip, the side's root into `*root` and
  // the pairs list, then the scan. False when the side's root could not be read.
  bool ScanPhase(const char* memoLine, const char* trayTip, const std::string& path,
                 std::string* root, Scanner& scanner, FileTree& tree);
  bool ShouldStop();

  FileSystem& fs_;
  Window& window_;
  RunState& state_;
};

}  // namespace bq

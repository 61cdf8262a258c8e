#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/file_system.h"
#include "core/files_layout_controls.h"
#include "core/run_state.h"
#include "core/window.h"
#include "planning/copy_decision.h"
#include "planning/number_format.h"
#include "planning/space_plan.h"

namespace bq {

// Update planning of one main window: which rows the copy option selects, the removal
// of rows by the user, and the space plan of what is left against the free space of
// each side's volume.
//
// Reads RunState's status list, pairs list, SyncMethod, WholeProject and
// UnreadableDirs; writes the status list only in RemoveFilesClick. Reaches the screen
// only through `window` and `controls` and the disk only through `fileSystem`.
// Borrows every port; each must outlive the planner. Owns the PlanState.
//
// Threads: UpdateSizeRequired and CopyFileUsingCurrentSettings run on the thread of the
// run or copy that calls them, the user-interface thread or a worker; the click
// handlers and DisplayDiskFree run on the user-interface thread. No lock is taken:
// Busy keeps a second run from starting, and the handlers leave the lists alone while
// Busy is set.
class UpdatePlanner {
 public:
  UpdatePlanner(RunState& state, Window& window, FilesLayoutControls& controls,
                FileSystem& fileSystem, NumberFormat numbers);

  // True when status-list row `row` is to be copied under the copy option checked now.
  // An index past the list, or a row without a status, is not to be copied.
  bool CopyFileUsingCurrentSettings(size_t row);

  // The handlers of the three copy options and of "Delete files": each makes a new
  // plan. While Busy is set they do nothing, since a run may be filling the lists or a
  // copy be showing its progress; the run plans at its end, and the copy asks
  // CopyFileUsingCurrentSettings row by row, so the change still applies.
  void RadioButton1Click();
  void RadioButton2Click();
  void RadioButton3Click();
  void DeleteFilesClick();

  // Takes the selected entry rows out of the status list and makes a new plan. Selected
  // header rows stay and stay selected. Nothing happens while Busy is set; with nothing
  // selected the user is told "Must make a selection first" and nothing changes.
  void RemoveFilesClick();

  // Makes a complete plan: sums, free space, the report in Memo1 and Memo3, the
  // verdicts, the Finish button and FinishAllowed. With an empty pairs list it does
  // nothing at all. Directories that could not be read are named at the top of the
  // report, one line each, before an empty line.
  void UpdateSizeRequired();

  // Writes the free space of the volume holding `path` into Label3.
  void DisplayDiskFree(const std::string& path);
  // The free bytes of the volume holding `path`; see GetDiskFree in disk_free.h.
  int64_t GetDiskFree(const std::string& path);

  const PlanState& Plan() const { return plan_; }
  // For the copy engine, which ends what the plan allowed.
  PlanState& Plan() { return plan_; }
  bool FinishAllowed() const { return plan_.FinishAllowed; }
  // For the copy engine and the abort clean-up, which end what the plan allowed.
  void ClearFinishAllowed() { plan_.FinishAllowed = false; }

 private:
  // The copy option and "Delete files" as one plan reads them: once, so that a plan
  // made on a worker does not cross to the user-interface thread for every row.
  struct Settings {
    SyncMethodKind syncMethod;
    CopyOption option;
    bool deleteFiles;
    // A file kept in the trash frees no space on its volume.
    bool keepInTrash = false;
  };

  void Replan();
  // The summing pass. Returns the destination-side bytes of a single-pair plan; in a
  // whole-project plan fills SpaceTable and LastPairIndex instead.
  int64_t CalculateNewSizeRequired(const Settings& settings);
  int64_t SumSinglePair(const Settings& settings);
  void SumWholeProject(const Settings& settings);

  RunState& state_;
  Window& window_;
  FilesLayoutControls& controls_;
  FileSystem& fileSystem_;
  const NumberFormat numbers_;
  PlanState plan_;
};

}  // namespace bq

#include "planning/update_planner.h"

#include <algorithm>
#include <iterator>

#include "core/pair_cursor.h"
#include "planning/disk_free.h"
#include "planning/row_removal.h"
#include "planning/space_report.h"

namespace bq {
namespace {

// Lists longer than this get a word in Label3 while they are summed.
constexpr size_t kQuietRowCount = 250;

// Adds what one row contributes to the sums of its pair.
void CountRow(const StatusRow& row, SyncMethodKind syncMethod, CopyOption option, bool deleteFiles,
              bool keepInTrash, PairSpace& pair) {
  if (IsCopiedUnder(option, row.Status)) {
    // A row its drive cannot hold is still tried, and fails with its reason: it takes no
    // room there.
    const int64_t bytes = row.NotHeld != 0 ? 0 : row.Size;
    if (syncMethod == SyncMethodKind::kFullSync && ActsOnSourceSide(row.Status)) {
      pair.SourceBytes += bytes;
      ++pair.SourceFiles;
    } else {
      pair.DestinationBytes += bytes;
      ++pair.DestinationFiles;
    }
  } else if (row.Status == StatusWord::kToDeleteOnSource && deleteFiles) {
    if (!keepInTrash)
      pair.SourceBytes -= row.Size;
    ++pair.SourceFiles;
  } else if ((row.Status == StatusWord::kToDelete || row.Status == StatusWord::kToDeleteOnDest) &&
             deleteFiles) {
    if (!keepInTrash)
      pair.DestinationBytes -= row.Size;
    ++pair.DestinationFiles;
  }
}

bool HasWork(const PairSpace& pair) {
  // Files are counted rather than bytes, since bytes can cancel out: copying 500 and deleting 500
  // sums to 0 with two files still to handle.
  return pair.DestinationFiles != 0 || pair.SourceFiles != 0;
}

}  // namespace

UpdatePlanner::UpdatePlanner(RunState& state, Window& window, FilesLayoutControls& controls,
                             FileSystem& fileSystem, NumberFormat numbers)
    : state_(state),
      window_(window),
      controls_(controls),
      fileSystem_(fileSystem),
      numbers_(std::move(numbers)) {}

bool UpdatePlanner::CopyFileUsingCurrentSettings(size_t row) {
  return bq::CopyFileUsingCurrentSettings(state_, controls_, row);
}

void UpdatePlanner::RadioButton1Click() {
  Replan();
}
void UpdatePlanner::RadioButton2Click() {
  Replan();
}
void UpdatePlanner::RadioButton3Click() {
  Replan();
}
void UpdatePlanner::DeleteFilesClick() {
  Replan();
}

void UpdatePlanner::Replan() {
  if (state_.Busy.load())
    return;
  UpdateSizeRequired();
}

void UpdatePlanner::RemoveFilesClick() {
  if (state_.Busy.load())
    return;
  StatusRows& rows = state_.StatusList;
  // One flag per row, so an index reported twice counts once.
  std::vector<bool> selected(rows.size(), false);
  bool anySelected = false;
  for (size_t index : controls_.SelectedStatusRows()) {
    // An index past the list is dropped; a selection of nothing else counts as no selection.
    if (index >= rows.size())
      continue;
    selected[index] = true;
    anySelected = true;
  }
  if (!anySelected) {
    window_.ShowMessage("Must make a selection first");
    return;
  }
  if (RemoveSelectedRows(rows, selected) > 0) {
    // After the removal the flags are read as positions in the shortened list, which is what the
    // redrawn rows need.
    std::vector<size_t> stillSelected;
    for (size_t i = 0; i < selected.size(); ++i) {
      if (selected[i])
        stillSelected.push_back(i);
    }
    controls_.ReplaceStatusRows(rows, std::move(stillSelected));
  }
  UpdateSizeRequired();
}

void UpdatePlanner::UpdateSizeRequired() {
  if (state_.PairsList.empty())
    return;
  const Settings settings{state_.SyncMethod, controls_.CurrentCopyOption(),
                          controls_.DeleteFilesChecked(), state_.KeepInTrash};
  window_.SetMemo1({});
  const int64_t destinationBytes = CalculateNewSizeRequired(settings);

  // An empty root is the file system's root with its separator taken off.
  const FreeSpaceOfRoot freeSpaceOf = [this](const std::string& root) {
    return bq::GetDiskFree(fileSystem_, root.empty() ? "/" : root);
  };
  const ReportInputs inputs{state_.PairsList, state_.StatusList.size(), freeSpaceOf, numbers_,
                            state_.UnreadableDirs};
  SpaceReport report;
  if (!state_.WholeProject) {
    report = WriteSinglePairReport(plan_, destinationBytes,
                                   settings.syncMethod == SyncMethodKind::kFullSync, inputs);
  } else if (settings.syncMethod == SyncMethodKind::kFullSync) {
    report = WriteFullSyncProjectReport(plan_, inputs);
  } else {
    report = WriteProjectReport(plan_, inputs);
  }

  // The report is where the user looks after a run, so a directory that was skipped is
  // named there, where it is read first.
  std::vector<std::string> unreadable = UnreadableDirsLines(state_.UnreadableDirs);
  unreadable.insert(unreadable.end(), state_.MemoryNotes.begin(), state_.MemoryNotes.end());
  report.lines.insert(report.lines.begin(), std::make_move_iterator(unreadable.begin()),
                      std::make_move_iterator(unreadable.end()));
  for (std::string& line : NotHeldLines(state_.StatusList, state_.NotHeldReasons))
    report.lines.push_back(std::move(line));
  // "All files up to date." is true of what a Finish would do; a conflict it leaves alone
  // still waits for the user.
  if (std::string line = ConflictsLeftLine(state_.StatusList); !line.empty()) {
    report.lines.emplace_back();
    report.lines.push_back(std::move(line));
  }

  window_.SetFinishButtonEnabled(report.finishEnabled);
  plan_.FinishAllowed = report.finishEnabled;
  window_.SetMemo1(report.lines);
  window_.SetMemo3(std::move(report.lines));
}

int64_t UpdatePlanner::CalculateNewSizeRequired(const Settings& settings) {
  if (state_.StatusList.size() > kQuietRowCount) {
    window_.SetLabel3Visible(true);
    window_.SetLabel3("One moment... calculating");
    controls_.RepaintLabel3();
  }
  // The whole-project pass does not set this field, so without the reset it would keep the figure
  // of an earlier single-pair plan.
  plan_.SourceBytesNeeded = 0;
  int64_t destinationBytes = 0;
  if (state_.WholeProject) {
    SumWholeProject(settings);
  } else {
    destinationBytes = SumSinglePair(settings);
  }
  window_.SetLabel3("");
  controls_.RepaintLabel3();
  return destinationBytes;
}

int64_t UpdatePlanner::SumSinglePair(const Settings& settings) {
  PairSpace sums;
  for (const StatusRow& row : state_.StatusList) {
    CountRow(row, settings.syncMethod, settings.option, settings.deleteFiles, settings.keepInTrash,
             sums);
  }
  plan_.FilesThatDiffer = sums.DestinationFiles + sums.SourceFiles;
  plan_.SourceBytesNeeded = sums.SourceBytes;
  return sums.DestinationBytes;
}

void UpdatePlanner::SumWholeProject(const Settings& settings) {
  // Pairs past the table are warned of and left out of the sums: writing them anywhere
  // would either run past the table or charge their bytes to another pair's volume.
  // Their rows are still counted, so that nothing whose space went unchecked is copied.
  // Loose rows before the first header take the first place of the table, and the pairs
  // move one place down; a list without rows still has its first place written.
  int place = 0;
  bool looseRows = false;
  plan_.UncheckedRows = false;
  plan_.SpaceTable[0] = PairSpace{};
  ForEachPair(state_.StatusList, true, [&](const PairRows& pair) {
    looseRows = looseRows || pair.loose;
    place = pair.loose ? 0 : static_cast<int>(pair.index) + (looseRows ? 1 : 0);
    if (place >= kSpaceTableSize - 1)
      window_.ShowMessage("Only 100 directories allowed I'm afraid");
    PairSpace sums;
    for (size_t i = pair.first; i < pair.end; ++i) {
      CountRow(state_.StatusList[i], settings.syncMethod, settings.option, settings.deleteFiles,
               settings.keepInTrash, sums);
    }
    if (place < kSpaceTableSize)
      plan_.SpaceTable[place] = sums;
    else
      plan_.UncheckedRows = plan_.UncheckedRows || HasWork(sums);
    return true;
  });
  plan_.LastPairIndex = std::min(place, kSpaceTableSize - 1);
}

int64_t UpdatePlanner::GetDiskFree(const std::string& path) {
  return bq::GetDiskFree(fileSystem_, path);
}

void UpdatePlanner::DisplayDiskFree(const std::string& path) {
  bq::DisplayDiskFree(fileSystem_, window_, numbers_, path);
}

}  // namespace bq

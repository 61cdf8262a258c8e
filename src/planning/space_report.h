#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/fs_status.h"
#include "core/status_row.h"
#include "planning/number_format.h"
#include "planning/space_plan.h"

namespace bq {

// The free bytes of the volume that holds a pair's root; -1 when unknown.
using FreeSpaceOfRoot = std::function<int64_t(const std::string& root)>;

// What the report reads besides the sums: the pairs list (line 2i the source root of
// pair i, line 2i+1 its destination root), the status list's row count, the free
// space of the roots and the directories that could not be read.
struct ReportInputs {
  const std::vector<std::string>& pairs;
  size_t statusRowCount;
  const FreeSpaceOfRoot& freeSpaceOf;
  const NumberFormat& numbers;
  const std::vector<std::string>& unreadableDirs;
};

// Said of a pair with nothing to do when a directory in either of its trees could not
// be read: what it holds is unknown, so the pair is not known to be up to date.
inline constexpr char kNotEveryDirectoryRead[] = "Not every directory could be read.";

// The report's first lines while directories could not be read: one line naming each,
// then an empty line; none otherwise. First, because a memo is read from the top and
// its end may lie below what it shows.
std::vector<std::string> UnreadableDirsLines(const std::vector<std::string>& unreadableDirs);

// Rows named by NotHeldLines at most; the rest are counted.
inline constexpr size_t kNotHeldLinesShown = 20;

// The report's last lines where rows were found that the drive they write to cannot hold
// (StatusRow::NotHeld): an empty line, then "Cannot be copied: CAPTION (REASON)" for each
// of the first kNotHeldLinesShown, and "... and N more" for the rest; none without such a
// row. `reasons` is RunState::NotHeldReasons; a row whose place lies past it is left out.
std::vector<std::string> NotHeldLines(const StatusRows& rows, const std::vector<FsStatus>& reasons);

// "Conflicts left alone : N" for the conflict rows of `rows` (the remembered full
// synchronise), which a Finish leaves as they are; empty where there is none. The status
// area's word on them and the report's after a Finish.
std::string ConflictsLeftLine(const StatusRows& rows);

// The lines of Memo1 and whether Finish may be pressed.
struct SpaceReport {
  std::vector<std::string> lines;
  bool finishEnabled = false;
};

// Each side is checked on its own against the whole free space of its volume: "Yes."
// only when the volume has more free bytes than the side needs. A root missing from
// the pairs list cannot be checked and says "No.". A pair below whose roots a directory
// could not be read never says "All files up to date.", but kNotEveryDirectoryRead in
// its place (its verdict stays "up to date": there is nothing to copy). Each writer
// sets the verdicts of the pairs it reports and nothing else of `plan`. The project
// writers keep Finish disabled while `plan.UncheckedRows` is set.

// A single pair: the sums are `plan.FilesThatDiffer`, `plan.SourceBytesNeeded` and
// `destinationBytes`; the source side is checked in full synchronise only.
SpaceReport WriteSinglePairReport(PlanState& plan, int64_t destinationBytes, bool fullSync,
                                  const ReportInputs& inputs);

// A whole project in one way or master synchronise: pairs 0 to `plan.LastPairIndex`.
SpaceReport WriteProjectReport(PlanState& plan, const ReportInputs& inputs);

// A whole project in full synchronise: each pair's destination side, then its source
// side.
SpaceReport WriteFullSyncProjectReport(PlanState& plan, const ReportInputs& inputs);

}  // namespace bq

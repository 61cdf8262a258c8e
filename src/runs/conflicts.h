#pragma once

#include <string>
#include <vector>

#include "core/run_state.h"

namespace bq {

// The log's status lines of the conflict rows of the status list (a remembered full
// synchronise): one per row, naming the file on both sides. An unattended run that
// lists any ends with 1, so that somebody decides.
std::vector<std::string> ConflictStatusLines(const RunState& state);

// The report's word on them: "Conflicts left alone : N", or nothing without conflict rows.
std::vector<std::string> ConflictReportLines(const RunState& state);

}  // namespace bq

/*
 * Turns the conflict rows of a status list into text, going pair by pair for the log because rows
 * hold only relative names, and over the whole list for the report.
 */
#include "runs/conflicts.h"

#include "core/pair_cursor.h"
#include "planning/space_report.h"

namespace bq {

std::vector<std::string> ConflictStatusLines(const RunState& state) {
  std::vector<std::string> lines;
  ForEachPair(state, [&](const PairRows& pair, const PairRoots& roots) {
    for (size_t i = pair.first; i < pair.end; ++i) {
      const StatusRow& row = state.StatusList[i];
      if (row.Status != StatusWord::kConflict)
        continue;
      // With roots /a and /b and the relative name x.txt on both sides, the line ends in "/a/x.txt
      // <=> /b/x.txt".
      lines.push_back(
          "Status: Conflict, changed on both sides or changed on one and deleted on "
          "the other, left alone: " +
          roots.source + "/" + row.SourceRelative() + " <=> " + roots.destination + "/" +
          row.DestinationRelative());
    }
    return true;
  });
  return lines;
}

std::vector<std::string> ConflictReportLines(const RunState& state) {
  std::string line = ConflictsLeftLine(state.StatusList);
  if (line.empty())
    return {};
  return {std::move(line)};
}

}  // namespace bq

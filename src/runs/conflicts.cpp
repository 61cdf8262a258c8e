#include "runs/conflicts.h"

#include "core/pair_cursor.h"

namespace bq {

std::vector<std::string> ConflictStatusLines(const RunState& state) {
  std::vector<std::string> lines;
  ForEachPair(state, [&](const PairRows& pair, const PairRoots& roots) {
    for (size_t i = pair.first; i < pair.end; ++i) {
      const StatusRow& row = state.StatusList[i];
      if (row.Status != StatusWord::kConflict)
        continue;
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
  const size_t conflicts = ConflictStatusLines(state).size();
  if (conflicts == 0)
    return {};
  return {"Conflicts left alone : " + std::to_string(conflicts)};
}

}  // namespace bq

#include "runs/conflicts.h"

namespace bq {

std::vector<std::string> ConflictStatusLines(const RunState& state) {
  std::vector<std::string> lines;
  std::string sourceRoot = state.SourceRoot;
  std::string destinationRoot = state.DestinationRoot;
  size_t pairLine = 0;
  for (const StatusRow& row : state.StatusList) {
    if (state.WholeProject && row.OpensPair()) {
      if (pairLine + 1 < state.PairsList.size()) {
        sourceRoot = state.PairsList[pairLine];
        destinationRoot = state.PairsList[pairLine + 1];
      }
      pairLine += 2;
      continue;
    }
    if (row.Status != StatusWord::kConflict)
      continue;
    lines.push_back(
        "Status: Conflict, changed on both sides or changed on one and deleted on "
        "the other, left alone: " +
        sourceRoot + "/" + row.SourceRelative() + " <=> " + destinationRoot + "/" +
        row.DestinationRelative());
  }
  return lines;
}

}  // namespace bq

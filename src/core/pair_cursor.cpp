/*
 * Walks the status list once, cutting it at the pair headers; the overload for a run state adds
 * each pair's roots and passes the visitor's answer back, so either can end the walk.
 */
#include "core/pair_cursor.h"

namespace bq {

void ForEachPair(const StatusRows& rows, bool wholeProject, const PairRowsVisit& visit) {
  if (!wholeProject) {
    visit(PairRows{0, 0, rows.size(), false});
    return;
  }
  // The pair open so far: the loose rows until the first header opens pair 0.
  PairRows open{0, 0, 0, true};
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].OpensPair())
      continue;
    open.end = i;
    // An empty pair is still visited; only an empty loose stretch is skipped.
    if ((!open.loose || open.Size() > 0) && !visit(open))
      return;
    // With headers at rows 0 and 3, pair 0 gets rows [1, 3) and pair 1 starts at row 4.
    open = PairRows{open.loose ? 0 : open.index + 1, i + 1, i + 1, false};
  }
  open.end = rows.size();
  if (!open.loose || open.Size() > 0)
    visit(open);
}

void ForEachPair(const RunState& state, const PairVisit& visit) {
  const PairRoots runRoots{state.SourceRoot, state.DestinationRoot};
  ForEachPair(state.StatusList, state.WholeProject, [&](const PairRows& pair) {
    if (!state.WholeProject || pair.loose)
      return visit(pair, runRoots);
    const size_t line = 2 * pair.index;
    if (line + 1 >= state.PairsList.size())
      return false;
    return visit(pair, PairRoots{state.PairsList[line], state.PairsList[line + 1]});
  });
}

}  // namespace bq

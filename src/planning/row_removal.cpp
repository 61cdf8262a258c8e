/*
 * Compacts the rows and their selection flags together in place, sweeping until nothing more is
 * removed.
 */
#include "planning/row_removal.h"

namespace bq {

int RemoveSelectedRows(StatusRows& rows, std::vector<bool>& selected) {
  selected.resize(rows.size(), false);
  int passes = 0;
  for (;;) {
    size_t kept = 0;
    bool removed = false;
    bool passOver = false;  // the row that moved up into a freed index
    for (size_t i = 0; i < rows.size(); ++i) {
      // Five adjacent selected entries lose the first, third and fifth, then the second, then the
      // fourth: three passes counted, plus a last one that finds nothing.
      const bool remove = !passOver && selected[i] && !rows[i].IsHeader();
      passOver = remove;
      if (remove) {
        removed = true;
        continue;
      }
      if (kept != i) {
        rows[kept] = std::move(rows[i]);
        selected[kept] = selected[i];
      }
      ++kept;
    }
    rows.resize(kept);
    selected.resize(kept);
    if (!removed)
      return passes;
    ++passes;
  }
}

}  // namespace bq

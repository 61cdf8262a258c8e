#pragma once

#include <vector>

#include "core/status_row.h"

namespace bq {

// Takes the selected entry rows out of `rows`, keeping the order of the rest; header
// rows stay, selected or not. `selected` has one flag per row and is kept in step with
// `rows`, so afterwards it marks the header rows that are still selected.
//
// Works in passes like a walk that deletes from a list as it goes: after a deletion the
// row that moved up into the freed place is passed over and met in the next pass.
// Passes repeat until one removes nothing. Returns the number of passes that removed a
// row. Each pass costs one sweep, and a run of k adjacent selected rows halves in every
// pass, so the whole costs O(n log n) rather than one shift of the list per row.
int RemoveSelectedRows(StatusRows& rows, std::vector<bool>& selected);

}  // namespace bq

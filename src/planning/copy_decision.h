#pragma once

#include <cstddef>

#include "core/copy_option.h"
#include "core/files_layout_controls.h"
#include "core/row_copies.h"
#include "core/run_state.h"
#include "core/status_row.h"

namespace bq {

// True when status-list row `row` is to be copied under the copy option `controls` has
// checked at this call, so that an option changed while a copy runs applies to the rows
// still to come. An index past the list, or a row without a status, is not copied.
bool CopyFileUsingCurrentSettings(const RunState& state, FilesLayoutControls& controls, size_t row);

// True for the rows that Finish deletes while "Delete files" is ticked: "To delete" in
// master synchronise and in one way (which lists it only where a name changed its kind),
// "To delete ->" and "<- To delete" in full synchronise. "<- To delete" deletes on the
// source side.
bool IsDeletionRow(SyncMethodKind method, StatusWord word);

}  // namespace bq

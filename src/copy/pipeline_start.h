#pragma once

#include <memory>

#include "copy/copy_pipeline.h"
#include "core/file_system.h"
#include "core/files_layout_controls.h"
#include "core/run_state.h"

namespace bq {

// The workers a copy starts with, and whether they delete rows too (where the copy must
// stop them once "Delete files" is unticked).
struct WorkersAhead {
  std::unique_ptr<CopyPipeline> pipeline;
  bool deletes = false;
};

// The pipeline that copies (and, unless `keptInTrash`, deletes) the rows of the status
// list ahead of the copy's turns, by the decisions the turns will make unless the operator
// changes the copy option meanwhile (never a case twin's row, nor a kind clash's, which are
// the turns' own), within the bounds that the sides' free space and the process's
// descriptors leave, with fewer workers where a side written is on FUSE and the user did
// not choose the count (WorkersOnFuse); none (a null pipeline) with one worker thread,
// over a file system that prepares nothing, or with fewer than two rows to do. The rows and
// `fileSystem` are borrowed for the pipeline's life; the rows must not change meanwhile.
// On the copy's own thread.
WorkersAhead StartWorkers(const RunState& state, FilesLayoutControls& layout,
                          FileSystem& fileSystem, bool keptInTrash);

}  // namespace bq

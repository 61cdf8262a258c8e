#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "copy/copy_pipeline.h"
#include "copy/row_outcome.h"
#include "copy/row_sides.h"
#include "core/file_system.h"
#include "core/seen_file.h"

namespace bq {

// Creates directory `path` and the missing ones above it, each with the mode of the
// directory at the same place above `like` (FileSystem::CreateDir), never climbing above
// the root; appends each one made to `madeNow` where given, outermost first. Returns how
// many it made. One that exists (another worker's, say) ends the climb: whatever lies
// above it exists too. Gives up quietly: the copy that needed it then fails. `path` comes
// back shortened.
int64_t MakeDirectories(FileSystem& fileSystem, std::string& path, std::string like,
                        std::vector<std::string>* madeNow = nullptr);

// The directories of a row's copy: those above `sides.target` that are missing, made
// like those above `sides.source`. Returns how many it made.
int64_t MakeRowDirectories(FileSystem& fileSystem, const CopySides& sides);

// A worker's whole copy row, on a worker: the copy prepared, its directories made where
// they are missing, and the copy named with every last check of the row's turn
// (CopyPrepared). Nothing once the pipeline is stopping (nullptr). A failure sets
// `work.holdBack`: the turn meets it again and answers it before any row after it starts.
std::unique_ptr<RowOutcome> CopyAhead(FileSystem& fileSystem, const CopySides& sides,
                                      const SeenFile& expected, PipelineWork& work);

// A worker's deletion row: the file the scan saw and nothing else, through the same port
// as the row's turn, so that what keeps it (and the journal) sees no difference. The
// directories it empties are the turns' to remove, in row order. Nothing once the
// pipeline is stopping; a failure holds back as CopyAhead's does.
std::unique_ptr<RowOutcome> DeleteAhead(FileSystem& fileSystem, DeletionSides sides,
                                        const SeenFile& expected, PipelineWork& work);

}  // namespace bq

#pragma once

#include <cstddef>
#include <string>

#include "core/file_system.h"
#include "core/run_state.h"

namespace bq {

// Marks the rows of one pair's comparison, from `firstRow` of RunState::StatusList on,
// that the drive they write to cannot hold (StatusRow::NotHeld, by WhyDriveCannotHold),
// their reasons appended to RunState::NotHeldReasons as the copy would give them: the
// destination's drive for each row that copies there, and in full synchronise the
// source's for the "<-" rows. `sourceRoot` and `destinationRoot` end in "/". Of two names
// that differ only in case, the one the drive holds or gets first takes the name; a twin
// that differs from it only in a directory's name is not foretold (its copy fails as
// changed since the scan). Empties NotHeldReasons where `firstRow` is 0.
//
// Asks each side's facts once (FileSystem::DriveFactsOf): where neither is known nothing
// more is done, so that a pair of Linux file systems costs no more than before. On a
// drive that holds no link or no large file each file row costs a look at the file it
// copies, and a case twin one at its target. Runs on the status run's thread.
void MarkRowsDrivesCannotHold(FileSystem& fs, RunState& state, size_t firstRow,
                              const std::string& sourceRoot, const std::string& destinationRoot);

}  // namespace bq

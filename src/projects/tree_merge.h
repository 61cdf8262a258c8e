#pragma once

#include "projects/project_tree.h"

namespace bq {

// Adds to `into` what `from` holds and `into` lacks, so that two windows' trees saved
// one after the other lose nothing of either: a project of `from` whose caption no
// project of `into` has is appended whole; of a project both have, each pair whose
// caption the project of `into` lacks is appended with its children. What both hold
// stays as `into` has it (its masks included). Where `base` is given (the file as `into`
// last read or wrote it), a node `into` lacks that `base` holds exactly as `from` does
// was deleted here, and the other window did not touch it: it stays deleted. Nodes of
// `into` are never removed or moved, so pointers to them stay valid. Returns whether
// anything was added.
bool AddMissingNodes(ProjectTree& into, const ProjectTree& from, const ProjectTree* base = nullptr);

}  // namespace bq

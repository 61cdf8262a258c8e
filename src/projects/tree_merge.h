#pragma once

#include "projects/project_tree.h"

namespace bq {

// Adds to `into` what `from` holds and `into` lacks, so that two windows' trees saved
// one after the other lose nothing of either: a project of `from` whose caption no
// project of `into` has is appended whole; of a project both have, each pair whose
// caption the project of `into` lacks is appended with its children. What both hold
// stays as `into` has it (its masks included). Nodes of `into` are never removed or
// moved, so pointers to them stay valid. Returns whether anything was added.
bool AddMissingNodes(ProjectTree& into, const ProjectTree& from);

}  // namespace bq

#pragma once

#include <optional>
#include <string>

#include "core/message_sink.h"
#include "projects/project_tree.h"

namespace bq {

// The two questions the runs ask of project tree nodes. Both read
// captions only, so they may run on a project run's worker thread while the tree is
// held unchanged.

// ReturnKatalog's sides.
enum class KatalogSide { kSourceSide = 0, kDestinationSide = 1 };
using enum KatalogSide;

// Whether `selected` (the selected node of TreeView1; nullptr when none) may be run.
// nullptr: false without a message. A caption beginning with "Exclude" or "Filter",
// in exactly that case, shows kFilterSelectedMessage and gives false.
bool A_ValidTreeviewNode(const ProjectNode* selected, MessageSink& sink);

// The source (the caption before its first " <=>") or the destination (the caption
// from four bytes after the first byte of its first "<=>", whole: a path cut short
// could name another directory) of a pair node. When the searched text is missing,
// shows kInternalErrorMessage, requests the end of the program with kExitFatal and
// returns nullopt: the caller must stop its run at once.
std::optional<std::string> ReturnKatalog(const ProjectNode& node, KatalogSide side,
                                         MessageSink& sink);

}  // namespace bq

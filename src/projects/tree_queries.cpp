/*
 * Answers from a node's caption alone whether a run may start on it and which directory stands on
 * either side of its arrow.
 */
#include "projects/tree_queries.h"

#include <string_view>

#include "projects/projects_messages.h"

namespace bq {

bool A_ValidTreeviewNode(const ProjectNode* selected, MessageSink& sink) {
  if (selected == nullptr)
    return false;
  std::string_view caption = selected->Caption();
  if (caption.starts_with("Exclude") || caption.starts_with("Filter")) {
    sink.ShowMessage(kFilterSelectedMessage);
    return false;
  }
  return true;
}

std::optional<std::string> ReturnKatalog(const ProjectNode& node, KatalogSide side,
                                         MessageSink& sink) {
  std::string_view caption = node.Caption();
  // The source search includes the space before the arrow, so the returned path does not end in
  // it.
  const std::string_view arrow = side == kSourceSide ? " <=>" : "<=>";
  size_t at = caption.find(arrow);
  if (at == std::string_view::npos) {
    sink.ShowMessage(kInternalErrorMessage);
    sink.RequestProgramEnd(kExitFatal);
    return std::nullopt;
  }
  if (side == kSourceSide)
    return std::string(caption.substr(0, at));
  size_t start = at + 4;  // the arrow and the one byte after it, normally a space
  // In "/a <=> /b" the arrow is at 3, so the destination starts at 7. A caption ending with its
  // arrow puts start past the end, where substr would throw.
  if (start >= caption.size())
    return std::string();
  return std::string(caption.substr(start));
}

}  // namespace bq

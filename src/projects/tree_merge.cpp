#include "projects/tree_merge.h"

#include <string_view>

namespace bq {
namespace {

ProjectNode* ChildCaptioned(const ProjectTree& tree, const ProjectNode* parent,
                            std::string_view caption) {
  const int count = parent != nullptr ? parent->ChildCount() : tree.ProjectCount();
  for (int row = 0; row < count; ++row) {
    ProjectNode* node = parent != nullptr ? parent->Child(row) : tree.Project(row);
    if (node->Caption() == caption)
      return node;
  }
  return nullptr;
}

void AppendCopy(ProjectTree& into, ProjectNode* parent, const ProjectNode& node) {
  ProjectNode* copy = into.Append(parent, node.Caption());
  for (int row = 0; row < node.ChildCount(); ++row)
    AppendCopy(into, copy, *node.Child(row));
}

}  // namespace

bool AddMissingNodes(ProjectTree& into, const ProjectTree& from) {
  bool added = false;
  for (int p = 0; p < from.ProjectCount(); ++p) {
    const ProjectNode& project = *from.Project(p);
    ProjectNode* ours = ChildCaptioned(into, nullptr, project.Caption());
    if (ours == nullptr) {
      AppendCopy(into, nullptr, project);
      added = true;
      continue;
    }
    for (int row = 0; row < project.ChildCount(); ++row) {
      const ProjectNode& pair = *project.Child(row);
      if (ChildCaptioned(into, ours, pair.Caption()) != nullptr)
        continue;
      AppendCopy(into, ours, pair);
      added = true;
    }
  }
  return added;
}

}  // namespace bq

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

bool SameNode(const ProjectNode& a, const ProjectNode& b) {
  if (a.Caption() != b.Caption() || a.ChildCount() != b.ChildCount())
    return false;
  for (int row = 0; row < a.ChildCount(); ++row) {
    if (!SameNode(*a.Child(row), *b.Child(row)))
      return false;
  }
  return true;
}

// Whether `node` of the other window's tree is in the base as it is there: then this
// window's tree lacks it because it was deleted here.
bool DeletedHere(const ProjectTree* base, const ProjectNode* baseParent, bool projectLevel,
                 const ProjectNode& node) {
  if (base == nullptr || (!projectLevel && baseParent == nullptr))
    return false;
  const ProjectNode* was =
      ChildCaptioned(*base, projectLevel ? nullptr : baseParent, node.Caption());
  return was != nullptr && SameNode(*was, node);
}

}  // namespace

bool AddMissingNodes(ProjectTree& into, const ProjectTree& from, const ProjectTree* base) {
  bool added = false;
  for (int p = 0; p < from.ProjectCount(); ++p) {
    const ProjectNode& project = *from.Project(p);
    ProjectNode* ours = ChildCaptioned(into, nullptr, project.Caption());
    if (ours == nullptr) {
      if (DeletedHere(base, nullptr, true, project))
        continue;
      AppendCopy(into, nullptr, project);
      added = true;
      continue;
    }
    const ProjectNode* baseProject =
        base != nullptr ? ChildCaptioned(*base, nullptr, project.Caption()) : nullptr;
    for (int row = 0; row < project.ChildCount(); ++row) {
      const ProjectNode& pair = *project.Child(row);
      if (ChildCaptioned(into, ours, pair.Caption()) != nullptr ||
          DeletedHere(base, baseProject, false, pair))
        continue;
      AppendCopy(into, ours, pair);
      added = true;
    }
  }
  return added;
}

}  // namespace bq

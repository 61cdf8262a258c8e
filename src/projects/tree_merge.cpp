/*
 * Merges two project trees in one pass over projects and then their pairs, matching nodes by exact
 * caption. What lies below a pair is not merged on its own: it is copied with the pair, or
 * compared when deciding on a deletion.
 */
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

// Whether `node` of the other window's tree is what the base held there (`was`): then
// this window's tree lacks it because it was deleted here.
bool DeletedHere(const ProjectNode* was, const ProjectNode& node) {
  return was != nullptr && SameSubtrees(*was, node);
}

}  // namespace

bool AddMissingNodes(ProjectTree& into, const ProjectTree& from, const ProjectTree* base) {
  bool added = false;
  for (int p = 0; p < from.ProjectCount(); ++p) {
    const ProjectNode& project = *from.Project(p);
    ProjectNode* ours = ChildCaptioned(into, nullptr, project.Caption());
    const ProjectNode* was =
        base != nullptr ? ChildCaptioned(*base, nullptr, project.Caption()) : nullptr;
    if (ours == nullptr) {
      // If base and from both hold project A with only pair P, A stays deleted; if from has gained
      // pair Q since, the subtrees differ and A comes back whole, P included.
      if (DeletedHere(was, project))
        continue;
      AppendCopy(into, nullptr, project);
      added = true;
      continue;
    }
    for (int row = 0; row < project.ChildCount(); ++row) {
      const ProjectNode& pair = *project.Child(row);
      // The test of was must come first: with a null parent ChildCaptioned would search the
      // projects of base, not a project's pairs.
      if (ChildCaptioned(into, ours, pair.Caption()) != nullptr ||
          (was != nullptr && DeletedHere(ChildCaptioned(*base, was, pair.Caption()), pair)))
        continue;
      AppendCopy(into, ours, pair);
      added = true;
    }
  }
  return added;
}

}  // namespace bq

/*
 * Keeps a forest of captions under one hidden root and translates between node pointers and flat
 * pre-order numbers. Each node carries the size of its subtree; Insert and Delete correct that
 * size along the whole path up to the root, and NodeAt and IndexOf rely on it to step over
 * siblings without visiting what lies below them. Methods that take a node first climb its parent
 * links to see whether they end at this tree's root.
 */
#include "projects/project_tree.h"

#include <algorithm>

namespace bq {

ProjectNode* ProjectNode::Parent() const {
  // The hidden root has level -1, so a project, whose parent_ is that root, reports no parent.
  return (parent_ != nullptr && parent_->level_ >= kProjectLevel) ? parent_ : nullptr;
}

ProjectNode* ProjectNode::Child(int row) const {
  if (row < 0 || row >= ChildCount())
    return nullptr;
  return children_[static_cast<size_t>(row)].get();
}

int ProjectNode::Row() const {
  if (parent_ == nullptr)
    return -1;
  const auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const std::unique_ptr<ProjectNode>& n) { return n.get() == this; });
  return static_cast<int>(it - siblings.begin());
}

ProjectTree::ProjectTree() : root_(std::string(), kProjectLevel - 1, nullptr) {}

int ProjectTree::EntryCount() const {
  int count = 0;
  for (const auto& project : root_.children_)
    count += 1 + project->ChildCount();
  return count;
}

ProjectNode* ProjectTree::NodeAt(int index) const {
  if (index < 0 || index >= NodeCount())
    return nullptr;
  // Skips whole subtrees by their sizes, so the cost is the siblings passed on the way
  // down, not the index.
  const ProjectNode* current = &root_;
  int remaining = index;
  // The range check above guarantees that some child covers `remaining` at each level, which is
  // what ends this loop. With projects A and B of one standard pair each (size 4 each), index 5
  // passes A, leaving 1, enters B, leaving 0, and returns B's pair.
  while (true) {
    for (const auto& child : current->children_) {
      if (remaining < child->subtreeSize_) {
        if (remaining == 0)
          return child.get();
        remaining -= 1;
        current = child.get();
        break;
      }
      remaining -= child->subtreeSize_;
    }
  }
}

bool ProjectTree::Contains(const ProjectNode* node) const {
  if (node == nullptr)
    return false;
  // Reads through `node`, so the pointer must not be to a node already deleted.
  while (node->parent_ != nullptr)
    node = node->parent_;
  return node == &root_;
}

int ProjectTree::IndexOf(const ProjectNode* node) const {
  if (!Contains(node) || node == &root_)
    return -1;
  int index = 0;
  // Adds up the subtrees standing before the node on each level: for B's pair in the example of
  // NodeAt, 1 for B itself and 4 for A give 5.
  for (const ProjectNode* n = node; n->parent_ != nullptr; n = n->parent_) {
    for (const auto& sibling : n->parent_->children_) {
      if (sibling.get() == n)
        break;
      index += sibling->subtreeSize_;
    }
    if (n->parent_ != &root_)
      index += 1;  // the parent itself precedes its children
  }
  return index;
}

ProjectNode* ProjectTree::Insert(ProjectNode* parent, int row, std::string caption) {
  ProjectNode* owner = parent == nullptr ? &root_ : parent;
  // The root passes with level -1, which makes its new child a project of level 0.
  if (!Contains(owner) || owner->level_ >= kMaskLevel)
    return nullptr;
  if (row < -1 || row > owner->ChildCount())
    return nullptr;
  auto node =
      std::unique_ptr<ProjectNode>(new ProjectNode(std::move(caption), owner->level_ + 1, owner));
  ProjectNode* result = node.get();
  auto at = row == -1 ? owner->children_.end() : owner->children_.begin() + row;
  owner->children_.insert(at, std::move(node));
  for (ProjectNode* n = owner; n != nullptr; n = n->parent_)
    n->subtreeSize_ += 1;
  return result;
}

ProjectNode* ProjectTree::AppendPair(ProjectNode* project, std::string pairCaption,
                                     std::string_view includeMasks, std::string_view excludeMasks) {
  // With this check passed, none of the three appends below can be refused.
  if (!Contains(project) || project->level_ != kProjectLevel)
    return nullptr;
  ProjectNode* pair = Append(project, std::move(pairCaption));
  Append(pair, FilterCaption(includeMasks));
  Append(pair, ExcludeCaption(excludeMasks));
  return pair;
}

bool ProjectTree::Delete(ProjectNode* node) {
  if (!Contains(node) || node == &root_)
    return false;
  // Taken before the erase, which destroys the node and its subtree.
  const int removed = node->subtreeSize_;
  ProjectNode* owner = node->parent_;
  for (ProjectNode* n = owner; n != nullptr; n = n->parent_)
    n->subtreeSize_ -= removed;
  owner->children_.erase(owner->children_.begin() + node->Row());
  return true;
}

void ProjectTree::Clear() {
  root_.children_.clear();
  root_.subtreeSize_ = 1;
}

// A project without pairs passes, and captions are not looked at.
bool ProjectTree::HasStandardShape() const {
  for (const auto& project : root_.children_) {
    for (const auto& pair : project->children_) {
      if (pair->ChildCount() != 2)
        return false;
      for (const auto& mask : pair->children_) {
        if (mask->ChildCount() != 0)
          return false;
      }
    }
  }
  return true;
}

bool SameSubtrees(const ProjectNode& a, const ProjectNode& b) {
  // Equal child counts make each Child(row) below non-null on both sides.
  if (a.Caption() != b.Caption() || a.ChildCount() != b.ChildCount())
    return false;
  for (int row = 0; row < a.ChildCount(); ++row) {
    if (!SameSubtrees(*a.Child(row), *b.Child(row)))
      return false;
  }
  return true;
}

bool operator==(const ProjectTree& a, const ProjectTree& b) {
  return SameSubtrees(a.root_, b.root_);
}

// ExtractMaskText takes the masks back out between the first "(" and the last character, so this
// form must match it: "Filter (*.*)" gives "*.*".
std::string FilterCaption(std::string_view includeMasks) {
  std::string caption = "Filter (";
  caption += includeMasks;
  caption += ')';
  return caption;
}

std::string ExcludeCaption(std::string_view excludeMasks) {
  std::string caption = "Exclude (";
  caption += excludeMasks;
  caption += ')';
  return caption;
}

std::string PairCaption(std::string_view source, std::string_view destination) {
  std::string caption(source);
  caption += " <=> ";
  caption += destination;
  return caption;
}

}  // namespace bq

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// Levels of the project tree.
inline constexpr int kProjectLevel = 0;
inline constexpr int kPairLevel = 1;
inline constexpr int kMaskLevel = 2;  // the Filter node, then the Exclude node

class ProjectTree;

// One node of the project tree: a caption and an ordered list of children. Owned by
// its parent (a project by the tree). A node pointer stays valid until the node or one
// of its ancestors is deleted or the tree is cleared; inserting or deleting other
// nodes does not move it.
class ProjectNode {
 public:
  ProjectNode(const ProjectNode&) = delete;
  ProjectNode& operator=(const ProjectNode&) = delete;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption) { caption_ = std::move(caption); }

  // 0 project, 1 directory pair, 2 Filter or Exclude node.
  int Level() const { return level_; }
  // nullptr for a project.
  ProjectNode* Parent() const;
  int ChildCount() const { return static_cast<int>(children_.size()); }
  // nullptr when `row` is out of range.
  ProjectNode* Child(int row) const;
  // The position among its siblings (projects: among the top level).
  int Row() const;

 private:
  friend class ProjectTree;
  ProjectNode(std::string caption, int level, ProjectNode* parent)
      : caption_(std::move(caption)), level_(level), parent_(parent) {}

  std::string caption_;
  int level_;
  ProjectNode* parent_;  // the tree's hidden root for a project
  int subtreeSize_ = 1;  // this node and everything below it
  std::vector<std::unique_ptr<ProjectNode>> children_;
};

// The project tree: an ordered forest of at most three levels, numbered in pre-order
// from 0 (a project, its first pair, that pair's Filter and Exclude nodes, the next
// pair, ...). The flat number is the command line's item number and the position the
// whole-project run counts with: in a tree of standard shape, pair k of the project at
// p stands at p + 1 + 3k, its Filter node at p + 2 + 3k and its Exclude node at
// p + 3 + 3k.
//
// The model enforces only the level limit; the shape rule (every pair has exactly a
// Filter and an Exclude child) is kept by its users: the file reader, AddPair and the
// tree editing. HasStandardShape() checks it.
//
// Not synchronised. Const members only read, so any number of threads may read at
// once; a change must not overlap any other call (the project runs read the tree from
// their worker thread, so edits are held back while a run holds Busy).
class ProjectTree {
 public:
  ProjectTree();
  ProjectTree(const ProjectTree&) = delete;
  ProjectTree& operator=(const ProjectTree&) = delete;

  // Every node, in pre-order.
  int NodeCount() const { return root_.subtreeSize_ - 1; }
  // Project nodes plus pair nodes: the entry count of the projects file.
  int EntryCount() const;
  int ProjectCount() const { return root_.ChildCount(); }
  // nullptr when `row` is out of range.
  ProjectNode* Project(int row) const { return root_.Child(row); }

  // The node at pre-order position `index`; nullptr when there is none.
  ProjectNode* NodeAt(int index) const;
  // The pre-order position of `node`; -1 for nullptr or a node of another tree.
  int IndexOf(const ProjectNode* node) const;
  // True when `node` is a live node of this tree.
  bool Contains(const ProjectNode* node) const;

  // Inserts a node with `caption` as child number `row` of `parent` (nullptr: a
  // project at the top level); row -1 appends. Returns the new node, or nullptr and
  // changes nothing when `parent` is a level-2 node or not in this tree, or `row` is
  // out of range (0 to the child count, or -1).
  ProjectNode* Insert(ProjectNode* parent, int row, std::string caption);
  ProjectNode* Append(ProjectNode* parent, std::string caption) {
    return Insert(parent, -1, std::move(caption));
  }
  ProjectNode* AppendProject(std::string name) { return Insert(nullptr, -1, std::move(name)); }
  // Appends a pair captioned `pairCaption` to `project` with its two children
  // "Filter (" include ")" and "Exclude (" exclude ")". nullptr when `project` is not a
  // project of this tree.
  ProjectNode* AppendPair(ProjectNode* project, std::string pairCaption,
                          std::string_view includeMasks, std::string_view excludeMasks);

  // Deletes `node` with everything below it. False, and nothing changes, when `node`
  // is not in this tree. Pointers to the deleted nodes become invalid.
  bool Delete(ProjectNode* node);
  void Clear();

  // Every pair has exactly two children and no level-2 node has children.
  bool HasStandardShape() const;

  // Same captions in the same forest.
  friend bool operator==(const ProjectTree& a, const ProjectTree& b);

 private:
  ProjectNode root_;  // level -1, never shown, never numbered
};

// Whether `a` and `b` hold the same captions in the same shape below them, their own too.
bool SameSubtrees(const ProjectNode& a, const ProjectNode& b);

// "Filter (" masks ")" and "Exclude (" masks ")": the captions of a pair's children.
std::string FilterCaption(std::string_view includeMasks);
std::string ExcludeCaption(std::string_view excludeMasks);
// source " <=> " destination.
std::string PairCaption(std::string_view source, std::string_view destination);

}  // namespace bq

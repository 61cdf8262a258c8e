#pragma once

#include <QAbstractItemModel>
#include <QPixmap>
#include <array>
#include <functional>

#include "projects/project_tree.h"

namespace bq {

// TreeView1's view of the project tree: one column, the captions and the pictures of
// the image list Small (an icon whose Selected mode is the selected image). Captions
// are edited through the view's delegate, never through setData. Does not own the
// tree. Whoever changes the tree's structure calls Reset afterwards, a caption's
// changer NodeChanged. UI thread only.
class ProjectTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit ProjectTreeModel(ProjectTree* tree, QObject* parent = nullptr);

  // The image rule's numbers, for tests and tools.
  static constexpr int kImageIndexRole = Qt::UserRole + 1;
  static constexpr int kSelectedIndexRole = Qt::UserRole + 2;

  void Reset();
  // Asks the view to draw `node` again (its caption, image or expanded state changed).
  void NodeChanged(const ProjectNode* node);
  // Whether the view shows `index` expanded; without it nothing counts as expanded.
  void SetExpandedQuery(std::function<bool(const QModelIndex&)> isExpanded) {
    isExpanded_ = std::move(isExpanded);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QModelIndex IndexOf(const ProjectNode* node) const;
  static ProjectNode* NodeOf(const QModelIndex& index);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  ProjectTree* tree_;
  std::array<QPixmap, 4> small_;
  std::function<bool(const QModelIndex&)> isExpanded_;
};

}  // namespace bq

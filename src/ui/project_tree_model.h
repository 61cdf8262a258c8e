#pragma once

#include <QAbstractItemModel>

#include "projects/project_tree.h"

namespace bq {

// TreeView1's view of the project tree: one column, the captions. Does not own the
// tree. Whoever changes the tree calls Reset afterwards. UI thread only.
class ProjectTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit ProjectTreeModel(ProjectTree* tree, QObject* parent = nullptr);

  void Reset();
  QModelIndex IndexOf(const ProjectNode* node) const;
  static ProjectNode* NodeOf(const QModelIndex& index);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  ProjectTree* tree_;
};

}  // namespace bq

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
// tree. A structural change goes through AppendRow or RemoveRow, so that the view keeps
// what it shows expanded and selected elsewhere; a change it does not describe (a
// reload) is followed by Reset, a caption's change by NodeChanged. UI thread only.
class ProjectTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit ProjectTreeModel(ProjectTree* tree, QObject* parent = nullptr);

  // The image rule's numbers, for tests and tools.
  static constexpr int kImageIndexRole = Qt::UserRole + 1;
  static constexpr int kSelectedIndexRole = Qt::UserRole + 2;

  void Reset();
  // Runs `append`, which adds one node (with what lies below it) as the last child of
  // `parent` (nullptr: a last project), inside the model's insert signals.
  void AppendRow(const ProjectNode* parent, const std::function<void()>& append);
  // Runs `remove`, which deletes `node` with everything below it, inside the model's
  // remove signals.
  void RemoveRow(const ProjectNode* node, const std::function<void()>& remove);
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
  // The hidden header's caption, which assistive technology still reads.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  ProjectTree* tree_;
  std::array<QPixmap, 4> small_;
  std::function<bool(const QModelIndex&)> isExpanded_;
};

}  // namespace bq

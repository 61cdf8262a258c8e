/*
 * Presents the project tree to a Qt view without copying it: an index carries a node pointer, and
 * captions, counts and pictures are looked up in the tree when the view asks. IndexOf and NodeOf
 * convert between nodes and indexes, and the remaining methods rest on them. Structural changes
 * run as callbacks between Qt's begin and end signals, so rows are worked out while the tree still
 * has its earlier shape.
 */
#include "ui/project_tree_model.h"

#include <QIcon>
#include <QString>

#include "ui/shown_bytes.h"
#include "ui/tree_images.h"

namespace bq {

ProjectTreeModel::ProjectTreeModel(ProjectTree* tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), small_(DrawSmallImages()) {}

void ProjectTreeModel::NodeChanged(const ProjectNode* node) {
  const QModelIndex index = IndexOf(node);
  if (index.isValid())
    emit dataChanged(index, index);
}

Qt::ItemFlags ProjectTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

void ProjectTreeModel::Reset() {
  beginResetModel();
  endResetModel();
}

void ProjectTreeModel::AppendRow(const ProjectNode* parent, const std::function<void()>& append) {
  // The count is read before `append` raises it: a parent with 3 children announces row 3, where
  // the new child will be.
  const int row = parent != nullptr ? parent->ChildCount() : tree_->ProjectCount();
  beginInsertRows(IndexOf(parent), row, row);
  append();
  endInsertRows();
}

void ProjectTreeModel::RemoveRow(const ProjectNode* node, const std::function<void()>& remove) {
  // Row and parent are taken first, because `remove` deletes the node and the pointer dangles
  // afterwards.
  const int row = node->Row();
  beginRemoveRows(IndexOf(node->Parent()), row, row);
  remove();
  endRemoveRows();
}

ProjectNode* ProjectTreeModel::NodeOf(const QModelIndex& index) {
  return index.isValid() ? static_cast<ProjectNode*>(index.internalPointer()) : nullptr;
}

QModelIndex ProjectTreeModel::IndexOf(const ProjectNode* node) const {
  // A null node stands for the invisible root, so AppendRow can announce a new project and
  // parent() can answer for one.
  if (node == nullptr)
    return {};
  return createIndex(node->Row(), 0, const_cast<ProjectNode*>(node));
}

QModelIndex ProjectTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0)
    return {};
  ProjectNode* node = parent.isValid() ? NodeOf(parent)->Child(row) : tree_->Project(row);
  return node ? createIndex(row, 0, node) : QModelIndex();
}

QModelIndex ProjectTreeModel::parent(const QModelIndex& child) const {
  ProjectNode* node = NodeOf(child);
  return node ? IndexOf(node->Parent()) : QModelIndex();
}

int ProjectTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid())
    return tree_->ProjectCount();
  // By Qt's convention the children hang below column 0.
  return parent.column() == 0 ? NodeOf(parent)->ChildCount() : 0;
}

int ProjectTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

QVariant ProjectTreeModel::data(const QModelIndex& index, int role) const {
  ProjectNode* node = NodeOf(index);
  if (node == nullptr)
    return {};
  const bool expanded = isExpanded_ && isExpanded_(index);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return ShownText(node->Caption());
    case Qt::DecorationRole: {
      QIcon icon(small_[TreeView1GetImageIndex(*node)]);
      // The icon holds both pictures, so the view switches between them on selection without
      // asking again.
      icon.addPixmap(small_[TreeView1GetSelectedIndex(*node, expanded)], QIcon::Selected);
      return icon;
    }
    case kImageIndexRole:
      return TreeView1GetImageIndex(*node);
    case kSelectedIndexRole:
      return TreeView1GetSelectedIndex(*node, expanded);
    default:
      return {};
  }
}

}  // namespace bq

namespace bq {

QVariant ProjectTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return QStringLiteral("Projects");
  return QAbstractItemModel::headerData(section, orientation, role);
}

}  // namespace bq

#include "ui/folder_list_view.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QStyle>

namespace bq {
namespace {

// The node's directory in the file system's own form, bytes; names are converted only
// where they cross to Qt's strings (listing, captions, Path).
constexpr int kPathRole = Qt::UserRole + 1;

constexpr QDir::Filters kDirectories = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden;

QByteArray Join(const QByteArray& directory, const QByteArray& name) {
  return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

bool HasSubdirectories(const QByteArray& path) {
  return QDirIterator(QFile::decodeName(path), kDirectories).hasNext();
}

bool IsPlaceholder(const QStandardItem* item) {
  return item != nullptr && !item->data(kPathRole).isValid();
}

}  // namespace

FolderListView::FolderListView(QWidget* parent) : QTreeView(parent) {
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (model_ != nullptr)
      List(model_->itemFromIndex(index));
  });
}

FolderListView::~FolderListView() {
  Release();
}

void FolderListView::Fill() {
  Release();
  model_ = new QStandardItemModel(this);
  // The header is hidden, but assistive technology reads its caption.
  model_->setHorizontalHeaderLabels({QStringLiteral("Folders")});
  const QByteArray root = QFile::encodeName(QDir::rootPath());
  const QByteArray home = QFile::encodeName(QDir::cleanPath(QDir::homePath()));
  QStandardItem* top = model_->invisibleRootItem();
  AddNode(top, root, QDir::rootPath());
  // With HOME=/ a second entry would only repeat the first.
  if (home != root)
    AddNode(top, home, QFile::decodeName(home));
  setModel(model_);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex&) { emit Change(); });
}

void FolderListView::Release() {
  if (model_ == nullptr)
    return;
  setModel(nullptr);
  delete model_;
  model_ = nullptr;
}

QString FolderListView::Path() const {
  if (model_ == nullptr || !currentIndex().isValid())
    return {};
  return QFile::decodeName(currentIndex().data(kPathRole).toByteArray());
}

void FolderListView::SetPath(const QString& path) {
  if (model_ == nullptr || !QFileInfo(path).isDir())
    return;
  const QByteArray target = QFile::encodeName(QDir::cleanPath(path));
  // Through the home entry when the path lies under it: that is the shorter way down
  // and the entry the user is likely to have open.
  QStandardItem* node = nullptr;
  for (int row = model_->rowCount() - 1; row >= 0 && node == nullptr; --row) {
    QStandardItem* top = model_->item(row);
    const QByteArray start = top->data(kPathRole).toByteArray();
    if (target == start || target.startsWith(start.endsWith('/') ? start : start + '/'))
      node = top;
  }
  if (node == nullptr)
    return;
  const QByteArray below = target.mid(node->data(kPathRole).toByteArray().size());
  for (const QByteArray& name : below.split('/')) {
    if (name.isEmpty())
      continue;
    List(node);
    const QByteArray wanted = Join(node->data(kPathRole).toByteArray(), name);
    QStandardItem* next = nullptr;
    for (int row = 0; row < node->rowCount() && next == nullptr; ++row) {
      if (node->child(row)->data(kPathRole).toByteArray() == wanted)
        next = node->child(row);
    }
    // A directory made after its parent was listed; the listing is not read again.
    if (next == nullptr)
      next = AddNode(node, wanted, QFile::decodeName(name));
    node = next;
  }
  const QModelIndex index = node->index();
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
    expand(up);
  setCurrentIndex(index);
  scrollTo(index);
}

QStandardItem* FolderListView::AddNode(QStandardItem* parent, const QByteArray& path,
                                       const QString& caption) {
  auto* node = new QStandardItem(style()->standardIcon(QStyle::SP_DirIcon), caption);
  node->setEditable(false);
  node->setData(path, kPathRole);
  // One placeholder so the expand arrow shows; the real children wait for the user.
  if (HasSubdirectories(path)) {
    auto* placeholder = new QStandardItem;
    placeholder->setEditable(false);
    placeholder->setSelectable(false);
    node->appendRow(placeholder);
  }
  parent->appendRow(node);
  return node;
}

void FolderListView::List(QStandardItem* node) {
  if (node == nullptr || node->rowCount() != 1 || !IsPlaceholder(node->child(0)))
    return;
  node->removeRow(0);
  const QByteArray path = node->data(kPathRole).toByteArray();
  const QStringList names =
      QDir(QFile::decodeName(path)).entryList(kDirectories, QDir::Name | QDir::IgnoreCase);
  for (const QString& name : names)
    AddNode(node, Join(path, QFile::encodeName(name)), name);
}

}  // namespace bq

/*
 * Shows directories through a file system model that exists only between Fill and Release; while
 * it is null, Path returns an empty string and SetPath does nothing. Fill replaces the model, so a
 * selection does not survive it. A change of the current index, whether by the user or by SetPath,
 * is passed on as Change.
 */
#include "shell/folder_list_view.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>

namespace bq {

FolderListView::FolderListView(QWidget* parent) : QTreeView(parent) {
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
}

FolderListView::~FolderListView() {
  Release();
}

void FolderListView::Fill() {
  Release();
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(true);
  // Watching every listed directory costs an inotify watch each; a picker needs none.
  model_->setOption(QFileSystemModel::DontWatchForChanges, true);
  model_->setRootPath(QDir::rootPath());
  setModel(model_);
  for (int column = 1; column < model_->columnCount(); ++column)
    hideColumn(column);
  // setModel gives the view a new selection model, so this connection has to follow it and be made
  // again on each Fill.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex&) { emit Change(); });
  const QModelIndex home = model_->index(QDir::homePath());
  // Expanding a node does not expand its ancestors, so each one above home is opened in turn; home
  // itself stays closed.
  for (QModelIndex up = home.parent(); up.isValid(); up = up.parent())
    expand(up);
  expand(model_->index(QDir::rootPath()));
  scrollTo(home, QAbstractItemView::PositionAtTop);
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
  return QDir::toNativeSeparators(model_->filePath(currentIndex()));
}

void FolderListView::SetPath(const QString& path) {
  if (model_ == nullptr)
    return;
  const QModelIndex index = model_->index(path);
  if (!index.isValid() || !model_->isDir(index))
    return;
  setCurrentIndex(index);
  scrollTo(index);
}

}  // namespace bq

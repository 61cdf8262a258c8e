#pragma once

#include <QString>
#include <QTreeView>

class QStandardItem;
class QStandardItemModel;

namespace bq {

// A tree of the file system's directories for picking one with the mouse. The top
// level holds the root "/" and the user's home. Listed lazily: a directory's
// children are read when it is first expanded, and only once; hidden directories are
// listed like any other. Captions are read-only. UI thread only.
class FolderListView : public QTreeView {
  Q_OBJECT

 public:
  explicit FolderListView(QWidget* parent = nullptr);
  ~FolderListView() override;

  // Lists the top level anew.
  void Fill();
  // Drops the model and every listed node; the tree is empty until the next Fill.
  void Release();

  // The selected directory's path; empty with nothing selected.
  QString Path() const;
  // Selects `path` (when it names a directory) and scrolls it into view.
  void SetPath(const QString& path);

 signals:
  // The selected directory changed; Path() names the new one.
  void Change();

 private:
  QStandardItem* AddNode(QStandardItem* parent, const QByteArray& path, const QString& caption);
  // Replaces the placeholder of a node not listed yet by its subdirectories.
  void List(QStandardItem* node);

  QStandardItemModel* model_ = nullptr;
};

}  // namespace bq

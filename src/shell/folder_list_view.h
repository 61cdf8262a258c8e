#pragma once

#include <QString>
#include <QTreeView>

class QFileSystemModel;

namespace bq {

// A tree of the file system's directories for picking one with the mouse. Listed
// lazily: a directory's children are read when it is first expanded, and only once.
// The top level is the root "/"; Fill also opens the way down to the user's home so
// that it is in view. Captions are read-only. UI thread only.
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
  QFileSystemModel* model_ = nullptr;
};

}  // namespace bq

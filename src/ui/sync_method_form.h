#pragma once

#include <QDialog>

#include "core/sync_method.h"

class QPushButton;

namespace bq {

class MainWindow;

// TSyncMethodForm, "Select synchronize method": the method of a directory-page run.
// A method button sets the main window's method, its status column's caption and the
// "Delete files" box, prepares the run state and closes the dialog with Accepted;
// Cancel and Escape close it with Rejected and change nothing. Shown over the middle
// of the main window. UI thread only.
class SyncMethodForm : public QDialog {
  Q_OBJECT

 public:
  explicit SyncMethodForm(MainWindow& mainWindow);

  void FullSyncClick();
  void OneWayNormalClick();
  void MasterNormalClick();
  // The common last step of the method buttons.
  void MutualBeforeSync();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Choose(SyncMethodKind syncMethod, bool deleteFilesEnabled, const char* statusCaption);

  MainWindow& mainWindow_;
  QPushButton* fullSync_ = nullptr;
};

}  // namespace bq

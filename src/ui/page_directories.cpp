// The window's handlers of the "Choose directories" page: ">> Next" and the status run
// it starts on this thread, the swap of the two directories and the folder trees' picks.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include "ui/folder_list_view.h"
#include "ui/main_window.h"
#include "ui/shown_bytes.h"
#include "ui/sync_method_form.h"

namespace bq {

void MainWindow::NextButtonClick() {
  if (state_.Busy)
    return;
  if (static_cast<Page>(c_.PageControl1->currentIndex()) == Page::kDirectories) {
    state_.SourcePath = FieldBytes(directories_->DirPath1);
    state_.DestinationPath = FieldBytes(directories_->DirPath2);
    if (!statusRun_.CheckPaths())
      return;
    CreateSyncMethodForm();
    if (methodForm_->exec() != QDialog::Accepted)
      return;
  }
  state_.ProjectRun = false;
  state_.AbortRequested = false;
  state_.Reversed = false;
  state_.Busy = true;
  state_.PairsList.clear();
  c_.ListBox1->clear();
  RunStatus();
}

void MainWindow::RunStatus() {
  statusRun_.MutualThingsforProjectsOrSingle();
  for (const std::string& root : state_.PairsList)
    c_.ListBox1->addItem(ShownText(root));
  if (state_.AbortRequested) {
    WhenOpsAborted();
    return;
  }
  // A run refused by its own check of the paths (Next on the Options page with fields
  // that no longer name directories), or stopped because the window is closing, ends
  // without clearing Busy; the window must not stay locked.
  state_.Busy = false;
}

void MainWindow::SwapPanelsClick() {
  std::swap(state_.SourcePath, state_.DestinationPath);
  SetFieldBytes(directories_->DirPath1, state_.SourcePath);
  SetFieldBytes(directories_->DirPath2, state_.DestinationPath);
}

void MainWindow::FolderChanged(FolderListView* tree, QLineEdit* field, std::string& path) {
  path = ToBytes(tree->Path());
  SetFieldBytes(field, path);
  if (OkMode()) {
    // Button2 covers the status line's left end.
    c_.Label3->clear();
  } else {
    planner_.DisplayDiskFree(path);
  }
}

void MainWindow::FolderListView1Change() {
  FolderChanged(directories_->FolderListView1, directories_->DirPath1, state_.SourcePath);
}

void MainWindow::FolderListView2Change() {
  FolderChanged(directories_->FolderListView2, directories_->DirPath2, state_.DestinationPath);
}

}  // namespace bq

// The window's part in the "Choose directories" page: ">> Next" and the status run it
// starts on this thread, and the status line after a folder tree's pick.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include "runs/finish_run.h"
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
  PrepareMemories();
  statusRun_.MutualThingsforProjectsOrSingle();
  if (statusRun_.PairBusy())
    FinishRun::LogNothingDone(*log_, statusRun_.MemoryGuardLine());
  for (const std::string& root : state_.PairsList)
    c_.ListBox1->addItem(ShownText(root));
  if (state_.AbortRequested) {
    // A list stopped half way is never finished: the pair is free for its next run.
    memories_->Forget();
    WhenOpsAborted();
    return;
  }
  // A run refused by its own check of the paths (Next on the Options page with fields
  // that no longer name directories), or stopped because the window is closing, ends
  // without clearing Busy; the window must not stay locked.
  state_.Busy = false;
}

void MainWindow::DirectoryPicked(const std::string& path) {
  if (OkMode()) {
    // Button2 covers the status line's left end.
    c_.Label3->clear();
  } else {
    planner_.DisplayDiskFree(path);
  }
}

}  // namespace bq

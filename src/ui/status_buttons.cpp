// The five status buttons of the "Projects" page and their twins in PopupMenu1: each
// fixes the method and the direction and hands the project run to its worker thread.

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>

#include "projects/tree_queries.h"
#include "runs/project_run.h"
#include "runs/scan_project.h"
#include "ui/main_window.h"

namespace bq {
namespace {

constexpr char kSourceStatusCaption[] = "Status of source file";

}  // namespace

void MainWindow::DisplayStatusClick() {
  StartProjectRun(SyncMethodKind::kOneWay, false, false, kSourceStatusCaption);
}
void MainWindow::StatusReversedButtonClick() {
  StartProjectRun(SyncMethodKind::kOneWay, true, false, kSourceStatusCaption);
}
void MainWindow::FullSyncBothWaysClick() {
  StartProjectRun(SyncMethodKind::kFullSync, false, false, "File status");
}
void MainWindow::Button3Click() {
  StartProjectRun(SyncMethodKind::kMasterSync, false, true, kSourceStatusCaption);
}
void MainWindow::Button5Click() {
  StartProjectRun(SyncMethodKind::kMasterSync, true, true, kSourceStatusCaption);
}

void MainWindow::StartProjectRun(SyncMethodKind syncMethod, bool reversed, bool deleteFilesEnabled,
                                 const char* statusCaption) {
  if (state_.Busy || scanProject_ == nullptr || scanProject_->Started())
    return;
  ProjectNode* node = SelectedNode();
  if (!A_ValidTreeviewNode(node, port_))
    return;
  filesLayout_->DeleteFiles->setEnabled(deleteFilesEnabled);
  state_.AbortRequested = false;
  state_.Busy = true;
  state_.SyncMethod = syncMethod;
  state_.Reversed = reversed;
  statusModel_.SetStatusCaption(QString::fromLatin1(statusCaption));
  scanProject_->Start(node, [this] { port_.RunOnUiThread([this] { ScanProjectTerminate(); }); });
}

void MainWindow::ScanProjectTerminate() {
  scanProject_->Join();
  // After the closing steps Busy may already belong to a copy started since.
  if (!projectRun_->ClosingStepsRan())
    state_.Busy = false;
  state_.Reversed = false;
  c_.ListBox1->clear();
  for (const std::string& root : state_.PairsList)
    c_.ListBox1->addItem(QString::fromLocal8Bit(root));
}

bool MainWindow::ProjectRunActive() const {
  return scanProject_ != nullptr && scanProject_->Started();
}

bool MainWindow::PressStatusButtonOnItem(SyncMethodKind syncMethod, int itemIndex) {
  const ProjectNode* node = tree_.NodeAt(itemIndex);
  if (node == nullptr)
    return false;
  SelectNode(node);
  switch (syncMethod) {
    case SyncMethodKind::kFullSync:
      FullSyncBothWaysClick();
      break;
    case SyncMethodKind::kMasterSync:
      Button3Click();
      break;
    default:
      DisplayStatusClick();
      break;
  }
  return true;
}

void MainWindow::StopProjectRun() {
  if (!ProjectRunActive())
    return;
  closing_ = true;
  // The worker may be waiting for this thread to answer it.
  while (!scanProject_->Finished()) {
    port_.Drain();
    QThread::msleep(1);
  }
  scanProject_->Join();
}

}  // namespace bq

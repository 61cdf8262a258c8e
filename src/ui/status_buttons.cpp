// The five status buttons of the "Projects" page and their twins in PopupMenu1: each
// fixes the method and the direction and hands the project run to its worker thread.
// The window wires them, and hands the page what its editing of the tree asks for.

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include "projects/projects_file.h"
#include "projects/tree_queries.h"
#include "runs/project_run.h"
#include "runs/scan_project.h"
#include "ui/main_window.h"
#include "ui/project_tree_model.h"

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
  // Only a full synchronise that remembers has anything to delete.
  StartProjectRun(SyncMethodKind::kFullSync, false, FullSyncRemembers(), "File status");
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
  ProjectNode* node = projects_->SelectedNode();
  if (!A_ValidTreeviewNode(node, port_))
    return;
  filesLayout_->DeleteFiles->setEnabled(deleteFilesEnabled);
  PrepareMemories();
  state_.AbortRequested = false;
  state_.Busy = true;
  state_.SyncMethod = syncMethod;
  state_.Reversed = reversed;
  statusModel_.SetStatusCaption(QString::fromLatin1(statusCaption));
  scanProject_->Start(node, [this] { port_.RunOnUiThread([this] { ScanProjectTerminate(); }); });
}

void MainWindow::ScanProjectTerminate() {
  scanProject_->Join();
  if (state_.AbortRequested && !projectRun_->ClosingStepsRan())
    memories_->Forget();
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

bool MainWindow::TreeEditingAllowed() const {
  // A project run reads the tree from its worker until its completion handler ran.
  return !state_.Busy && !ProjectRunActive();
}

void MainWindow::ConnectProjectPage() {
  projects_->ConnectTo({.editingAllowed = [this] { return TreeEditingAllowed(); },
                        .enterOkMode = [this] { EnterOkMode(); },
                        .saveProjects = [this] { projectsFile_->SaveProjects(); }},
                       tree_, *treeModel_, boxes_, *prompt_);
  const std::pair<const char*, void (MainWindow::*)()> commands[] = {
      {"Displaystatus1", &MainWindow::DisplayStatusClick},
      {"Reversedstatus1", &MainWindow::StatusReversedButtonClick},
      {"Status1", &MainWindow::FullSyncBothWaysClick},
      {"Status2", &MainWindow::Button3Click},
      {"Status3", &MainWindow::Button5Click}};
  for (const auto& [name, handler] : commands) {
    QAction* action = projects_->PopupMenu1->findChild<QAction*>(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
  }
  connect(projects_->DisplayStatus, &QPushButton::clicked, this, &MainWindow::DisplayStatusClick);
  connect(projects_->StatusReversedButton, &QPushButton::clicked, this,
          &MainWindow::StatusReversedButtonClick);
  connect(projects_->FullSyncBothWays, &QPushButton::clicked, this,
          &MainWindow::FullSyncBothWaysClick);
  connect(projects_->Button3, &QPushButton::clicked, this, &MainWindow::Button3Click);
  connect(projects_->Button5, &QPushButton::clicked, this, &MainWindow::Button5Click);
}

bool MainWindow::PressStatusButtonOnItem(SyncMethodKind syncMethod, int itemIndex) {
  const ProjectNode* node = tree_.NodeAt(itemIndex);
  if (node == nullptr)
    return false;
  projects_->SelectNode(node);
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
  if (state_.AbortRequested && !projectRun_->ClosingStepsRan())
    memories_->Forget();
}

}  // namespace bq

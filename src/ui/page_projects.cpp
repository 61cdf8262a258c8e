// The OK mode of the "Projects" page, which adds a pair to the project tree.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include "projects/projects_file.h"
#include "ui/main_window.h"
#include "ui/project_tree_model.h"
#include "ui/shown_bytes.h"
#include "ui/widget_place.h"

namespace bq {
bool MainWindow::OkMode() const {
  return !c_.Button2->isHidden();
}

void MainWindow::EnterOkMode() {
  SetActivePageQuietly(Page::kDirectories);
  PageControl1Change();
  c_.FinishButton->setEnabled(false);
  c_.NextButton->setEnabled(false);
  c_.Button2->show();
  boxes_.Information("After selecting the source and destination directory, press OK");
}

void MainWindow::Button2Click() {
  if (directories_->DirPath1->text().isEmpty() || directories_->DirPath2->text().isEmpty()) {
    boxes_.Information("Must select two directories");
    return;
  }
  const std::string dirPath1 = FieldBytes(directories_->DirPath1);
  const std::string dirPath2 = FieldBytes(directories_->DirPath2);
  if (state_.SourcePath != dirPath1)
    state_.SourcePath = dirPath1;
  if (state_.DestinationPath != dirPath2)
    state_.DestinationPath = dirPath2;
  // As typed: on a file system that tells case apart, a lower-cased path would name
  // another directory or none.
  const std::string pairText = PairCaption(state_.SourcePath, state_.DestinationPath);
  const std::string filter = FieldBytes(directories_->FilterMask);
  const std::string exclude = FieldBytes(directories_->Exclude);

  ProjectNode* project = nullptr;
  const bool newProject = !projects_->AddingToProject;
  if (newProject) {
    treeModel_->AppendRow(nullptr,
                          [&] { project = tree_.AppendProject(projects_->NewProjectName); });
  } else {
    project = ProjectTreeModel::NodeOf(projects_->TreeView1->currentIndex());
    // A pair or mask node selected stands for the project that holds it.
    while (project != nullptr && project->Parent() != nullptr)
      project = project->Parent();
    projects_->AddingToProject = false;
  }
  ProjectNode* pair = nullptr;
  if (project != nullptr) {
    treeModel_->AppendRow(project,
                          [&] { pair = tree_.AppendPair(project, pairText, filter, exclude); });
  }
  if (pair != nullptr && newProject) {
    projects_->TreeView1->expand(treeModel_->IndexOf(project));
    projects_->TreeView1->expand(treeModel_->IndexOf(pair));
  } else if (project != nullptr) {
    projects_->TreeView1->expand(treeModel_->IndexOf(project));
  }
  c_.Button2->hide();
  SetActivePageQuietly(Page::kProjects);
  projectsFile_->SaveProjects();
}

}  // namespace bq

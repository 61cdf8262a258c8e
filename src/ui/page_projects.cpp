// The "Projects" page and the OK mode that adds a pair to the project tree.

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
namespace {

QPushButton* StatusButton(QGroupBox* box, const char* name, int top, const char* text,
                          const char* tip) {
  auto* button = Place<QPushButton>(box, name, 34, top, 105, 21, text);
  if (tip != nullptr)
    button->setToolTip(QString::fromLatin1(tip));
  return button;
}

}  // namespace

void MainWindow::BuildProjectsPage(QWidget* page) {
  c_.TreeView1 = Place<QTreeView>(page, "TreeView1", 6, 6, 345, 237);
  c_.TreeView1->setModel(treeModel_);
  c_.TreeView1->setHeaderHidden(true);
  c_.TreeView1->setRootIsDecorated(false);
  c_.TreeView1->setIndentation(19);
  c_.TreeView1->setIconSize(QSize(16, 16));
  // The second click on the selected caption, as in the platform's tree controls.
  c_.TreeView1->setEditTriggers(QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed);
  KeepSelectionVisible(c_.TreeView1);
  c_.TreeView1->setToolTip(QStringLiteral("Use right mouse for speed menu"));
  Describe(c_.TreeView1, QStringLiteral("Projects"),
           QStringLiteral("Use right mouse or Shift+F10 for speed menu"));
  c_.TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  c_.PopupMenu1 = new QMenu(c_.TreeView1);
  c_.PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  const char* const items[][2] = {{"Addnewproject1", "Add new project"},
                                  {"Adddirectorytoproject1", "Add directory to project"},
                                  {"Modify1", "Modify"},
                                  {nullptr, nullptr},
                                  {"Deleteitem1", "Delete item"},
                                  {nullptr, nullptr},
                                  {"Displaystatus1", "Status ->"},
                                  {"Reversedstatus1", "<- Status"},
                                  {"Status1", "Status <=>"},
                                  {"Status2", "Status >>"},
                                  {"Status3", "<< Status"}};
  for (const auto& item : items) {
    if (item[0] == nullptr) {
      c_.PopupMenu1->addSeparator();
      continue;
    }
    QAction* action = c_.PopupMenu1->addAction(QString::fromLatin1(item[1]));
    action->setObjectName(QString::fromLatin1(item[0]));
  }
  connect(c_.TreeView1, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
    c_.PopupMenu1->popup(c_.TreeView1->viewport()->mapToGlobal(at));
  });

  auto* label8 = Place<QLabel>(page, "Label8", 364, 8, 175, 15, "Status:");
  QFont bold = label8->font();
  bold.setBold(true);
  label8->setFont(bold);
  c_.Memo3 = Place<QPlainTextEdit>(page, "Memo3", 364, 22, 197, 220);
  StyleAsPanelMemo(c_.Memo3);
  c_.Memo3->setFocusPolicy(Qt::NoFocus);
  label8->setBuddy(c_.Memo3);
  Describe(c_.Memo3, QStringLiteral("Project status"),
           QStringLiteral("What the last status run of a project found"));

  auto* box2 = Place<QGroupBox>(page, "GroupBox2", 9, 249, 173, 81, "Synchronize one way");
  c_.DisplayStatus = StatusButton(box2, "DisplayStatus", 20, "Status ->", nullptr);
  c_.StatusReversedButton = StatusButton(box2, "StatusReversedButton", 48, "<- Status",
                                         "Reverses source and destination for entire project");
  auto* box3 = Place<QGroupBox>(page, "GroupBox3", 198, 249, 173, 81, "Full synchronize");
  c_.FullSyncBothWays = StatusButton(box3, "FullSyncBothWays", 34, "Status <=>",
                                     "Source and destination will be identical");
  auto* box4 = Place<QGroupBox>(page, "GroupBox4", 387, 249, 173, 81, "Treat either as master");
  c_.Button3 =
      StatusButton(box4, "Button3", 20, "Status >>", "Will make destination identical to source");
  c_.Button5 =
      StatusButton(box4, "Button5", 48, "<< Status", "Will make source identical to destination");
  ConnectProjectPage();
}

bool MainWindow::OkMode() const {
  return !c_.Button2->isHidden();
}

void MainWindow::EnterOkMode() {
  SetActivePageQuietly(kDirectoriesPage);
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
  const bool newProject = !AddingToProject;
  if (newProject) {
    treeModel_->AppendRow(nullptr, [&] { project = tree_.AppendProject(NewProjectName); });
  } else {
    project = ProjectTreeModel::NodeOf(c_.TreeView1->currentIndex());
    // A pair or mask node selected stands for the project that holds it.
    while (project != nullptr && project->Parent() != nullptr)
      project = project->Parent();
    AddingToProject = false;
  }
  ProjectNode* pair = nullptr;
  if (project != nullptr) {
    treeModel_->AppendRow(project,
                          [&] { pair = tree_.AppendPair(project, pairText, filter, exclude); });
  }
  if (pair != nullptr && newProject) {
    c_.TreeView1->expand(treeModel_->IndexOf(project));
    c_.TreeView1->expand(treeModel_->IndexOf(pair));
  } else if (project != nullptr) {
    c_.TreeView1->expand(treeModel_->IndexOf(project));
  }
  c_.Button2->hide();
  SetActivePageQuietly(kProjectsPage);
  projectsFile_->SaveProjects();
}

}  // namespace bq

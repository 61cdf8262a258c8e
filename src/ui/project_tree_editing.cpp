// The editing of the project tree: PopupMenu1's commands, the in-place editing of
// captions and the images that follow selection and expansion.

#include <QAction>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include "core/text.h"
#include "projects/projects_file.h"
#include "runs/scan_project.h"
#include "ui/input_prompt.h"
#include "ui/main_window.h"
#include "ui/project_tree_model.h"
#include "ui/shown_bytes.h"

namespace bq {
namespace {

constexpr int kProjectNameLength = 255;

// Carries the begin and the end of an in-place edit to the window's handlers.
class TreeEditDelegate : public QStyledItemDelegate {
 public:
  // Owned by the tree view passed as `parent`, because setItemDelegate takes no ownership; the
  // window is only referred to.
  TreeEditDelegate(MainWindow& window, QObject* parent)
      : QStyledItemDelegate(parent), window_(window) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    // The window's answer decides whether an editor opens, and a yes also stores the caption as it
    // was. That stored text must be there before setModelData runs.
    if (!window_.TreeView1Editing(ProjectTreeModel::NodeOf(index)))
      return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  // A caption cut at the tree's edge shows whole in a tip; elsewhere the tree's own
  // tip ("Use right mouse for speed menu") stays.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // Other help events, and points below the last row, go to Qt's own handling.
    if (event->type() != QEvent::ToolTip || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem item = option;
    // Must come before the measuring: the view's option does not yet hold the caption or the font
    // of this item.
    initStyleOption(&item, index);
    // The intersection counts text scrolled out of sight as cut, not just text the style shortens.
    // For a caption of 200 pixels that starts 50 left of the viewport, 150 remain and the tip
    // appears.
    const QRect shown = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, view) &
                        view->viewport()->rect();
    if (item.fontMetrics.horizontalAdvance(item.text) <= shown.width())
      return false;
    QToolTip::showText(event->globalPos(), item.text, view->viewport(), option.rect);
    return true;
  }

  // Hands the text to the window, which checks it and then changes the node, so the model's own
  // setData is not involved.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* field = qobject_cast<QLineEdit*>(editor);
    ProjectNode* node = ProjectTreeModel::NodeOf(index);
    // A caption left as shown keeps its bytes, also those that show as replacement
    // characters: a pair's path must go on naming its directory.
    if (field != nullptr && node != nullptr)
      window_.TreeView1Edited(node, KeptBytes(window_.CaptionBeforeEdit, field->text()));
  }

 private:
  MainWindow& window_;
};

}  // namespace

// Connects the projects page to the window's handlers. The page and the tree model must exist by
// now, and one call is enough: repeating it would double every connection and so run each command
// twice.
void MainWindow::ConnectProjectPage() {
  projects_->TreeView1->setItemDelegate(new TreeEditDelegate(*this, projects_->TreeView1));
  treeModel_->SetExpandedQuery(
      [this](const QModelIndex& index) { return projects_->TreeView1->isExpanded(index); });
  // Opening and closing a row are treated alike: the model is told that the node changed and can
  // ask, through the query set above, whether it is expanded.
  for (auto signal : {&QTreeView::expanded, &QTreeView::collapsed}) {
    connect(projects_->TreeView1, signal, this, [this](const QModelIndex& index) {
      treeModel_->NodeChanged(ProjectTreeModel::NodeOf(index));
    });
  }
  connect(projects_->TreeView1, &QTreeView::clicked, this, &MainWindow::TreeView1Click);
  connect(projects_->TreeView1, &QTreeView::doubleClicked, this, &MainWindow::TreeView1DblClick);

  // Object names of the menu's actions with their handlers. The five status entries use the same
  // handlers as the five buttons connected below, so menu and button cannot drift apart.
  const std::pair<const char*, void (MainWindow::*)()> commands[] = {
      {"Addnewproject1", &MainWindow::AddNewProjectClick},
      {"Adddirectorytoproject1", &MainWindow::AddSubDirectoryClick},
      {"Modify1", &MainWindow::ChangeProjectNameClick},
      {"Deleteitem1", &MainWindow::DeleteProjectClick},
      {"Displaystatus1", &MainWindow::DisplayStatusClick},
      {"Reversedstatus1", &MainWindow::StatusReversedButtonClick},
      {"Status1", &MainWindow::FullSyncBothWaysClick},
      {"Status2", &MainWindow::Button3Click},
      {"Status3", &MainWindow::Button5Click}};
  for (const auto& [name, handler] : commands) {
    // Finds nothing if the name differs from the one the page gave the action; connect then only
    // logs a warning and the menu entry stays dead.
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

// Gives null when no row is selected, even if one is still current, for example after the user has
// deselected it. The commands below rely on that to tell "nothing chosen".
ProjectNode* MainWindow::SelectedNode() const {
  const QModelIndex current = projects_->TreeView1->currentIndex();
  if (!projects_->TreeView1->selectionModel()->isSelected(current))
    return nullptr;
  return ProjectTreeModel::NodeOf(current);
}

// Setting the current index selects the row as well, so a following SelectedNode call returns
// `node`.
void MainWindow::SelectNode(const ProjectNode* node) {
  projects_->TreeView1->setCurrentIndex(treeModel_->IndexOf(node));
}

// Either condition alone blocks changes: Busy may have been cleared while a project run is still
// counted as active.
bool MainWindow::TreeEditingAllowed() const {
  // A project run reads the tree from its worker until its completion handler ran.
  return !state_.Busy && !ProjectRunActive();
}

void MainWindow::AddNewProjectClick() {
  if (!TreeEditingAllowed())
    return;
  const std::optional<std::string> name =
      prompt_->Ask("Add new Project", "Enter name of project", NewProjectName, kProjectNameLength);
  if (!name)
    return;
  // Stored only after the prompt was confirmed, so cancelling keeps the earlier name as the next
  // suggestion. The tree itself is not touched yet.
  NewProjectName = *name;
  EnterOkMode();
}

void MainWindow::AddSubDirectoryClick() {
  if (!TreeEditingAllowed() || SelectedNode() == nullptr)
    return;
  // Besides finding the project, this moves the selection to it. On -1 the user has already seen a
  // message, so the return below adds none.
  const int p = FindParentInTreeView(kProjectLevel);
  if (p == -1)
    return;
  if (tree_.NodeAt(p)->ChildCount() == 0) {
    boxes_.Information("Select parent before adding a new directory to the project.");
    return;
  }
  AddingToProject = true;
  EnterOkMode();
}

// Skips the check for a running job, since the edit call ends up in createEditor, where
// TreeView1Editing refuses it.
void MainWindow::ChangeProjectNameClick() {
  if (SelectedNode() == nullptr)
    return;
  projects_->TreeView1->edit(projects_->TreeView1->currentIndex());
}

void MainWindow::DeleteProjectClick() {
  ProjectNode* node = SelectedNode();
  if (!TreeEditingAllowed() || node == nullptr)
    return;
  // Masks cannot be deleted one by one; projects and pairs can.
  if (node->Level() == kMaskLevel) {
    boxes_.Information("Select an item to delete");
    return;
  }
  // The tree's deletion is passed in as a callback so that the model can act around it. Afterwards
  // `node` is gone and must not be touched.
  treeModel_->RemoveRow(node, [&] { tree_.Delete(node); });
  // Looks for a project left without pairs. If the only pair of the project in row 2 was deleted,
  // rows 0 and 1 pass, row 2 has no children and is removed as well. At most one project can
  // become empty this way, so the loop ends there.
  for (int row = 0; row < tree_.ProjectCount(); ++row) {
    ProjectNode* project = tree_.Project(row);
    if (project->ChildCount() == 0) {
      treeModel_->RemoveRow(project, [&] { tree_.Delete(project); });
      break;
    }
  }
  // Writes once, after both possible removals, so the file holds the tree's final state.
  projectsFile_->SaveProjects();
}

// Searches backwards through the tree's running index, where a project precedes its pairs and a
// pair its masks. From a mask at index 6 whose pair is at 4, asking for the pair level tries 5,
// then returns 4. It returns -1, after a message, if nothing is selected or nothing fits.
int MainWindow::FindParentInTreeView(int level) {
  ProjectNode* node = SelectedNode();
  if (node == nullptr) {
    boxes_.Information("Must select an item first!");
    return -1;
  }
  int i = tree_.IndexOf(node);
  while (node->Level() != level) {
    --i;
    ProjectNode* before = i < 0 ? nullptr : tree_.NodeAt(i);
    // The null test has to come first, as `before` is null once the index has dropped below 0.
    if (before == nullptr || before->Level() < level) {
      boxes_.Information("Could not find a matching item");
      return -1;
    }
    node = before;
  }
  // Reached only on success, so a failed search leaves the user's selection alone.
  SelectNode(node);
  return i;
}

bool MainWindow::TreeView1Editing(ProjectNode* node) {
  if (node == nullptr || !TreeEditingAllowed())
    return false;
  // Kept until the edit ends, to restore a refused caption and to let an unchanged one keep its
  // original bytes.
  CaptionBeforeEdit = node->Caption();
  return true;
}

void MainWindow::TreeView1Edited(ProjectNode* node, const std::string& text) {
  // The editor may outlive its node (a reload) or close while a run reads the tree.
  if (node == nullptr || !tree_.Contains(node) || !TreeEditingAllowed())
    return;
  // Stays null while the text is acceptable. It points to literals, so the delayed lambda can hold
  // the bare pointer.
  const char* refusal = nullptr;
  if (node->Level() == kPairLevel && text.find("<=>") == std::string::npos) {
    refusal = "Directory string must include <=>";
  } else if (node->Level() == kMaskLevel) {
    // Compares without regard to case and looks at seven characters at most: "FILTER *.c" becomes
    // "filter " and passes by its prefix, "Exclude" must match in full, and "Include *.c" is
    // refused. An empty text gives an empty word and is refused too.
    const std::string word = AsciiLower(std::string_view(text).substr(0, 7));
    if (!word.starts_with("filter") && word != "exclude")
      refusal = "Filter or Exclude must not be altered";
  }
  // Either way the node gets a caption and is reported as changed, so the row shows the restored
  // text after a refusal.
  node->SetCaption(refusal ? CaptionBeforeEdit : text);
  treeModel_->NodeChanged(node);
  if (refusal != nullptr) {
    // After the editor has closed: a box raised while it commits would take its focus
    // and make it commit again.
    QTimer::singleShot(0, this, [this, refusal] { boxes_.Information(refusal); });
  }
}

// Reports the clicked project or pair as changed so that its image can follow the selection; mask
// rows are passed over.
void MainWindow::TreeView1Click() {
  ProjectNode* node = SelectedNode();
  if (node != nullptr && node->Level() != kMaskLevel)
    treeModel_->NodeChanged(node);
}

void MainWindow::TreeView1DblClick() {
  TreeView1Click();
}

}  // namespace bq

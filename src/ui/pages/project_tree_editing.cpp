// The Projects page's editing of the project tree: PopupMenu1's editing commands, the
// in-place editing of captions and the images that follow selection and expansion.

#include <QAction>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <optional>
#include <utility>

#include "core/text.h"
#include "projects/project_tree.h"
#include "ui/input_prompt.h"
#include "ui/message_boxes.h"
#include "ui/pages/projects_page.h"
#include "ui/project_tree_model.h"
#include "ui/shown_bytes.h"

namespace bq {
namespace {

constexpr int kProjectNameLength = 255;

// Carries the begin and the end of an in-place edit to the page's handlers.
class TreeEditDelegate : public QStyledItemDelegate {
 public:
  // The view does not take ownership of its delegate, so `parent` has to. The page is held by
  // reference and must live as long as editing can happen.
  TreeEditDelegate(ProjectsPage& page, QObject* parent)
      : QStyledItemDelegate(parent), page_(page) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    // Asking the page also records the caption in CaptionBeforeEdit, which setModelData needs
    // later. A null editor makes the view drop the edit silently.
    if (!page_.TreeView1Editing(ProjectTreeModel::NodeOf(index)))
      return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  // A caption cut at the tree's edge shows whole in a tip; elsewhere the tree's own
  // tip ("Use right mouse for speed menu") stays.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem item = option;
    // The option handed in carries no text; this fills in the item's caption, font and icon,
    // without which the measuring below would see an empty string.
    initStyleOption(&item, index);
    // Where the style draws the text, cut to the part inside the viewport. A caption 300 pixels
    // wide that starts at 60 in a viewport of 340 has 280 showing, so it gets a tip.
    const QRect shown = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, view) &
                        view->viewport()->rect();
    if (item.fontMetrics.horizontalAdvance(item.text) <= shown.width())
      return false;
    // Passing the row's rectangle makes the tip vanish once the mouse leaves that row.
    QToolTip::showText(event->globalPos(), item.text, view->viewport(), option.rect);
    return true;
  }

  // The text goes to the page's handler instead of the model, so that the checks on pairs and
  // masks run before the tree changes.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* field = qobject_cast<QLineEdit*>(editor);
    ProjectNode* node = ProjectTreeModel::NodeOf(index);
    // A caption left as shown keeps its bytes, also those that show as replacement
    // characters: a pair's path must go on naming its directory.
    if (field != nullptr && node != nullptr)
      page_.TreeView1Edited(node, KeptBytes(page_.CaptionBeforeEdit, field->text()));
  }

 private:
  ProjectsPage& page_;
};

}  // namespace

// Has to run before any handler of the page, since they use the pointers stored here without
// testing them. Call it once: a second call would connect every signal again and run each command
// twice.
void ProjectsPage::ConnectTo(Host host, ProjectTree& tree, ProjectTreeModel& model,
                             MessageBoxes& boxes, InputPrompt& prompt) {
  host_ = std::move(host);
  tree_ = &tree;
  treeModel_ = &model;
  boxes_ = &boxes;
  prompt_ = &prompt;
  TreeView1->setItemDelegate(new TreeEditDelegate(*this, TreeView1));
  treeModel_->SetExpandedQuery(
      [this](const QModelIndex& index) { return TreeView1->isExpanded(index); });
  for (auto signal : {&QTreeView::expanded, &QTreeView::collapsed}) {
    // With TreeView1 as context, the connection ends when the tree is destroyed.
    QObject::connect(TreeView1, signal, TreeView1, [this](const QModelIndex& index) {
      treeModel_->NodeChanged(ProjectTreeModel::NodeOf(index));
    });
  }
  QObject::connect(TreeView1, &QTreeView::clicked, TreeView1, [this] { TreeView1Click(); });
  QObject::connect(TreeView1, &QTreeView::doubleClicked, TreeView1,
                   [this] { TreeView1DblClick(); });
  // The names are the object names the constructor gave the menu's actions. A name changed in one
  // place only makes findChild return null, and the command then does nothing. The menu's status
  // commands are not connected here.
  const std::pair<const char*, void (ProjectsPage::*)()> commands[] = {
      {"Addnewproject1", &ProjectsPage::AddNewProjectClick},
      {"Adddirectorytoproject1", &ProjectsPage::AddSubDirectoryClick},
      {"Modify1", &ProjectsPage::ChangeProjectNameClick},
      {"Deleteitem1", &ProjectsPage::DeleteProjectClick}};
  for (const auto& [name, handler] : commands) {
    QAction* action = PopupMenu1->findChild<QAction*>(QString::fromLatin1(name));
    QObject::connect(action, &QAction::triggered, action, [this, handler] { (this->*handler)(); });
  }
}

// The current row can be deselected and still be current, so both are checked. In an empty tree
// the current index is invalid, counts as not selected and gives null.
ProjectNode* ProjectsPage::SelectedNode() const {
  const QModelIndex current = TreeView1->currentIndex();
  if (!TreeView1->selectionModel()->isSelected(current))
    return nullptr;
  return ProjectTreeModel::NodeOf(current);
}

// In the tree's single selection mode, making a row current also selects it, so SelectedNode
// returns this node afterwards.
void ProjectsPage::SelectNode(const ProjectNode* node) {
  TreeView1->setCurrentIndex(treeModel_->IndexOf(node));
}

void ProjectsPage::AddNewProjectClick() {
  if (!host_.editingAllowed())
    return;
  const std::optional<std::string> name =
      prompt_->Ask("Add new Project", "Enter name of project", NewProjectName, kProjectNameLength);
  // A cancelled prompt leaves NewProjectName as it was and the OK mode off. A confirmed one
  // changes no tree node yet; the name just waits for the OK.
  if (!name)
    return;
  NewProjectName = *name;
  host_.enterOkMode();
}

void ProjectsPage::AddSubDirectoryClick() {
  // Testing the selection here keeps the command silent when nothing is selected;
  // FindParentInTreeView would raise a box.
  if (!host_.editingAllowed() || SelectedNode() == nullptr)
    return;
  const int p = FindParentInTreeView(kProjectLevel);
  if (p == -1)
    return;
  if (tree_->NodeAt(p)->ChildCount() == 0) {
    boxes_->Information("Select parent before adding a new directory to the project.");
    return;
  }
  AddingToProject = true;
  host_.enterOkMode();
}

// Whether the tree may change is not asked here, because edit() leads to createEditor, which asks.
void ProjectsPage::ChangeProjectNameClick() {
  if (SelectedNode() == nullptr)
    return;
  TreeView1->edit(TreeView1->currentIndex());
}

void ProjectsPage::DeleteProjectClick() {
  ProjectNode* node = SelectedNode();
  if (!host_.editingAllowed() || node == nullptr)
    return;
  if (node->Level() == kMaskLevel) {
    boxes_->Information("Select an item to delete");
    return;
  }
  // The deletion runs as RemoveRow's callback, so the model is involved while the row goes. `node`
  // must not be used below this line.
  treeModel_->RemoveRow(node, [&] { tree_->Delete(node); });
  // Deleting a project's last pair leaves it without children, and such a project is removed too.
  // One deletion can empty one project at most, so the loop stops at the first, which also avoids
  // walking on over shifted rows.
  for (int row = 0; row < tree_->ProjectCount(); ++row) {
    ProjectNode* project = tree_->Project(row);
    if (project->ChildCount() == 0) {
      treeModel_->RemoveRow(project, [&] { tree_->Delete(project); });
      break;
    }
  }
  // Comes after both removals, so the emptied project does not reach the file.
  host_.saveProjects();
}

// Walks back from the selected node, one index at a time, to the nearest node of `level`. With a
// project at 0, its pair at 1 and masks at 2 and 3, asking for the project from mask 3 steps over
// 2 and 1 and returns 0. A node already at `level` is returned at once.
int ProjectsPage::FindParentInTreeView(int level) {
  ProjectNode* node = SelectedNode();
  if (node == nullptr) {
    boxes_->Information("Must select an item first!");
    return -1;
  }
  int i = tree_->IndexOf(node);
  while (node->Level() != level) {
    --i;
    ProjectNode* before = i < 0 ? nullptr : tree_->NodeAt(i);
    // Passing the top, or meeting a level smaller than the one sought, ends the search with a
    // message; the selection then stays where it was.
    if (before == nullptr || before->Level() < level) {
      boxes_->Information("Could not find a matching item");
      return -1;
    }
    node = before;
  }
  // Callers get more than the index: the found node becomes the selection, which is how
  // AddSubDirectoryClick leaves the project selected for the OK mode.
  SelectNode(node);
  return i;
}

bool ProjectsPage::TreeView1Editing(ProjectNode* node) {
  if (node == nullptr || !host_.editingAllowed())
    return false;
  // One string serves all edits: it is both what a refused edit goes back to and what KeptBytes
  // compares the editor's text with.
  CaptionBeforeEdit = node->Caption();
  return true;
}

void ProjectsPage::TreeView1Edited(ProjectNode* node, const std::string& text) {
  // The editor may outlive its node (a reload) or close while a run reads the tree.
  if (node == nullptr || !tree_->Contains(node) || !host_.editingAllowed())
    return;
  // Points to a string literal, so it is still valid when the delayed box reads it.
  const char* refusal = nullptr;
  if (node->Level() == kPairLevel && text.find("<=>") == std::string::npos) {
    refusal = "Directory string must include <=>";
  } else if (node->Level() == kMaskLevel) {
    // Seven is the length of "exclude", while "filter" has six letters and is matched as a prefix.
    // "Filter: *.txt" gives "filter:" and passes, "EXCLUDE *.bak" gives "exclude" and passes,
    // "Exclud" is refused. Shorter text is simply taken whole.
    const std::string word = AsciiLower(std::string_view(text).substr(0, 7));
    if (!word.starts_with("filter") && word != "exclude")
      refusal = "Filter or Exclude must not be altered";
  }
  // A refused edit puts the old caption back. Project names have no rule here and are taken as
  // typed.
  node->SetCaption(refusal ? CaptionBeforeEdit : text);
  treeModel_->NodeChanged(node);
  if (refusal != nullptr) {
    // After the editor has closed: a box raised while it commits would take its focus
    // and make it commit again.
    QTimer::singleShot(0, TreeView1, [this, refusal] { boxes_->Information(refusal); });
  }
}

void ProjectsPage::TreeView1Click() {
  ProjectNode* node = SelectedNode();
  if (node != nullptr && node->Level() != kMaskLevel)
    treeModel_->NodeChanged(node);
}

void ProjectsPage::TreeView1DblClick() {
  TreeView1Click();
}

}  // namespace bq

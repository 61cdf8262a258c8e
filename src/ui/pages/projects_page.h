#pragma once

#include <functional>
#include <string>

class QAbstractItemModel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeView;
class QWidget;

namespace bq {

class InputPrompt;
class MessageBoxes;
class ProjectNode;
class ProjectTree;
class ProjectTreeModel;

// The "Projects" page of the main window: the project tree with its speed menu, the
// project status memo and the five status buttons. Places its controls on the
// notebook's page it is given, whose widget tree owns them; each carries its component
// name as its Qt object name. The page edits the project tree; the window handles the
// status buttons, which start runs. UI thread only.
class ProjectsPage {
 public:
  // TreeView1 shows `model`, which must outlive the page's widgets.
  ProjectsPage(QWidget* page, QAbstractItemModel* model);

  // What the editing asks of the window; each is required.
  struct Host {
    // No run reads the tree now, so it may change.
    std::function<bool()> editingAllowed;
    // The directory page in the OK mode, whose OK adds the pair the page asked for.
    std::function<void()> enterOkMode;
    // Writes the tree to the projects file.
    std::function<void()> saveProjects;
  };
  // Hands the tree's editing, its clicks and PopupMenu1's editing commands to the
  // page's handlers. `tree` and `model` (the one TreeView1 shows), `boxes` and `prompt`
  // must outlive the page's widgets.
  void ConnectTo(Host host, ProjectTree& tree, ProjectTreeModel& model, MessageBoxes& boxes,
                 InputPrompt& prompt);

  // PopupMenu1's editing commands. While a run reads the tree, every change of it is
  // refused without a message.
  void AddNewProjectClick();
  void AddSubDirectoryClick();
  void ChangeProjectNameClick();
  void DeleteProjectClick();
  int FindParentInTreeView(int level);
  // In-place editing of `node`'s caption: whether it may begin, and its end with `text`.
  bool TreeView1Editing(ProjectNode* node);
  void TreeView1Edited(ProjectNode* node, const std::string& text);
  void TreeView1Click();
  void TreeView1DblClick();
  ProjectNode* SelectedNode() const;
  void SelectNode(const ProjectNode* node);

  // What "Add new project" offers and the OK mode adds to: the last project name, and
  // whether the pair goes into the selected project rather than a new one.
  std::string NewProjectName;
  bool AddingToProject = false;
  std::string CaptionBeforeEdit;

  QTreeView* TreeView1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QPlainTextEdit* Memo3 = nullptr;
  QPushButton* DisplayStatus = nullptr;
  QPushButton* StatusReversedButton = nullptr;
  QPushButton* FullSyncBothWays = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button5 = nullptr;

 private:
  Host host_;
  ProjectTree* tree_ = nullptr;
  ProjectTreeModel* treeModel_ = nullptr;
  MessageBoxes* boxes_ = nullptr;
  InputPrompt* prompt_ = nullptr;
};

}  // namespace bq

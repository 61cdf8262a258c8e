#pragma once

class QAbstractItemModel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeView;
class QWidget;

namespace bq {

// The "Projects" page of the main window: the project tree with its speed menu, the
// project status memo and the five status buttons. Places its controls on the
// notebook's page it is given, whose widget tree owns them; each carries its component
// name as its Qt object name. The window handles their signals, which start runs and
// edit the tree. UI thread only.
class ProjectsPage {
 public:
  // TreeView1 shows `model`, which must outlive the page's widgets.
  ProjectsPage(QWidget* page, QAbstractItemModel* model);

  QTreeView* TreeView1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QPlainTextEdit* Memo3 = nullptr;
  QPushButton* DisplayStatus = nullptr;
  QPushButton* StatusReversedButton = nullptr;
  QPushButton* FullSyncBothWays = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button5 = nullptr;
};

}  // namespace bq

#pragma once

class QAction;
class QCheckBox;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;
class QWidget;

namespace bq {

class StatusListModel;
class UpdatePlanner;

// The "Files layout" page of the main window: the status list, its progress bar, the
// plan's memo and the copy options. Places its controls on the notebook's page it is
// given, whose widget tree owns them; each carries its component name as its Qt object
// name. UI thread only.
class FilesLayoutPage {
 public:
  // ListView1 shows `statusModel`, which must outlive the page's widgets.
  FilesLayoutPage(QWidget* page, StatusListModel& statusModel);

  // Hands the copy options, "Delete files" and the removal of rows to `planner`, which
  // must outlive the page's widgets.
  void ConnectTo(UpdatePlanner& planner);

  QTreeView* ListView1 = nullptr;
  QMenu* PopupMenuForFilesLayOut = nullptr;
  QAction* Removefiles1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* RemoveFiles = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QRadioButton* RadioButton3 = nullptr;
  QCheckBox* DeleteFiles = nullptr;
};

}  // namespace bq

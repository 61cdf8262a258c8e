#pragma once

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeView;

namespace bq {

class FolderListView;

// The controls of the main window that code reaches by name, but for those of the pages
// that are classes of their own (ui/pages). Each widget also carries
// its component name as its Qt object name. Owned by the window's widget tree.
struct MainControls {
  QTabWidget* PageControl1 = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* FinishButton = nullptr;
  QPushButton* NextButton = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* HelpButton = nullptr;
  QListWidget* ListBox1 = nullptr;
};

}  // namespace bq

#pragma once

class QLineEdit;
class QPushButton;
class QWidget;

namespace bq {

class FolderListView;

// The "Choose directories" page of the main window: the two directories, their folder
// trees and the masks. Places its controls on the notebook's page it is given, whose
// widget tree owns them; each carries its component name as its Qt object name. The
// window handles their signals, which change the run's paths. UI thread only.
class DirectoriesPage {
 public:
  explicit DirectoriesPage(QWidget* page);

  QLineEdit* DirPath1 = nullptr;
  QLineEdit* DirPath2 = nullptr;
  FolderListView* FolderListView1 = nullptr;
  FolderListView* FolderListView2 = nullptr;
  QLineEdit* FilterMask = nullptr;
  QLineEdit* Exclude = nullptr;
  QPushButton* SwapPanels = nullptr;
};

}  // namespace bq

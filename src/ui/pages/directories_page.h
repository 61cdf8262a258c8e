#pragma once

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class QWidget;

namespace bq {

class FolderListView;
struct RunState;

// The "Choose directories" page of the main window: the two directories, their folder
// trees and the masks. Places its controls on the notebook's page it is given, whose
// widget tree owns them; each carries its component name as its Qt object name. Its
// handlers keep the fields and the run's two paths alike. UI thread only.
class DirectoriesPage {
 public:
  explicit DirectoriesPage(QWidget* page);

  // Hands the swap and the folder trees' picks to the page's handlers, which write
  // `state`'s SourcePath and DestinationPath; `picked` then tells the window which
  // directory was picked in a folder tree. `state` must outlive the page's widgets.
  void ConnectTo(RunState& state, std::function<void(const std::string& path)> picked);

  void SwapPanelsClick();
  void FolderListView1Change();
  void FolderListView2Change();

  QLineEdit* DirPath1 = nullptr;
  QLineEdit* DirPath2 = nullptr;
  FolderListView* FolderListView1 = nullptr;
  FolderListView* FolderListView2 = nullptr;
  QLineEdit* FilterMask = nullptr;
  QLineEdit* Exclude = nullptr;
  QPushButton* SwapPanels = nullptr;

 private:
  void FolderChanged(FolderListView* tree, QLineEdit* field, std::string& path);

  RunState* state_ = nullptr;
  std::function<void(const std::string& path)> picked_;
};

}  // namespace bq

#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "engine/file_system.h"
#include "engine/run_state.h"
#include "engine/status_run.h"
#include "planning/update_planner.h"
#include "projects/project_tree.h"
#include "projects/projects_storage.h"
#include "ui/main_controls.h"
#include "ui/message_boxes.h"
#include "ui/qt_window_port.h"
#include "ui/status_list_model.h"

namespace bq {

class CopyEngine;
class ProjectTreeModel;
class ProjectsFile;
class SessionLog;
class SyncMethodForm;

// What the main window is given: the disk, projects.txt's storage, ProgramDir and the
// help request. Borrowed; each must outlive the window.
struct MainWindowPorts {
  FileSystem& fileSystem;
  ProjectsStorage& projectsStorage;
  std::string programDir;
  std::function<void()> openHelp;
};

// TForm1: the program's main window, a notebook of four pages above a bottom bar that
// leads through an update like a wizard. Owns the run state, the status run, the
// planner, the project tree and the copy engine of this window. Lives on the UI thread;
// the core reaches it from any thread through Port().
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowPorts ports, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Start-up, in the program entry's order: FormCreate, (settings), CreateSyncMethodForm,
  // then show(), which runs FormShow.
  void FormCreate();
  void FormShow();
  void CreateSyncMethodForm();

  // The handlers of the controls.
  bool PageControl1Changing(int newPage);
  void PageControl1Change();
  void NextButtonClick();
  void Button2Click();
  void SwapPanelsClick();
  void FolderListView1Change();
  void FolderListView2Change();
  void FinishButtonClick();
  void HelpButtonClick();

  // Makes `page` active without running the page handlers, as the program's own page
  // changes do.
  void SetActivePageQuietly(int page);

  // What "Add new project" and "Add directory to project" do to the window: the
  // directory page in the OK mode. The tree-editing commands call it.
  void EnterOkMode();
  bool OkMode() const;
  std::string NewProjectName;
  bool AddingToProject = false;

  RunState& State() { return state_; }
  MessageBoxes& Boxes() { return boxes_; }
  QtWindowPort& Port() { return port_; }
  UpdatePlanner& Planner() { return planner_; }
  ProjectTree& Projects() { return tree_; }
  ProjectTreeModel& ProjectsModel() { return *treeModel_; }
  StatusListModel& StatusList() { return statusModel_; }
  SyncMethodForm* MethodForm() { return methodForm_; }
  const MainControls& Controls() const { return c_; }
  const std::string& ProgramDir() const { return ports_.programDir; }
  bool Closing() const { return closing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildBottomBar();
  void BuildProjectsPage(QWidget* page);
  void BuildDirectoriesPage(QWidget* page);
  void BuildFilesLayoutPage(QWidget* page);
  void BuildOptionsPage(QWidget* page);
  void ConnectHandlers();
  // Runs the status run on this thread, then leaves the window idle or cleaned up.
  void RunStatus();
  void WhenOpsAborted();
  void FolderChanged(FolderListView* tree, QLineEdit* field, std::string& path);

  MainWindowPorts ports_;
  RunState state_;
  MessageBoxes boxes_;
  MainControls c_;
  StatusListModel statusModel_;
  ProjectTree tree_;
  ProjectTreeModel* treeModel_ = nullptr;
  QtWindowPort port_;
  StatusRun statusRun_;
  UpdatePlanner planner_;
  std::unique_ptr<ProjectsFile> projectsFile_;
  std::unique_ptr<SessionLog> log_;
  std::unique_ptr<CopyEngine> copyEngine_;
  SyncMethodForm* methodForm_ = nullptr;
  bool shownOnce_ = false;
  bool closing_ = false;
  bool pageGuard_ = false;
  int currentPage_ = 0;
};

}  // namespace bq

#pragma once

#include <QIcon>
#include <QWidget>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/run_state.h"
#include "core/thread_count.h"
#include "planning/update_planner.h"
#include "projects/project_tree.h"
#include "runs/command_line.h"
#include "scan/status_run.h"
#include "ui/main_controls.h"
#include "ui/message_boxes.h"
#include "ui/pages/directories_page.h"
#include "ui/pages/files_layout_page.h"
#include "ui/pages/options_page.h"
#include "ui/pages/projects_page.h"
#include "ui/qt_window_port.h"
#include "ui/settings.h"
#include "ui/status_list_model.h"

class QMenu;
class QTimer;

namespace bq {

class FinishRun;
struct JournalRun;
struct UndoReport;
class InputPrompt;
class ProjectRun;
class ProjectTreeModel;
class ScanProject;
class ProjectsFile;
class SessionLog;
class RunKeeper;
class SyncMethodForm;
class AnchorLayout;
class TTrayIcon;

// The question of a close while a copy or an undo runs (Yes / No, No the default).
inline constexpr char kStopCopyQuestion[] = "A copy is running. Stop it and close?";
inline constexpr char kStopUndoQuestion[] = "An undo is running. Stop it and close?";

// What the main window is given: the disk (the pairs' and projects.txt's), ProgramDir, the
// help request (empty when the guide opened, else what to tell the user) and the
// command-line arguments (without the program path), and the worker threads a run may
// use (WorkerThreadCount). Borrowed; each must outlive the window.
struct MainWindowPorts {
  FileSystem& fileSystem;
  std::string programDir;
  std::function<std::string()> openHelp;
  std::vector<std::string> arguments = {};
  int workerThreads = WorkerThreadCount(nullptr);
  // $XDG_DATA_HOME (else ~/.local/share), whose Trash keeps what runs replace or delete
  // on its device; empty: every file system's own trash at its top directory.
  std::string dataHome = {};
  bool workerThreadsChosen = false;  // WorkerThreadsChosen
};

// TForm1: the program's main window, a notebook of four pages above a bottom bar that
// leads through an update like a wizard. Owns the run state, the status run, the
// planner, the project tree and the Finish of this window. Lives on the UI thread;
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
  bool PageControl1Changing(Page newPage);
  void PageControl1Change();
  void NextButtonClick();
  void Button2Click();
  void FinishButtonClick();
  void HelpButtonClick();

  // The end that asks nothing (the tray menu's Close, the session manager's request at
  // logout, SIGTERM or SIGINT): a copy or an undo running is stopped as Escape stops it
  // and the window closes once it has; the program then ends with `exitCode`.
  // window_closing.cpp, as is closeEvent: a close while a copy or an undo runs asks
  // kStopCopyQuestion or kStopUndoQuestion first, and No leaves the window and its run.
  void EndWithoutAsking(int exitCode);
  // The user's own end without the question, from the tray menu's Close or the session
  // manager's request at logout (which no test can make): EndWithoutAsking(kExitDone).
  void EndForUser();
  // A close has stopped the run and waits for it to end; boxes that would only say it
  // stopped are not shown meanwhile.
  bool StoppingToClose() const { return stoppingToClose_; }

  // The tray: hide into the notification area, come back, advance the animation.
  void Minimize();
  void TrayIcon1LeftClick();
  void Timer1Timer();
  void FormResize();
  // What the settings read and write of this window.
  SettingsTarget SettingsParts();
  // Whether full synchronise remembers its last run (the Options page's tick).
  bool FullSyncRemembers() const;
  // What ParseCommandLine read; OperatorTookOver is set by a tray click during an
  // unattended run and stays set.
  const CommandLine& Command() const { return commandLine_; }
  bool OperatorTookOver = false;
  TTrayIcon* TrayIcon1 = nullptr;
  int TrayFrame = 0;

  // Makes `page` active without running the page handlers, as the program's own page
  // changes do.
  void SetActivePageQuietly(Page page);

  // What "Add new project" and "Add directory to project" do to the window: the
  // directory page in the OK mode. The Projects page's editing commands call it.
  void EnterOkMode();
  bool OkMode() const;

  // The five status buttons and their twins in PopupMenu1 (status_buttons.cpp). Each
  // starts a project run on the selected node on its worker thread and returns; none
  // does anything while Busy is set or the previous run's worker is still ending.
  void DisplayStatusClick();
  void StatusReversedButtonClick();
  void FullSyncBothWaysClick();
  void Button3Click();
  void Button5Click();
  // The unattended start: selects node `itemIndex` (pre-order) of the project tree and
  // presses the status button of `syncMethod` (FullSyncBothWays, DisplayStatus or
  // Button3). The caller sets Automated first; the run then presses Finish or logs why
  // nothing was done, and asks for the end of the program (Port().RequestedExitCode()).
  // False, and nothing starts, when there is no such node.
  bool PressStatusButtonOnItem(SyncMethodKind syncMethod, int itemIndex);
  // The completion handler of a project run, on the UI thread however the run ended.
  void ScanProjectTerminate();
  // A project run's worker exists (running, or ended and not yet handled).
  bool ProjectRunActive() const;

  // The modal prompt of "Add new project"; tests script its answers.
  InputPrompt& Prompt() { return *prompt_; }

  RunState& State() { return state_; }
  MessageBoxes& Boxes() { return boxes_; }
  QtWindowPort& Port() { return port_; }
  UpdatePlanner& Planner() { return planner_; }
  ProjectTree& Projects() { return tree_; }
  ProjectTreeModel& ProjectsModel() { return *treeModel_; }
  StatusListModel& StatusList() { return statusModel_; }
  SyncMethodForm* MethodForm() { return methodForm_; }
  const MainControls& Controls() const { return c_; }
  ProjectsPage& ProjectsTab() { return *projects_; }
  const ProjectsPage& ProjectsTab() const { return *projects_; }
  const DirectoriesPage& Directories() const { return *directories_; }
  const FilesLayoutPage& FilesLayout() const { return *filesLayout_; }
  const OptionsPage& Options() const { return *options_; }
  const std::string& ProgramDir() const { return ports_.programDir; }
  bool Closing() const { return closing_.load(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildBottomBar();
  void ConnectHandlers();
  // Runs the status run on this thread, then leaves the window idle or cleaned up.
  void RunStatus();
  // Hands the status runs about to start the memories, or none, as the option says.
  void PrepareMemories();
  void WhenOpsAborted();
  // The status line after a folder tree's pick on the directory page: the free space
  // of `path`'s disk, or nothing in the OK mode, whose button covers it.
  void DirectoryPicked(const std::string& path);
  void ConnectProjectPage();
  void StartProjectRun(SyncMethodKind syncMethod, bool reversed, bool deleteFilesEnabled,
                       const char* statusCaption);
  bool TreeEditingAllowed() const;
  // Waits for a project run's worker to end, answering its calls meanwhile.
  void StopProjectRun();
  void ParseCommandLine();
  void StartUnattended();
  // Where nobody can take over (no display), a start that would wait for an operator
  // says how to run an item unattended on standard error and ends with exit code 2.
  void EndForWantOfOperator();
  bool Headless() const;
  // The tray menu and the session manager's request (window_closing.cpp).
  void ConnectClosing();
  // The question a close asks now; null while no copy or undo runs.
  const char* StopQuestion() const;
  // After a run on this thread ended: the close it was stopped for, queued.
  void CloseIfStopped();
  // The Options page's trash and undo box (window_keeping.cpp).
  void ConnectKeeping();
  void ShowLastRun();
  void UndoLastRunClick();
  // Puts `run` back with its progress shown and the run's controls disabled meanwhile.
  UndoReport WalkUndo(const JournalRun& run, std::time_t now);

  MainWindowPorts ports_;
  RunState state_;
  MessageBoxes boxes_;
  MainControls c_;
  std::unique_ptr<ProjectsPage> projects_;
  std::unique_ptr<DirectoriesPage> directories_;
  std::unique_ptr<FilesLayoutPage> filesLayout_;
  std::unique_ptr<OptionsPage> options_;
  StatusListModel statusModel_;
  ProjectTree tree_;
  ProjectTreeModel* treeModel_ = nullptr;
  QtWindowPort port_;
  StatusRun statusRun_;
  UpdatePlanner planner_;
  std::unique_ptr<ProjectsFile> projectsFile_;
  std::unique_ptr<SessionLog> log_;
  std::unique_ptr<RunKeeper> keeper_;
  std::unique_ptr<FinishRun> finish_;
  std::unique_ptr<PairMemories> memories_;
  SyncMethodForm* methodForm_ = nullptr;
  CommandLine commandLine_;
  std::unique_ptr<AnchorLayout> anchors_;
  std::vector<QIcon> ImageList1;
  QTimer* Timer1 = nullptr;
  bool shownOnce_ = false;
  std::atomic<bool> closing_{false};
  bool stoppingToClose_ = false;
  bool closeWithoutAsking_ = false;
  // The exit code of an end that asked nothing; -1: none.
  int endExitCode_ = -1;
  QMenu* trayMenu_ = nullptr;
  bool pageGuard_ = false;
  Page currentPage_ = Page::kProjects;
  std::unique_ptr<InputPrompt> prompt_;
  // Last: the worker uses every member above, so it is stopped first.
  std::unique_ptr<ProjectRun> projectRun_;
  std::unique_ptr<ScanProject> scanProject_;
};

}  // namespace bq

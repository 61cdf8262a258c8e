#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "copy/session_log.h"
#include "planning/number_format.h"
#include "projects/project_tree.h"
#include "projects/projects_file.h"
#include "runs/finish_run.h"
#include "runs/project_run.h"
#include "runs/scan_project.h"
#include "ui/anchor_layout.h"
#include "ui/folder_list_view.h"
#include "ui/input_prompt.h"
#include "ui/program_icon.h"
#include "ui/project_tree_model.h"
#include "ui/sync_method_form.h"
#include "ui/tray_icon.h"
#include "ui/widget_place.h"
#include "ui/window_placement.h"

namespace bq {

void StyleAsPanelMemo(QPlainTextEdit* memo) {
  memo->setReadOnly(true);
  memo->setFrameShape(QFrame::NoFrame);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette palette = memo->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  memo->setPalette(palette);
}

QPlainTextEdit* PlaceStatusMemo(QWidget* page, const char* labelName, int labelWidth,
                                int labelHeight, const char* memoName, int memoHeight,
                                const QString& name, const QString& description) {
  auto* label = Place<QLabel>(page, labelName, 364, 8, labelWidth, labelHeight, "Status:");
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  auto* memo = Place<QPlainTextEdit>(page, memoName, 364, 22, 197, memoHeight);
  StyleAsPanelMemo(memo);
  label->setBuddy(memo);
  Describe(memo, name, description);
  return memo;
}

void KeepSelectionVisible(QAbstractItemView* view) {
  QPalette palette = view->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  view->setPalette(palette);
}

MainWindow::MainWindow(MainWindowPorts ports, QWidget* parent)
    : QWidget(parent),
      ports_(std::move(ports)),
      boxes_(this),
      port_(*this),
      statusRun_(ports_.fileSystem, port_, state_),
      planner_(state_, port_, port_, ports_.fileSystem, NumberFormat::FromUserLocale()) {
  state_.WorkerThreads = ports_.workerThreads;
  state_.WorkerThreadsChosen = ports_.workerThreadsChosen;
  state_.DataHome = ports_.dataHome;
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Bramblequist 3.0 Pro - BETA 2"));
  setWindowIcon(ProgramIcon());
  // The designed look: a small sans-serif at a fixed pixel size, so that the designed
  // geometry holds whatever the desktop's font scaling.
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
  // The designed outer placement 246, 106, 593 x 426 less a usual frame and title.
  move(246, 106);
  resize(585, 399);

  treeModel_ = new ProjectTreeModel(&tree_, this);
  BuildBottomBar();
  projects_ = std::make_unique<ProjectsPage>(
      c_.PageControl1->widget(static_cast<int>(Page::kProjects)), treeModel_);
  directories_ = std::make_unique<DirectoriesPage>(
      c_.PageControl1->widget(static_cast<int>(Page::kDirectories)));
  filesLayout_ = std::make_unique<FilesLayoutPage>(
      c_.PageControl1->widget(static_cast<int>(Page::kFilesLayout)), statusModel_);
  options_ = std::make_unique<OptionsPage>(
      c_.PageControl1->widget(static_cast<int>(Page::kOptions)), ports_.programDir);
  ConnectHandlers();

  statusRun_.UpdateSizeRequired = [this] { planner_.UpdateSizeRequired(); };
  projectsFile_ =
      std::make_unique<ProjectsFile>(ports_.programDir, &tree_, &port_, &ports_.fileSystem);
  log_ = std::make_unique<SessionLog>(ports_.programDir, ports_.fileSystem, port_, state_);
  keeper_ = std::make_unique<RunKeeper>(
      ports_.fileSystem, KeepPlaces{ports_.dataHome, JournalDirOf(ports_.programDir)});
  finish_ = std::make_unique<FinishRun>(state_, port_, port_, port_, planner_.Plan(), *log_,
                                        ports_.fileSystem, keeper_.get());
  ConnectKeeping();
  memories_ = std::make_unique<PairMemories>(ports_.fileSystem, ports_.programDir);
  projectRun_ = std::make_unique<ProjectRun>(ports_.fileSystem, port_, port_, state_, planner_,
                                             *finish_, *log_);
  scanProject_ = std::make_unique<ScanProject>(*projectRun_);
  prompt_ = std::make_unique<InputPrompt>(this);
  ConnectProjectPage();
  // Other processes of the program may save projects.txt too (an unattended run's window,
  // a window that named the data directory by another path): what they saved stays.
  projectsFile_->WatchOtherWindows([this] { treeModel_->Reset(); });
  TrayIcon1 = new TTrayIcon(this, QSystemTrayIcon::isSystemTrayAvailable());
  TrayIcon1->SetIcon(ProgramIcon());
  TrayIcon1->SetHint(QString::fromLatin1(kIdleTrayTip));
  TrayIcon1->OnLeftClick = [this](QObject*, int, int) { TrayIcon1LeftClick(); };
  TrayIcon1->OnLeftDblClick = [this](QObject*, int, int) { TrayIcon1LeftClick(); };
  ConnectClosing();
  ImageList1 = TrayAnimationFrames();
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
  Timer1->start();
  anchors_ = std::make_unique<AnchorLayout>(this);
  // Escape and F1 are the window's before any control sees them.
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  StopProjectRun();
  qApp->removeEventFilter(this);
}

void MainWindow::BuildBottomBar() {
  c_.PageControl1 = Place<QTabWidget>(this, "PageControl1", 6, 4, 575, 361);
  const char* const names[] = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4"};
  const char* const captions[] = {"Projects", "Choose directories", "Files layout", "Options"};
  for (int i = 0; i < 4; ++i) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(names[i]));
    c_.PageControl1->addTab(page, QString::fromLatin1(captions[i]));
  }
  c_.Label3 = Place<QLabel>(this, "Label3", 12, 376, 371, 15);
  Describe(c_.Label3, QStringLiteral("Status line"));
  c_.FinishButton = Place<QPushButton>(this, "FinishButton", 424, 370, 77, 23, "Finish");
  c_.FinishButton->setEnabled(false);
  c_.FinishButton->setToolTip(QStringLiteral("Click to begin copying files"));
  c_.NextButton = Place<QPushButton>(this, "NextButton", 504, 370, 77, 23, ">> Next");
  c_.NextButton->setEnabled(false);
  c_.NextButton->setToolTip(QStringLiteral("Click this button after selecting directories"));
  c_.Button2 = Place<QPushButton>(this, "Button2", 6, 370, 67, 23, "OK");
  c_.Button2->hide();
  c_.HelpButton = Place<QPushButton>(this, "HelpButton", 561, 3, 19, 19, "?");
  QFont bold = c_.HelpButton->font();
  bold.setBold(true);
  c_.HelpButton->setFont(bold);
  c_.HelpButton->setFocusPolicy(Qt::ClickFocus);
  c_.HelpButton->raise();
  Describe(c_.HelpButton, QStringLiteral("Help"), QStringLiteral("Opens the user guide (F1)"));
  c_.ListBox1 = Place<QListWidget>(this, "ListBox1", 30, 408, 82, 52);
  c_.ListBox1->hide();
}

void MainWindow::ConnectHandlers() {
  connect(c_.PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    const Page page = static_cast<Page>(index);
    if (pageGuard_ || page == currentPage_) {
      currentPage_ = page;
      return;
    }
    if (!PageControl1Changing(page)) {
      SetActivePageQuietly(currentPage_);
      return;
    }
    currentPage_ = page;
    PageControl1Change();
  });
  connect(c_.NextButton, &QPushButton::clicked, this, &MainWindow::NextButtonClick);
  connect(c_.FinishButton, &QPushButton::clicked, this, &MainWindow::FinishButtonClick);
  connect(c_.Button2, &QPushButton::clicked, this, &MainWindow::Button2Click);
  connect(c_.HelpButton, &QPushButton::clicked, this, &MainWindow::HelpButtonClick);
  directories_->ConnectTo(state_, [this](const std::string& path) { DirectoryPicked(path); });
  filesLayout_->ConnectTo(planner_);
  port_.WatchCopyOptions();
}

void MainWindow::CreateSyncMethodForm() {
  if (methodForm_ == nullptr)
    methodForm_ = new SyncMethodForm(*this);
}

void MainWindow::FormCreate() {
  directories_->FolderListView1->Fill();
  directories_->FolderListView2->Fill();
  // Minimising is routed to Minimize by changeEvent.
  c_.ListBox1->move(-200, c_.ListBox1->y());
  FormResize();
  anchors_->BuildAnchorTable();
  FormResize();
  projects_->Memo3->clear();
  // ProgramDir came with the ports: the entry resolves it from the command line.
  projectsFile_->LoadProjects();
  treeModel_->Reset();
  // A failed conversion has ended the program; the command line must not add its own
  // box or exit code.
  if (port_.RequestedExitCode() >= 0)
    return;
  ParseCommandLine();
}

void MainWindow::FormShow() {
  ReadColumnWidths(filesLayout_->ListView1);
  if (OperatorTookOver)
    return;
  if (state_.Automated && options_->AutomateMinimize->isChecked()) {
    hide();
    Minimize();
  }
  for (const Page page :
       {Page::kOptions, Page::kFilesLayout, Page::kDirectories, Page::kProjects}) {
    SetActivePageQuietly(page);
    PageControl1Change();
    c_.PageControl1->repaint();
  }
  if (state_.Automated)
    StartUnattended();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_)
    return;
  shownOnce_ = true;
  setMinimumSize(anchors_->MinimumFormSize());
  // The designed or saved placement may lie off this screen: at a scale factor of 2 on
  // a laptop, or saved on a monitor that is gone.
  KeepInsideScreen(this);
  FormShow();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress)
    return QWidget::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  auto* widget = qobject_cast<QWidget*>(watched);
  const bool inThisWindow = widget != nullptr && widget->window() == this;
  if (key == Qt::Key_Escape && state_.Busy && inThisWindow) {
    state_.AbortRequested = true;
    return true;
  }
  if (key == Qt::Key_F1 && inThisWindow) {
    HelpButtonClick();
    return true;
  }
  // Shift+F10 opens the focused control's context menu, as the Menu key does (the
  // platform turns that one into a context-menu request by itself).
  const auto modifiers = static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier;
  if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier && inThisWindow) {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr) {
      QRect cursor = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
      const QPoint at = cursor.isValid() ? cursor.center() : focus->rect().center();
      QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
      QApplication::sendEvent(focus, &request);
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::SetActivePageQuietly(Page page) {
  pageGuard_ = true;
  c_.PageControl1->setCurrentIndex(static_cast<int>(page));
  currentPage_ = static_cast<Page>(c_.PageControl1->currentIndex());
  pageGuard_ = false;
}

bool MainWindow::PageControl1Changing(Page) {
  return !state_.Busy && !OkMode();
}

void MainWindow::PageControl1Change() {
  switch (static_cast<Page>(c_.PageControl1->currentIndex())) {
    case Page::kProjects:
    case Page::kFilesLayout:
      c_.NextButton->setEnabled(false);
      c_.FinishButton->setEnabled(planner_.FinishAllowed());
      c_.Label3->clear();
      break;
    case Page::kDirectories:
      c_.NextButton->setEnabled(true);
      c_.FinishButton->setEnabled(false);
      break;
    default:
      break;
  }
}

void MainWindow::FinishButtonClick() {
  if (state_.Busy)
    return;
  // The copy runs on this thread: a button that looks ready while it runs invites a
  // second press.
  const bool allowed = c_.FinishButton->isEnabled();
  c_.FinishButton->setEnabled(false);
  // The conflicts a remembered run left alone are in the log, as the tools write them.
  finish_->Finish({.heldBack = finish_->HeldBackLines({}), .memories = memories_.get()});
  // Ended with Abort in a box, the copy may be tried again: its plan still stands.
  c_.FinishButton->setEnabled(allowed && planner_.FinishAllowed());
  CloseIfStopped();
}

void MainWindow::WhenOpsAborted() {
  finish_->WhenOpsAborted();
}

void MainWindow::HelpButtonClick() {
  if (!ports_.openHelp)
    return;
  const std::string failure = ports_.openHelp();
  if (!failure.empty())
    boxes_.Information(failure);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (anchors_)
    FormResize();
}

void MainWindow::FormResize() {
  anchors_->FormResize();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The application's minimise event: minimising hides the program in the tray.
  // Queued: the minimise that raised this event shows the window after it.
  if (event->type() == QEvent::WindowStateChange && isMinimized())
    QMetaObject::invokeMethod(this, &MainWindow::Minimize, Qt::QueuedConnection);
}

void MainWindow::Minimize() {
  Timer1->start();
  if (TrayIcon1->TrayAvailable()) {
    TrayIcon1->SetVisible(true);
    hide();
  } else if (Headless()) {
    // No display: nothing to see and nothing to come back to.
    hide();
  } else if (!isMinimized() || !isVisible()) {
    // Without a tray a hidden window could not be brought back: iconify as the
    // desktop does, so that its taskbar entry stays.
    showMinimized();
  }
}

void MainWindow::TrayIcon1LeftClick() {
  if (state_.Automated)
    OperatorTookOver = true;
  TrayIcon1->SetVisible(false);
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void MainWindow::Timer1Timer() {
  if (!state_.TrayAnimating)
    TrayFrame = 0;
  if (TrayFrame == static_cast<int>(ImageList1.size()))
    TrayFrame = 0;
  TrayIcon1->SetIcon(ImageList1[static_cast<size_t>(TrayFrame)]);
  ++TrayFrame;
  // Runs set the tip through the port, from any thread; the icon takes it here.
  const QString tip = QString::fromLocal8Bit(port_.TrayTip()).left(TTrayIcon::kTipLength);
  if (!tip.isEmpty() && !TrayIcon1->Hint().startsWith(tip + QChar(0)))
    TrayIcon1->SetHint(tip);
}

SettingsTarget MainWindow::SettingsParts() {
  return {this,
          options_->AutomateMinimize,
          options_->BreakOnAutomateErrors,
          filesLayout_->ListView1,
          options_->RememberFullSync,
          options_->KeepInTrash,
          options_->KeepDays};
}

bool MainWindow::FullSyncRemembers() const {
  return options_->RememberFullSync->isChecked();
}

void MainWindow::PrepareMemories() {
  memories_->Forget();
  PairMemories* memories = FullSyncRemembers() ? memories_.get() : nullptr;
  statusRun_.Memories = memories;
  projectRun_->SetMemories(memories);
}

bool MainWindow::Headless() const {
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

void MainWindow::ParseCommandLine() {
  commandLine_ = bq::ParseCommandLine(ports_.arguments, tree_.NodeCount());
  state_.Automated = commandLine_.Automated;
  if (commandLine_.CommandMethod != kNoCommandMethod)
    state_.SyncMethod = static_cast<SyncMethodKind>(commandLine_.CommandMethod);
  if (!commandLine_.Message.empty())
    port_.ShowMessage(commandLine_.Message);
  if (commandLine_.EndProgram) {
    port_.RequestProgramEnd(commandLine_.ExitCode);
    return;
  }
  // An unattended start that fell back to an interactive one waits for an operator,
  // and without a display none can come.
  if (Headless() && ports_.arguments.size() >= 3 && !commandLine_.Automated)
    EndForWantOfOperator();
}

void MainWindow::EndForWantOfOperator() {
  std::fprintf(stderr, "%s\n", kNoDisplayMessage);
  port_.RequestProgramEnd(kExitBadCommandLine);
}

void MainWindow::StartUnattended() {
  UnattendedTarget target;
  target.SelectNode = [this](int32_t index) {
    const ProjectNode* node = tree_.NodeAt(index);
    if (node == nullptr)
      return false;
    projects_->TreeView1->setCurrentIndex(treeModel_->IndexOf(node));
    return true;
  };
  // The button's handler checks the node and starts the project run on its worker
  // thread; whether it did is the handler's own decision, read back here.
  target.Press = [this](CommandButton button) {
    if (button == CommandButton::kFullSyncBothWays)
      FullSyncBothWaysClick();
    else if (button == CommandButton::kDisplayStatus)
      DisplayStatusClick();
    else if (button == CommandButton::kButton3)
      Button3Click();
    return ProjectRunActive();
  };
  // A start that started nothing waits for an operator (a node the button refused has
  // had its message); without a display none can come.
  if (!bq::StartUnattended(commandLine_, target).runStarted && Headless())
    EndForWantOfOperator();
}

}  // namespace bq

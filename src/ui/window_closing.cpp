// The window's end: the question while a copy or an undo runs, the close that waits for
// the run to stop, and the ends that do not ask (the tray's Close, the session manager,
// a stop signal).

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QThread>
#include <QTimer>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include "projects/projects_file.h"
#include "ui/folder_list_view.h"
#include "ui/main_window.h"
#include "ui/tray_icon.h"

namespace bq {

void MainWindow::ConnectClosing() {
  trayMenu_ = new QMenu(this);
  trayMenu_->setObjectName(QStringLiteral("TrayMenu"));
  QAction* open = trayMenu_->addAction(QStringLiteral("Open"));
  open->setObjectName(QStringLiteral("TrayOpen"));
  connect(open, &QAction::triggered, this, &MainWindow::TrayIcon1LeftClick);
  QAction* end = trayMenu_->addAction(QStringLiteral("Close"));
  end->setObjectName(QStringLiteral("TrayClose"));
  connect(end, &QAction::triggered, this, &MainWindow::EndForUser);
  TrayIcon1->OnRightClick = [this](QObject*, int x, int y) { trayMenu_->popup(QPoint(x, y)); };
#ifndef QT_NO_SESSIONMANAGER
  // Logging out: nobody is left to answer a question, and the session will not wait.
  connect(qApp, &QGuiApplication::commitDataRequest, this,
          [this](QSessionManager&) { EndForUser(); });
#endif
}

const char* MainWindow::StopQuestion() const {
  if (state_.Undoing)
    return kStopUndoQuestion;
  if (state_.Copying)
    return kStopCopyQuestion;
  return nullptr;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (const char* question = StopQuestion()) {
    // The run ends first, as Escape ends it, so that its log record is whole; the
    // window closes once it has (CloseIfStopped).
    event->ignore();
    if (closeWithoutAsking_ || boxes_.YesNo(question) == BoxAnswer::kOk) {
      stoppingToClose_ = true;
      state_.AbortRequested = true;
      CloseIfStopped();
    }
    return;
  }
  stoppingToClose_ = false;
  closing_ = true;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Only a tree that differs from the file as last read or written: a run that changed
  // nothing must not overwrite what another window saved meanwhile.
  projectsFile_->SaveChangedProjects();
  directories_->FolderListView1->Release();
  directories_->FolderListView2->Release();
  WriteSettings(SettingsParts());
  // The program ends after this; a window closed inside a running one must not leave
  // its hourglass behind.
  QGuiApplication::restoreOverrideCursor();
  event->accept();
  // A window hidden in the tray is no last window whose close ends the loop. Only a
  // running loop is told: an exit asked of none would end every later one at its start.
  if (endExitCode_ >= 0 && QThread::currentThread()->loopLevel() > 0)
    QCoreApplication::exit(endExitCode_);
}

void MainWindow::CloseIfStopped() {
  if (!stoppingToClose_ || state_.Copying || state_.Undoing)
    return;
  // Queued: the run that just stopped is still on this thread's stack.
  QTimer::singleShot(0, this, [this] { close(); });
}

void MainWindow::EndForUser() {
  EndWithoutAsking(kExitDone);
}

void MainWindow::EndWithoutAsking(int exitCode) {
  closeWithoutAsking_ = true;
  endExitCode_ = exitCode;
  close();
}

}  // namespace bq

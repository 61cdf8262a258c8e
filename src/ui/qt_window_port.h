#pragma once

#include <QPointer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "copy/copy_controls.h"
#include "engine/window.h"
#include "planning/files_layout_controls.h"

class QWidget;

namespace bq {

class MainWindow;

// The main window as the core sees it: Window, FilesLayoutControls and CopyControls
// over the Qt controls. On the UI thread every call acts at once. From another thread a
// call is carried to the UI thread: calls that only show something are queued (they
// keep their order with every other call), calls that answer something block the
// caller until the UI thread has the answer. ProcessMessages pumps only on the UI
// thread. Owned by its MainWindow.
//
// The calls cross on a queue of this port guarded by a std::mutex, with a bare event
// to wake the UI thread: the hand-over is then visible to ThreadSanitizer, which cannot
// see the synchronisation inside the (uninstrumented) Qt libraries.
class QtWindowPort : public Window, public FilesLayoutControls, public CopyControls {
 public:
  explicit QtWindowPort(MainWindow& window);

  void ClearStatusList() override;
  void AppendStatusRows(StatusRows rows) override;
  void SetMemo1(std::vector<std::string> lines) override;
  std::vector<std::string> Memo1Lines() override;
  void SetMemo3(std::vector<std::string> lines) override;
  void AppendMemo3(std::string line) override;
  void SetLabel3Visible(bool visible) override;
  void SetLabel3(std::string text) override;
  void SetNextButtonEnabled(bool enabled) override;
  void SetFinishButtonEnabled(bool enabled) override;
  void SetProgress(int position) override;
  void SetTrayTip(std::string tip) override;
  void SetCursor(CursorKind cursor) override;
  int ActivePage() override;
  void SetActivePage(int page) override;
  std::string DirPath1() override;
  std::string DirPath2() override;
  void SetDirPaths(std::string dirPath1, std::string dirPath2) override;
  std::string FilterMask() override;
  std::string Exclude() override;
  void SetMasks(std::string filterMask, std::string exclude) override;
  void ProcessMessages() override;
  bool ApplicationClosing() override;

  void ShowMessage(const std::string& text) override;
  BoxAnswer AskAbortRetryIgnore(const std::string& text) override;
  void RequestProgramEnd(int exitCode) override;

  CopyOption CurrentCopyOption() override;
  bool DeleteFilesChecked() override;
  std::vector<size_t> SelectedStatusRows() override;
  void ReplaceStatusRows(StatusRows rows, std::vector<size_t> selectedRows) override;
  void RepaintLabel3() override;

  bool BreakOnAutomateErrorsChecked() override;
  std::string SelectedTreeItemText() override;

  // Runs `task` on the UI thread: at once there, queued in order with the other calls
  // from any other thread.
  void RunOnUiThread(std::function<void()> task);
  // Runs the calls queued by other threads; UI thread only.
  void Drain();

  // The tray tip last set; the tray icon shows it once it exists.
  std::string TrayTip() const;
  // The exit code asked for by RequestProgramEnd, -1 while none was.
  int RequestedExitCode() const { return exitCode_.load(); }

 private:
  bool OnUiThread() const;
  template <typename F>
  void Post(F&& f);
  template <typename F>
  auto Ask(F&& f) -> decltype(f());

  MainWindow& window_;
  std::string trayTip_;
  std::atomic<int> exitCode_{-1};

  std::mutex mutex_;
  std::condition_variable answered_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool wakePending_ = false;                 // guarded by mutex_
  std::unique_ptr<QObject> waker_;
};

}  // namespace bq

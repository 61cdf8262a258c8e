#pragma once

#include <QPointer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/copy_controls.h"
#include "core/files_layout_controls.h"
#include "core/window.h"

class QTimer;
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
//
// Between BeginProgressSteps and EndProgressSteps the memos, the tray tip and the
// progress bar set by the loop's thread are held and shown at their latest values
// every kProgressInterval, before any other call of that thread and at the end; the
// loop's pumps on the UI thread then pump every kPumpInterval. A copy of many small
// files thus pays for the window a few times a second instead of for every row. The
// copy option and "Delete files" are mirrored in atomics as they change, so that a
// copy on a worker reads them without crossing to the UI thread for every row.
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
  Page ActivePage() override;
  void SetActivePage(Page page) override;
  std::string DirPath1() override;
  std::string DirPath2() override;
  void SetDirPaths(std::string dirPath1, std::string dirPath2) override;
  std::string FilterMask() override;
  std::string Exclude() override;
  void SetMasks(std::string filterMask, std::string exclude) override;
  void ProcessMessages() override;
  bool ApplicationClosing() override;
  void BeginProgressSteps() override;
  void EndProgressSteps() override;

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

  // Mirrors the copy option and "Delete files" from now on; called once the controls
  // of the "Files layout" page exist.
  void WatchCopyOptions();

  static constexpr std::chrono::milliseconds kProgressInterval{200};
  static constexpr std::chrono::milliseconds kPumpInterval{15};

  // The tray tip last set; the tray icon shows it once it exists.
  std::string TrayTip() const;
  // The exit code asked for by RequestProgramEnd, -1 while none was.
  int RequestedExitCode() const { return exitCode_.load(); }

 private:
  // The latest values of a progress step not shown yet.
  struct HeldProgress {
    std::optional<std::vector<std::string>> memo1, memo3;
    std::optional<std::string> trayTip;
    std::optional<int> progress;
    bool Empty() const { return !memo1 && !memo3 && !trayTip && !progress; }
  };

  bool OnUiThread() const;
  template <typename F>
  void Post(F&& f);
  template <typename F>
  auto Ask(F&& f) -> decltype(f());
  // Holds a progress value while the calling thread runs progress steps; false, and
  // nothing held, otherwise.
  template <typename F>
  bool Hold(F&& store);
  // Takes what is held; requires mutex_.
  HeldProgress TakeHeldLocked();
  // UI thread: the controls take `held`.
  void ShowHeld(HeldProgress held);
  // UI thread: shows what the UI thread's own progress steps hold.
  void ShowHeldOfUiThread();
  // UI thread, every kProgressInterval while steps run: shows what is held, after
  // every call queued before it.
  void ShowHeldInOrder();
  void ShowMemo1(const std::vector<std::string>& lines);
  void ShowMemo3(const std::vector<std::string>& lines);
  void ShowProgress(int position);

  MainWindow& window_;
  std::string trayTip_;
  std::atomic<int> exitCode_{-1};

  std::mutex mutex_;
  std::condition_variable answered_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool wakePending_ = false;                 // guarded by mutex_
  std::unique_ptr<QObject> waker_;

  std::optional<std::thread::id> stepsThread_;  // guarded by mutex_
  HeldProgress held_;                           // guarded by mutex_
  std::unique_ptr<QTimer> showTimer_;           // UI thread
  // The steps run on the UI thread, whose pumps then go by time; UI thread.
  bool pumpByTime_ = false;
  std::chrono::steady_clock::time_point lastPump_;  // UI thread

  std::atomic<CopyOption> copyOption_{CopyOption::kUpdateNewerOrMissing};
  std::atomic<bool> deleteFiles_{true};
};

}  // namespace bq

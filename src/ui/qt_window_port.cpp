#include "ui/qt_window_port.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <initializer_list>
#include <thread>
#include <utility>

#include "ui/main_window.h"
#include "ui/project_tree_model.h"
#include "ui/shown_bytes.h"

namespace bq {
namespace {

QString JoinLines(const std::vector<std::string>& lines) {
  QStringList joined;
  joined.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines)
    joined.append(ShownText(line));
  return joined.join(QLatin1Char('\n'));
}

// The radio button of GroupBox1 that is checked.
CopyOption CheckedCopyOption(const FilesLayoutPage& c) {
  if (c.RadioButton1->isChecked())
    return CopyOption::kUpdateAll;
  if (c.RadioButton3->isChecked())
    return CopyOption::kUpdateOnlyNewer;
  // RadioButton2 is not tested: this is also the answer when no button is checked.
  return CopyOption::kUpdateNewerOrMissing;
}

}  // namespace

// Receives the bare wake events; it reads nothing the sender wrote.
class PortWaker : public QObject {
 public:
  explicit PortWaker(QtWindowPort* port) : port_(port) {}
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User)
      return QObject::event(event);
    // One event may stand for many queued calls, so the whole queue is emptied here.
    port_->Drain();
    return true;
  }

 private:
  QtWindowPort* port_;
};

QtWindowPort::QtWindowPort(MainWindow& window)
    : window_(window),
      waker_(std::make_unique<PortWaker>(this)),
      showTimer_(std::make_unique<QTimer>()) {
  // The timer is only set up here; BeginProgressSteps starts it and EndProgressSteps stops it.
  showTimer_->setInterval(kProgressInterval);
  QObject::connect(showTimer_.get(), &QTimer::timeout, [this] { ShowHeldInOrder(); });
}

bool QtWindowPort::OnUiThread() const {
  return QThread::currentThread() == window_.thread();
}

void QtWindowPort::ShowHeldOfUiThread() {
  HeldProgress held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Outside progress steps stepsThread_ is empty and equals no thread id, so `held` stays empty
    // and ShowHeld does nothing.
    if (stepsThread_ == std::this_thread::get_id())
      held = TakeHeldLocked();
  }
  // The controls are touched after the lock is released: mutex_ is not recursive, and a slot that
  // calls this port would otherwise deadlock.
  ShowHeld(std::move(held));
}

void QtWindowPort::RunOnUiThread(std::function<void()> task) {
  // What a loop's thread held back is shown before anything else that thread asks for.
  if (OnUiThread()) {
    ShowHeldOfUiThread();
    task();
    return;
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The held values enter the queue ahead of the task, under the same lock. After
    // SetProgress(40) and SetLabel3("x") the UI thread shows 40 first, then the label.
    if (stepsThread_ == std::this_thread::get_id() && !held_.Empty()) {
      queue_.push_back([this, held = TakeHeldLocked()]() mutable { ShowHeld(std::move(held)); });
    }
    queue_.push_back(std::move(task));
    // A burst of calls posts one event: the flag stays set until Drain has found the queue empty.
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake)
    QCoreApplication::postEvent(waker_.get(), new QEvent(QEvent::User));
}

void QtWindowPort::Drain() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) {
        // Cleared under the lock that saw the empty queue. A call queued afterwards finds the flag
        // down and posts a new event, so no wake is lost.
        wakePending_ = false;
        return;
      }
      // The task is moved out and run without the lock, because it may queue further calls or, for
      // Ask, lock mutex_ itself. Those further calls are run by this same loop.
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

template <typename F>
void QtWindowPort::Post(F&& f) {
  RunOnUiThread(std::function<void()>(std::forward<F>(f)));
}

template <typename F>
auto QtWindowPort::Ask(F&& f) -> decltype(f()) {
  // Waiting here would deadlock on the UI thread, since that thread has to run the task. For the
  // same reason a worker must not call Ask while it holds something the UI thread is waiting for.
  if (OnUiThread()) {
    ShowHeldOfUiThread();
    return f();
  }
  using Result = std::conditional_t<std::is_void_v<decltype(f())>, bool, decltype(f())>;
  // A void call has no value to store, so a bool takes its place; other result types must be
  // default constructible and assignable.
  Result result{};
  bool done = false;
  // Everything on the caller's stack is touched before the lock is let go: once the
  // caller sees `done` it returns, and its frame is gone.
  RunOnUiThread([this, &f, &result, &done] {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
    } else {
      result = f();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    done = true;
    answered_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  // answered_ is shared by all waiting callers, so a wake may be meant for another one; the
  // caller's own `done` decides. If the task has already finished, the wait returns at once.
  answered_.wait(lock, [&done] { return done; });
  if constexpr (!std::is_void_v<decltype(f())>)
    return result;
}

template <typename F>
bool QtWindowPort::Hold(F&& store) {
  std::lock_guard<std::mutex> lock(mutex_);
  // On false `store` has not run, so the caller's value is still intact and can be posted instead.
  if (stepsThread_ != std::this_thread::get_id())
    return false;
  store(held_);
  return true;
}

QtWindowPort::HeldProgress QtWindowPort::TakeHeldLocked() {
  HeldProgress held = std::move(held_);
  // A moved-from optional still counts as holding a value. Without this reset Empty() would stay
  // false and hollow texts would be shown later.
  held_ = HeldProgress{};
  return held;
}

void QtWindowPort::ShowHeld(HeldProgress held) {
  // Fields that were not set since the last showing leave their controls as they are.
  if (held.memo1)
    ShowMemo1(*held.memo1);
  if (held.memo3)
    ShowMemo3(*held.memo3);
  if (held.trayTip)
    trayTip_ = std::move(*held.trayTip);
  if (held.progress)
    ShowProgress(*held.progress);
}

void QtWindowPort::ShowHeldInOrder() {
  for (;;) {
    // Calls queued before the values were held must reach the controls first, or they
    // would put older texts back over the newest.
    Drain();
    HeldProgress held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Another thread may have queued a call after Drain returned. The check and the taking share
      // one lock, so nothing can slip in between them; otherwise the loop drains again.
      if (!queue_.empty())
        continue;
      held = TakeHeldLocked();
    }
    ShowHeld(std::move(held));
    return;
  }
}

void QtWindowPort::BeginProgressSteps() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hold accepts values from this thread alone, so the thread that runs the loop has to make
    // this call itself.
    stepsThread_ = std::this_thread::get_id();
  }
  // Worked out before posting: inside the posted call the answer would be true for a worker as
  // well.
  const bool onUiThread = OnUiThread();
  Post([this, onUiThread] {
    pumpByTime_ = onUiThread;
    // Forgets the pump time of an earlier run.
    lastPump_ = {};
    showTimer_->start();
  });
}

void QtWindowPort::EndProgressSteps() {
  HeldProgress held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking the values and ending the steps under one lock leaves nothing behind in held_. The
    // posted call then shows the last values even if the timer had not yet come round to them.
    held = TakeHeldLocked();
    stepsThread_.reset();
  }
  Post([this, held = std::move(held)]() mutable {
    showTimer_->stop();
    pumpByTime_ = false;
    ShowHeld(std::move(held));
  });
}

void QtWindowPort::ShowMemo1(const std::vector<std::string>& lines) {
  // Shown at once: the UI thread may stay in a long loop after this call.
  window_.FilesLayout().Memo1->setPlainText(JoinLines(lines));
  window_.FilesLayout().Memo1->repaint();
}

void QtWindowPort::ShowMemo3(const std::vector<std::string>& lines) {
  window_.ProjectsTab().Memo3->setPlainText(JoinLines(lines));
}

void QtWindowPort::ShowProgress(int position) {
  window_.FilesLayout().ProgressBar1->setValue(position);
  window_.FilesLayout().ProgressBar1->repaint();
}

void QtWindowPort::ClearStatusList() {
  Post([this] { window_.StatusList().Clear(); });
}

void QtWindowPort::AppendStatusRows(StatusRows rows) {
  Post([this, rows = std::move(rows)]() mutable { window_.StatusList().Append(std::move(rows)); });
}

void QtWindowPort::SetMemo1(std::vector<std::string> lines) {
  // `lines` is moved from only if Hold accepts it; otherwise the call below still has the full
  // text.
  if (Hold([&lines](HeldProgress& held) { held.memo1 = std::move(lines); }))
    return;
  Post([this, lines = std::move(lines)] { ShowMemo1(lines); });
}

std::vector<std::string> QtWindowPort::Memo1Lines() {
  return Ask([this] {
    std::vector<std::string> lines;
    const QString text = window_.FilesLayout().Memo1->toPlainText();
    // Splitting an empty text would give one empty line, whereas an empty memo has to give none.
    if (text.isEmpty())
      return lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
      lines.push_back(ToBytes(line));
    return lines;
  });
}

void QtWindowPort::SetMemo3(std::vector<std::string> lines) {
  if (Hold([&lines](HeldProgress& held) { held.memo3 = std::move(lines); }))
    return;
  Post([this, lines = std::move(lines)] { ShowMemo3(lines); });
}

void QtWindowPort::AppendMemo3(std::string line) {
  // Appended lines are not held. Posting first flushes a held Memo3 text of the same thread, so
  // the line lands below that text and not above it.
  Post([this, text = ShownText(line)] { window_.ProjectsTab().Memo3->appendPlainText(text); });
}

void QtWindowPort::SetLabel3Visible(bool visible) {
  Post([this, visible] { window_.Controls().Label3->setVisible(visible); });
}

void QtWindowPort::SetLabel3(std::string text) {
  Post([this, t = ShownText(text)] { window_.Controls().Label3->setText(t); });
}

void QtWindowPort::SetNextButtonEnabled(bool enabled) {
  Post([this, enabled] { window_.Controls().NextButton->setEnabled(enabled); });
}

void QtWindowPort::SetFinishButtonEnabled(bool enabled) {
  Post([this, enabled] { window_.Controls().FinishButton->setEnabled(enabled); });
}

void QtWindowPort::SetProgress(int position) {
  if (Hold([position](HeldProgress& held) { held.progress = position; }))
    return;
  Post([this, position] { ShowProgress(position); });
}

void QtWindowPort::SetTrayTip(std::string tip) {
  if (Hold([&tip](HeldProgress& held) { held.trayTip = std::move(tip); }))
    return;
  Post([this, tip = std::move(tip)] { trayTip_ = tip; });
}

std::string QtWindowPort::TrayTip() const {
  // Read without a lock: trayTip_ is written on the UI thread, so this belongs on that thread too.
  return trayTip_;
}

void QtWindowPort::SetCursor(CursorKind cursor) {
  Post([cursor] {
    // Qt keeps override cursors on a stack. Emptying it first stops repeated calls from piling up,
    // and a kind matched by neither test below leaves the normal cursor.
    while (QGuiApplication::overrideCursor() != nullptr)
      QGuiApplication::restoreOverrideCursor();
    if (cursor == CursorKind::kBusy)
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (cursor == CursorKind::kBusyInBackground) {
      QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
  });
}

Page QtWindowPort::ActivePage() {
  // The tab index is cast directly, so the order of the tabs must match the values of Page.
  return Ask([this] { return static_cast<Page>(window_.Controls().PageControl1->currentIndex()); });
}

void QtWindowPort::SetActivePage(Page page) {
  Post([this, page] { window_.SetActivePageQuietly(page); });
}

// The fields keep the bytes they were given: a path or mask that is not UTF-8 must reach
// the scan as the tree stores it.
std::string QtWindowPort::DirPath1() {
  return Ask([this] { return FieldBytes(window_.Directories().DirPath1); });
}

std::string QtWindowPort::DirPath2() {
  return Ask([this] { return FieldBytes(window_.Directories().DirPath2); });
}

void QtWindowPort::SetDirPaths(std::string dirPath1, std::string dirPath2) {
  Post([this, a = std::move(dirPath1), b = std::move(dirPath2)] {
    SetFieldBytes(window_.Directories().DirPath1, a);
    SetFieldBytes(window_.Directories().DirPath2, b);
  });
}

std::string QtWindowPort::FilterMask() {
  return Ask([this] { return FieldBytes(window_.Directories().FilterMask); });
}

std::string QtWindowPort::Exclude() {
  return Ask([this] { return FieldBytes(window_.Directories().Exclude); });
}

void QtWindowPort::SetMasks(std::string filterMask, std::string exclude) {
  Post([this, a = std::move(filterMask), b = std::move(exclude)] {
    SetFieldBytes(window_.Directories().FilterMask, a);
    SetFieldBytes(window_.Directories().Exclude, b);
  });
}

void QtWindowPort::ProcessMessages() {
  if (!OnUiThread())
    return;
  // A pump costs more than the copy of a small file; a few dozen a second still see
  // Escape at once and keep the window painted.
  if (pumpByTime_) {
    const auto now = std::chrono::steady_clock::now();
    // With a pump at 100 ms, a call at 110 ms returns here and one at 115 ms pumps again.
    if (now - lastPump_ < kPumpInterval)
      return;
    lastPump_ = now;
  }
  QCoreApplication::processEvents();
}

bool QtWindowPort::ApplicationClosing() {
  return window_.Closing();
}

void QtWindowPort::ShowMessage(const std::string& text) {
  // A run stopped for a close has its log record; a box saying it stopped would hold
  // up the close, or a logout, for nobody.
  if (Ask([this] { return window_.StoppingToClose(); }))
    return;
  Ask([this, &text] { window_.Boxes().Information(text); });
}

BoxAnswer QtWindowPort::AskAbortRetryIgnore(const std::string& text) {
  return Ask([this, &text] { return window_.Boxes().AbortRetryIgnore(text); });
}

void QtWindowPort::RequestProgramEnd(int exitCode) {
  // Stored by the calling thread at once, so RequestedExitCode sees it even while the posted call
  // is still waiting.
  exitCode_ = exitCode;
  // Ends the loop once control is back in it; before the loop runs, the entry checks
  // RequestedExitCode itself.
  // Once the loop runs, the end goes through the window's close, as a user's would, so
  // that an unattended run also leaves its settings and the projects file saved.
  // The window owns this port: a timer tied to it dies with it, and never reaches a
  // window that is gone (tests build one window after another in one application).
  Post([this, exitCode] {
    QTimer::singleShot(0, &window_, [this, exitCode] {
      window_.close();
      // The result of close() is not consulted: the loop is told to exit even if the window
      // refused to close.
      QCoreApplication::exit(exitCode);
    });
  });
}

CopyOption QtWindowPort::CurrentCopyOption() {
  if (!OnUiThread())
    return copyOption_.load();
  return CheckedCopyOption(window_.FilesLayout());
}

bool QtWindowPort::DeleteFilesChecked() {
  if (!OnUiThread())
    return deleteFiles_.load();
  return window_.FilesLayout().DeleteFiles->isChecked();
}

void QtWindowPort::WatchCopyOptions() {
  const FilesLayoutPage& c = window_.FilesLayout();
  // Changing the radio choice toggles two buttons and so runs this twice. It reads the whole state
  // each time, and the last run leaves the final choice.
  const auto mirror = [this] {
    copyOption_ = CheckedCopyOption(window_.FilesLayout());
    deleteFiles_ = window_.FilesLayout().DeleteFiles->isChecked();
  };
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
           c.RadioButton1, c.RadioButton2, c.RadioButton3, c.DeleteFiles}) {
    QObject::connect(button, &QAbstractButton::toggled, &window_, mirror);
  }
  // Copies the initial state; until a first toggle the atomics would otherwise hold their built-in
  // defaults.
  mirror();
}

std::vector<size_t> QtWindowPort::SelectedStatusRows() {
  return Ask([this] {
    std::vector<size_t> rows;
    const QItemSelection selection = window_.FilesLayout().ListView1->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
      // Both ends belong to the range: 2 to 4 gives 2, 3 and 4. Rows come out range by range and
      // need not be ascending.
      for (int row = range.top(); row <= range.bottom(); ++row) {
        rows.push_back(static_cast<size_t>(row));
      }
    }
    return rows;
  });
}

void QtWindowPort::ReplaceStatusRows(StatusRows rows, std::vector<size_t> selectedRows) {
  Ask([this, &rows, &selectedRows] {
    // The rows are replaced before any index is made, because the indexes must refer to the new
    // contents.
    window_.StatusList().Replace(std::move(rows));
    QItemSelection selection;
    for (size_t row : selectedRows) {
      const QModelIndex index = window_.StatusList().index(static_cast<int>(row), 0);
      selection.select(index, index);
    }
    // One call with the whole selection replaces the old one and widens column 0 to full rows.
    // With no selected rows it just clears the selection.
    window_.FilesLayout().ListView1->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
}

void QtWindowPort::RepaintLabel3() {
  Post([this] { window_.Controls().Label3->repaint(); });
}

bool QtWindowPort::BreakOnAutomateErrorsChecked() {
  return Ask([this] { return window_.Options().BreakOnAutomateErrors->isChecked(); });
}

std::string QtWindowPort::SelectedTreeItemText() {
  return Ask([this] {
    const ProjectNode* node =
        ProjectTreeModel::NodeOf(window_.ProjectsTab().TreeView1->currentIndex());
    // The caption is copied on the UI thread, so a worker gets no pointer into the tree. Without a
    // current item the text is empty.
    return node ? node->Caption() : std::string();
  });
}

}  // namespace bq

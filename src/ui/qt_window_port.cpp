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
#include <utility>

#include "ui/main_window.h"
#include "ui/project_tree_model.h"
#include "ui/shown_bytes.h"

namespace bq {
namespace {

std::string ToBytes(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

QString JoinLines(const std::vector<std::string>& lines) {
  QStringList joined;
  joined.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines)
    joined.append(ShownText(line));
  return joined.join(QLatin1Char('\n'));
}

}  // namespace

// Receives the bare wake events; it reads nothing the sender wrote.
class PortWaker : public QObject {
 public:
  explicit PortWaker(QtWindowPort* port) : port_(port) {}
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User)
      return QObject::event(event);
    port_->Drain();
    return true;
  }

 private:
  QtWindowPort* port_;
};

QtWindowPort::QtWindowPort(MainWindow& window)
    : window_(window), waker_(std::make_unique<PortWaker>(this)) {}

bool QtWindowPort::OnUiThread() const {
  return QThread::currentThread() == window_.thread();
}

void QtWindowPort::RunOnUiThread(std::function<void()> task) {
  if (OnUiThread()) {
    task();
    return;
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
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
        wakePending_ = false;
        return;
      }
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
  if (OnUiThread())
    return f();
  using Result = std::conditional_t<std::is_void_v<decltype(f())>, bool, decltype(f())>;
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
  answered_.wait(lock, [&done] { return done; });
  if constexpr (!std::is_void_v<decltype(f())>)
    return result;
}

void QtWindowPort::ClearStatusList() {
  Post([this] { window_.StatusList().Clear(); });
}

void QtWindowPort::AppendStatusRows(StatusRows rows) {
  Post([this, rows = std::move(rows)]() mutable { window_.StatusList().Append(std::move(rows)); });
}

void QtWindowPort::SetMemo1(std::vector<std::string> lines) {
  // Shown at once: the UI thread may stay in a long loop after this call.
  Post([this, text = JoinLines(lines)] {
    window_.Controls().Memo1->setPlainText(text);
    window_.Controls().Memo1->repaint();
  });
}

std::vector<std::string> QtWindowPort::Memo1Lines() {
  return Ask([this] {
    std::vector<std::string> lines;
    const QString text = window_.Controls().Memo1->toPlainText();
    if (text.isEmpty())
      return lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
      lines.push_back(ToBytes(line));
    return lines;
  });
}

void QtWindowPort::SetMemo3(std::vector<std::string> lines) {
  Post([this, text = JoinLines(lines)] { window_.Controls().Memo3->setPlainText(text); });
}

void QtWindowPort::AppendMemo3(std::string line) {
  Post([this, text = ShownText(line)] { window_.Controls().Memo3->appendPlainText(text); });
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
  Post([this, position] {
    window_.Controls().ProgressBar1->setValue(position);
    window_.Controls().ProgressBar1->repaint();
  });
}

void QtWindowPort::SetTrayTip(std::string tip) {
  Post([this, tip = std::move(tip)] { trayTip_ = tip; });
}

std::string QtWindowPort::TrayTip() const {
  return trayTip_;
}

void QtWindowPort::SetCursor(CursorKind cursor) {
  Post([cursor] {
    while (QGuiApplication::overrideCursor() != nullptr)
      QGuiApplication::restoreOverrideCursor();
    if (cursor == CursorKind::kBusy)
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (cursor == CursorKind::kBusyInBackground) {
      QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
  });
}

int QtWindowPort::ActivePage() {
  return Ask([this] { return window_.Controls().PageControl1->currentIndex(); });
}

void QtWindowPort::SetActivePage(int page) {
  Post([this, page] { window_.SetActivePageQuietly(page); });
}

// The fields keep the bytes they were given: a path or mask that is not UTF-8 must reach
// the scan as the tree stores it.
std::string QtWindowPort::DirPath1() {
  return Ask([this] { return FieldBytes(window_.Controls().DirPath1); });
}

std::string QtWindowPort::DirPath2() {
  return Ask([this] { return FieldBytes(window_.Controls().DirPath2); });
}

void QtWindowPort::SetDirPaths(std::string dirPath1, std::string dirPath2) {
  Post([this, a = std::move(dirPath1), b = std::move(dirPath2)] {
    SetFieldBytes(window_.Controls().DirPath1, a);
    SetFieldBytes(window_.Controls().DirPath2, b);
  });
}

std::string QtWindowPort::FilterMask() {
  return Ask([this] { return FieldBytes(window_.Controls().FilterMask); });
}

std::string QtWindowPort::Exclude() {
  return Ask([this] { return FieldBytes(window_.Controls().Exclude); });
}

void QtWindowPort::SetMasks(std::string filterMask, std::string exclude) {
  Post([this, a = std::move(filterMask), b = std::move(exclude)] {
    SetFieldBytes(window_.Controls().FilterMask, a);
    SetFieldBytes(window_.Controls().Exclude, b);
  });
}

void QtWindowPort::ProcessMessages() {
  if (OnUiThread())
    QCoreApplication::processEvents();
}

bool QtWindowPort::ApplicationClosing() {
  return window_.Closing();
}

void QtWindowPort::ShowMessage(const std::string& text) {
  Ask([this, &text] { window_.Boxes().Information(text); });
}

BoxAnswer QtWindowPort::AskAbortRetryIgnore(const std::string& text) {
  return Ask([this, &text] { return window_.Boxes().AbortRetryIgnore(text); });
}

void QtWindowPort::RequestProgramEnd(int exitCode) {
  exitCode_ = exitCode;
  // Ends the loop once control is back in it; before the loop runs, the entry checks
  // RequestedExitCode itself.
  // Once the loop runs, the end goes through the window's close, as a user's would, so
  // that an unattended run also leaves its settings and the projects file saved.
  Post([this, exitCode] {
    QTimer::singleShot(0, qApp, [this, exitCode] {
      window_.close();
      QCoreApplication::exit(exitCode);
    });
  });
}

CopyOption QtWindowPort::CurrentCopyOption() {
  return Ask([this] {
    if (window_.Controls().RadioButton1->isChecked())
      return CopyOption::kUpdateAll;
    if (window_.Controls().RadioButton3->isChecked())
      return CopyOption::kUpdateOnlyNewer;
    return CopyOption::kUpdateNewerOrMissing;
  });
}

bool QtWindowPort::DeleteFilesChecked() {
  return Ask([this] { return window_.Controls().DeleteFiles->isChecked(); });
}

std::vector<size_t> QtWindowPort::SelectedStatusRows() {
  return Ask([this] {
    std::vector<size_t> rows;
    const QItemSelection selection = window_.Controls().ListView1->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
      for (int row = range.top(); row <= range.bottom(); ++row) {
        rows.push_back(static_cast<size_t>(row));
      }
    }
    return rows;
  });
}

void QtWindowPort::ReplaceStatusRows(StatusRows rows, std::vector<size_t> selectedRows) {
  Ask([this, &rows, &selectedRows] {
    window_.StatusList().Replace(std::move(rows));
    QItemSelection selection;
    for (size_t row : selectedRows) {
      const QModelIndex index = window_.StatusList().index(static_cast<int>(row), 0);
      selection.select(index, index);
    }
    window_.Controls().ListView1->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
}

void QtWindowPort::RepaintLabel3() {
  Post([this] { window_.Controls().Label3->repaint(); });
}

bool QtWindowPort::BreakOnAutomateErrorsChecked() {
  return Ask([this] { return window_.Controls().BreakOnAutomateErrors->isChecked(); });
}

std::string QtWindowPort::SelectedTreeItemText() {
  return Ask([this] {
    const ProjectNode* node =
        ProjectTreeModel::NodeOf(window_.Controls().TreeView1->currentIndex());
    return node ? node->Caption() : std::string();
  });
}

}  // namespace bq

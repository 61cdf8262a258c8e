// The Options page's trash and undo box: the tick and days that keeping reads, what the
// last run did, and the undo of it.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <initializer_list>
#include <utility>
#include <vector>

#include "copy/session_log.h"
#include "core/should_stop.h"
#include "keep/run_keeper.h"
#include "keep/undo.h"
#include "keep/undo_claim.h"
#include "runs/undo_last_run.h"
#include "ui/last_run_text.h"
#include "ui/main_window.h"
#include "ui/pages/options_page.h"

namespace bq {
namespace {

// A box lists this many of the undo's steps; the rest are counted.
constexpr size_t kStepsShown = 20;

// Each line ends in a newline. 25 lines give the first 20 and "... and 5 more"; exactly 20 give no
// closing count.
std::string Listed(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size() && i < kStepsShown; ++i)
    text += lines[i] + "\n";
  if (lines.size() > kStepsShown)
    text += "... and " + std::to_string(lines.size() - kStepsShown) + " more\n";
  return text;
}

// Disables the given controls for its lifetime, then gives each back the state it had.
class DisabledWhile {
 public:
  explicit DisabledWhile(std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets) {
      held_.emplace_back(widget, widget->isEnabled());
      widget->setEnabled(false);
    }
  }
  ~DisabledWhile() {
    for (const auto& [widget, enabled] : held_)
      widget->setEnabled(enabled);
  }
  DisabledWhile(const DisabledWhile&) = delete;
  DisabledWhile& operator=(const DisabledWhile&) = delete;

 private:
  std::vector<std::pair<QWidget*, bool>> held_;
};

// The status memos while an undo walks the run's journal, laid out as a copy's are.
std::vector<std::string> UndoProgressLines(size_t walked, size_t total) {
  return {
      "The last run is being undone...", "",
      "Entry " + std::to_string(walked) + " of " + std::to_string(total) + " is being put back.",
      "", "Press ESCAPE to abort."};
}

// The status memos once the undo ended: how it ended, then its counts.
std::vector<std::string> UndoEndLines(const UndoReport& report) {
  const std::string end = UndoEnd(report);
  std::vector<std::string> lines = {end.empty() ? "Undo complete." : end, ""};
  for (std::string& line : UndoCounts(report))
    lines.push_back(std::move(line));
  return lines;
}

}  // namespace

void MainWindow::ConnectKeeping() {
  state_.KeepInTrash = options_->KeepInTrash->isChecked();
  state_.KeepDays = options_->KeepDays->value();
  connect(options_->KeepInTrash, &QCheckBox::toggled, this, [this](bool checked) {
    state_.KeepInTrash = checked;
    // Whether deletions free space changes the plan's figures.
    if (!state_.Busy)
      planner_.UpdateSizeRequired();
  });
  connect(options_->KeepDays, &QSpinBox::valueChanged, this,
          [this](int days) { state_.KeepDays = days; });
  connect(options_->UndoButton, &QPushButton::clicked, this, &MainWindow::UndoLastRunClick);
  connect(c_.PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    // A tab clicked during an undo is refused and comes back here: the undo's own line
    // and disabled button stay.
    if (static_cast<Page>(index) == Page::kOptions && !state_.Busy)
      ShowLastRun();
  });
  ShowLastRun();
}

void MainWindow::ShowLastRun() {
  JournalRun run;
  if (!FindRunToUndo(ports_.fileSystem, keeper_->Places().journalDir, &run)) {
    options_->LastRun->setText(QStringLiteral("No run to undo."));
    options_->UndoButton->setEnabled(false);
    return;
  }
  std::string lead = RunDateName(run);
  lead[0] = 'T';
  ShowFittedLastRun(*options_->LastRun, QString::fromLocal8Bit(lead),
                    QString::fromLocal8Bit(run.title),
                    QString::fromLocal8Bit(RunCounts(run) + "."));
  options_->UndoButton->setEnabled(true);
}

void MainWindow::UndoLastRunClick() {
  if (state_.Busy.exchange(true))
    return;
  state_.AbortRequested = false;
  FileSystem& disk = ports_.fileSystem;
  // Held while the box asks and the undo walks: no other program undoes or expires
  // these runs meanwhile.
  const UndoClaim claim = ClaimRunToUndo(disk, keeper_->Places().journalDir);
  if (!claim.found) {
    state_.Busy = false;
    boxes_.Information(claim.refusal.empty() ? "There is no run to undo." : claim.refusal);
    ShowLastRun();
    return;
  }
  const JournalRun& run = claim.run;
  const std::time_t now = std::time(nullptr);
  const UndoReport plan = UndoRun(disk, keeper_->TrashOf(), run, true, {}, now);
  if (boxes_.Confirm("Undo " + RunName(run) + "?\n\n" + Listed(plan.lines)) != BoxAnswer::kOk) {
    state_.Busy = false;
    return;
  }
  const UndoReport report = WalkUndo(run, now);
  const std::vector<std::string> summary = UndoSummary(report);
  log_->WriteUndoRecord(RunName(run), summary);
  state_.Busy = false;
  state_.AbortRequested = false;
  ShowLastRun();
  // The log holds the record; a box would hold up the close it was stopped for.
  if (StoppingToClose()) {
    CloseIfStopped();
    return;
  }
  std::string text = "Undo of " + RunName(run) + ":\n\n";
  for (const std::string& line : summary)
    text += line + "\n";
  boxes_.Information(text);
}

UndoReport MainWindow::WalkUndo(const JournalRun& run, std::time_t now) {
  // Nothing else may start while the trees are being put back; the handlers refuse
  // while Busy anyway, but buttons that look ready invite the click.
  const DisabledWhile idle({options_->UndoButton, c_.FinishButton, projects_->DisplayStatus,
                            projects_->StatusReversedButton, projects_->FullSyncBothWays,
                            projects_->Button3, projects_->Button5});
  port_.SetCursor(CursorKind::kBusyInBackground);
  UndoReport report;
  {
    // A step per entry is more than the window can show: it shows the latest few times
    // a second.
    const ProgressSteps steps(port_);
    int shownPercent = -1;
    // A close meanwhile asks first, and waits for the walk to stop.
    state_.Undoing = true;
    report = UndoLastRun(
        ports_.fileSystem, keeper_->TrashOf(), run, false,
        [this] {
          // Escape stops it between two steps, as it stops a copy.
          port_.ProcessMessages();
          return ShouldStop(port_, state_);
        },
        now,
        [this, &shownPercent](size_t walked, size_t total) {
          const std::vector<std::string> memo = UndoProgressLines(walked, total);
          port_.SetMemo1(memo);
          port_.SetMemo3(memo);
          const int percent = static_cast<int>(walked * 100 / total);
          port_.SetProgress(percent);
          // The page the undo was started from shows the count too, by the percent, as
          // a label is not one of the values the window holds back.
          if (percent != shownPercent) {
            shownPercent = percent;
            options_->LastRun->setText(QString::fromLocal8Bit(memo[2]));
          }
        });
    state_.Undoing = false;
  }
  const std::vector<std::string> counts = UndoEndLines(report);
  port_.SetMemo1(counts);
  port_.SetMemo3(counts);
  port_.SetProgress(0);
  port_.SetCursor(CursorKind::kNormal);
  return report;
}

}  // namespace bq

// The Options page's trash and undo box: the tick and days that keeping reads, what the
// last run did, and the undo of it.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "copy/session_log.h"
#include "core/should_stop.h"
#include "keep/run_keeper.h"
#include "keep/undo.h"
#include "keep/undo_claim.h"
#include "ui/main_window.h"
#include "ui/pages/options_page.h"

namespace bq {
namespace {

// A box lists this many of the undo's steps; the rest are counted.
constexpr size_t kStepsShown = 20;

std::string Listed(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size() && i < kStepsShown; ++i)
    text += lines[i] + "\n";
  if (lines.size() > kStepsShown)
    text += "... and " + std::to_string(lines.size() - kStepsShown) + " more\n";
  return text;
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
    if (static_cast<Page>(index) == Page::kOptions)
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
  std::string text = RunName(run);
  text[0] = 'T';
  options_->LastRun->setText(QString::fromLocal8Bit(text + ": " + RunCounts(run) + "."));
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
  port_.SetCursor(CursorKind::kBusyInBackground);
  // Escape stops it between two steps, as it stops a copy.
  int step = 0;
  state_.Undoing = true;
  const UndoReport report = UndoRun(
      disk, keeper_->TrashOf(), run, false,
      [this, &step] {
        if (++step % 64 == 0)
          port_.ProcessMessages();
        return ShouldStop(port_, state_);
      },
      now);
  state_.Undoing = false;
  const std::vector<std::string> summary = UndoSummary(report);
  log_->WriteUndoRecord(RunName(run), summary);
  port_.SetCursor(CursorKind::kNormal);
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

}  // namespace bq

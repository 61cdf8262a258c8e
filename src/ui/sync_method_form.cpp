/*
 * Builds a fixed-size modal dialog with three method boxes and a Cancel button, and turns the
 * button pressed into settings of the main window. Each method handler passes its method, delete
 * flag and caption to Choose, which writes them to the main window, has MutualBeforeSync prepare
 * the run state and then accepts. Cancel goes straight to reject, past all of these writes. The
 * dialog starts no run itself.
 */
#include "ui/sync_method_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "ui/main_window.h"
#include "ui/widget_place.h"

namespace bq {
namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 292;

// Boxes are 72 pixels high and 80 apart: index 2 spans 168 to 240, above the Cancel button at 259.
// The widgets belong to their Qt parents; the button is returned so that the constructor can
// connect it.
QPushButton* MethodBox(QWidget* parent, int index, const char* boxName, const char* caption,
                       const char* buttonName, const char* buttonText, const char* text) {
  auto* box = Place<QGroupBox>(parent, boxName, 8, 8 + index * 80, 364, 72, caption);
  auto* button = Place<QPushButton>(box, buttonName, 12, 26, 89, 25, buttonText);
  auto* label = Place<QLabel>(box, "", 114, 18, 240, 48, text);
  // Replaces the empty name given to Place: the label beside "FullSync" becomes "FullSyncText".
  label->setObjectName(QString::fromLatin1(buttonName) + QStringLiteral("Text"));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return button;
}

}  // namespace

SyncMethodForm::SyncMethodForm(MainWindow& mainWindow)
    : QDialog(&mainWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::WindowContextHelpButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("SyncMethodForm"));
  setWindowTitle(QStringLiteral("Select synchronize method"));
  setFont(mainWindow.font());
  setFixedSize(kWidth, kHeight);
  setModal(true);

  QPushButton* oneWay = MethodBox(this, 0, "GroupBox1", "Synchronize one way", "OneWayNormal",
                                  "Status ->", "Copy modified files from source to \ndestination.");
  fullSync_ = MethodBox(this, 1, "GroupBox2", "Full synchronize", "FullSync", "Status <=>",
                        "Will make source and destination \nidentical. Updates files in both "
                        "\ndirectories.");
  QPushButton* master =
      MethodBox(this, 2, "GroupBox3", "Treat either as master", "MasterNormal", "Status >>",
                "Will make the destination directory \nidentical to the source "
                "directory. Deletes\nfiles if needed.");
  auto* cancel = Place<QPushButton>(this, "Cancel", kWidth - 83, kHeight - 33, 75, 25, "Cancel");
  // QDialog makes its push buttons auto-default, so that Enter would trigger one; with the flag
  // off the dialog has no default button to press.
  for (QPushButton* button : {oneWay, fullSync_, master, cancel})
    button->setAutoDefault(false);

  connect(oneWay, &QPushButton::clicked, this, &SyncMethodForm::OneWayNormalClick);
  connect(fullSync_, &QPushButton::clicked, this, &SyncMethodForm::FullSyncClick);
  connect(master, &QPushButton::clicked, this, &SyncMethodForm::MasterNormalClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Centres at each show, so the dialog follows a main window that has moved: one 1000 wide at x 100
// puts it at 100 + 620 / 2 = 410. The move comes before the base call because QDialog picks a
// position of its own for a dialog that was not moved.
void SyncMethodForm::showEvent(QShowEvent* event) {
  // Integer halves, rounded toward zero as C++ division does.
  move(mainWindow_.x() + (mainWindow_.width() - width()) / 2,
       mainWindow_.y() + (mainWindow_.height() - height()) / 2);
  QDialog::showEvent(event);
  fullSync_->setFocus();
}

void SyncMethodForm::Choose(SyncMethodKind syncMethod, bool deleteFilesEnabled,
                            const char* statusCaption) {
  mainWindow_.FilesLayout().DeleteFiles->setEnabled(deleteFilesEnabled);
  mainWindow_.State().SyncMethod = syncMethod;
  mainWindow_.StatusList().SetStatusCaption(QString::fromLatin1(statusCaption));
  // The run state is ready before accept, since accepting ends the dialog and lets its caller go
  // on.
  MutualBeforeSync();
  accept();
}

void SyncMethodForm::FullSyncClick() {
  // Only a full synchronise that remembers has anything to delete.
  Choose(SyncMethodKind::kFullSync, mainWindow_.FullSyncRemembers(), "File status");
}
void SyncMethodForm::OneWayNormalClick() {
  Choose(SyncMethodKind::kOneWay, false, "Status of source file");
}
void SyncMethodForm::MasterNormalClick() {
  Choose(SyncMethodKind::kMasterSync, true, "Status of source file");
}

// Drops the abort request and entry count of an earlier run. Busy stays true after the dialog
// closes, as nothing in this class clears it; until it is cleared, MainWindow::StartProjectRun
// returns at once and tree editing is refused.
void SyncMethodForm::MutualBeforeSync() {
  RunState& state = mainWindow_.State();
  state.AbortRequested = false;
  state.Busy = true;
  state.SourceEntryCount = 0;
}

}  // namespace bq

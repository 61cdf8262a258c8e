// The "Choose directories" page: the two directories, their masks, ">> Next" and the
// status run it starts on this thread.

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include "ui/folder_list_view.h"
#include "ui/main_window.h"
#include "ui/shown_bytes.h"
#include "ui/sync_method_form.h"
#include "ui/widget_place.h"

namespace bq {

void MainWindow::BuildDirectoriesPage(QWidget* page) {
  // Sized to their text, as labels that are not of fixed size are.
  auto* label10 = Place<QLabel>(page, "Label10", 9, 10, 80, 13, "Source directory:");
  label10->adjustSize();
  auto* label11 = Place<QLabel>(page, "Label11", 282, 10, 99, 13, "Destination directory:");
  label11->adjustSize();
  c_.DirPath1 = Place<QLineEdit>(page, "DirPath1", 9, 27, 265, 21);
  c_.DirPath2 = Place<QLineEdit>(page, "DirPath2", 282, 27, 274, 21);
  c_.FolderListView1 = Place<FolderListView>(page, "FolderListView1", 9, 51, 268, 244);
  c_.FolderListView2 = Place<FolderListView>(page, "FolderListView2", 282, 51, 274, 244);
  auto* bevel1 = Place<QFrame>(page, "Bevel1", 8, 300, 547, 29);
  // A sunken panel's light edges vanish on the light background of today's styles; an
  // etched box shows all four.
  bevel1->setFrameShape(QFrame::Box);
  bevel1->setFrameShadow(QFrame::Sunken);
  auto* label12 = Place<QLabel>(page, "Label12", 14, 308, 32, 13, "Filter:");
  c_.FilterMask = Place<QLineEdit>(page, "FilterMask", 51, 304, 77, 21, "*.*");
  c_.FilterMask->setToolTip(QStringLiteral("Use wildcards, eg. *.asm;Hello*.txt"));
  auto* label4 = Place<QLabel>(page, "Label4", 146, 308, 53, 13, "Exclude:");
  c_.Exclude = Place<QLineEdit>(page, "Exclude", 198, 304, 77, 21);
  c_.Exclude->setToolTip(QStringLiteral("Use wildcards, eg. *.doc   Leave blank to exclude none"));
  c_.SwapPanels = Place<QPushButton>(page, "SwapPanels", 430, 304, 119, 21, "<< Swap panels >>");

  label10->setBuddy(c_.DirPath1);
  label11->setBuddy(c_.DirPath2);
  label12->setBuddy(c_.FilterMask);
  label4->setBuddy(c_.Exclude);
  Describe(c_.DirPath1, QStringLiteral("Source directory"),
           QStringLiteral("The directory copied from; type it or pick it in the source folders"));
  Describe(
      c_.DirPath2, QStringLiteral("Destination directory"),
      QStringLiteral("The directory copied to; type it or pick it in the destination folders"));
  Describe(c_.FolderListView1, QStringLiteral("Source folders"),
           QStringLiteral("Picks the source directory"));
  Describe(c_.FolderListView2, QStringLiteral("Destination folders"),
           QStringLiteral("Picks the destination directory"));
  Describe(c_.FilterMask, QStringLiteral("Filter"));
  Describe(c_.Exclude, QStringLiteral("Exclude"));
  Describe(c_.SwapPanels, QStringLiteral("Swap panels"),
           QStringLiteral("Exchanges the source and the destination directory"));
  QWidget::setTabOrder(c_.DirPath1, c_.DirPath2);
  c_.DirPath1->setFocus();
}

void MainWindow::NextButtonClick() {
  if (state_.Busy)
    return;
  if (c_.PageControl1->currentIndex() == kDirectoriesPage) {
    state_.SourcePath = FieldBytes(c_.DirPath1);
    state_.DestinationPath = FieldBytes(c_.DirPath2);
    if (!statusRun_.CheckPaths())
      return;
    CreateSyncMethodForm();
    if (methodForm_->exec() != QDialog::Accepted)
      return;
  }
  state_.ProjectRun = false;
  state_.AbortRequested = false;
  state_.Reversed = false;
  state_.Busy = true;
  state_.PairsList.clear();
  c_.ListBox1->clear();
  RunStatus();
}

void MainWindow::RunStatus() {
  statusRun_.MutualThingsforProjectsOrSingle();
  for (const std::string& root : state_.PairsList)
    c_.ListBox1->addItem(ShownText(root));
  if (state_.AbortRequested) {
    WhenOpsAborted();
    return;
  }
  // A run refused by its own check of the paths (Next on the Options page with fields
  // that no longer name directories), or stopped because the window is closing, ends
  // without clearing Busy; the window must not stay locked.
  state_.Busy = false;
}

void MainWindow::SwapPanelsClick() {
  std::swap(state_.SourcePath, state_.DestinationPath);
  SetFieldBytes(c_.DirPath1, state_.SourcePath);
  SetFieldBytes(c_.DirPath2, state_.DestinationPath);
}

void MainWindow::FolderChanged(FolderListView* tree, QLineEdit* field, std::string& path) {
  path = ToBytes(tree->Path());
  SetFieldBytes(field, path);
  if (OkMode()) {
    // Button2 covers the status line's left end.
    c_.Label3->clear();
  } else {
    planner_.DisplayDiskFree(path);
  }
}

void MainWindow::FolderListView1Change() {
  FolderChanged(c_.FolderListView1, c_.DirPath1, state_.SourcePath);
}

void MainWindow::FolderListView2Change() {
  FolderChanged(c_.FolderListView2, c_.DirPath2, state_.DestinationPath);
}

}  // namespace bq

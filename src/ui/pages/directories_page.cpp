/*
 * Builds the controls for choosing the two directories and keeps their fields in step with the run
 * state. The constructor only places and describes widgets; ConnectTo has to follow before a swap
 * or a pick can work, because the handlers go through state_ and picked_. A pick travels from the
 * folder tree into the state's path, from there into the field, and last to the window's callback.
 */
#include "ui/pages/directories_page.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

#include "core/run_state.h"
#include "ui/folder_list_view.h"
#include "ui/shown_bytes.h"
#include "ui/widget_place.h"

namespace bq {

DirectoriesPage::DirectoriesPage(QWidget* page) {
  // Sized to their text, as labels that are not of fixed size are.
  auto* label10 = Place<QLabel>(page, "Label10", 9, 10, 80, 13, "Source directory:");
  label10->adjustSize();
  auto* label11 = Place<QLabel>(page, "Label11", 282, 10, 99, 13, "Destination directory:");
  label11->adjustSize();
  DirPath1 = Place<QLineEdit>(page, "DirPath1", 9, 27, 265, 21);
  DirPath2 = Place<QLineEdit>(page, "DirPath2", 282, 27, 274, 21);
  FolderListView1 = Place<FolderListView>(page, "FolderListView1", 9, 51, 268, 244);
  FolderListView2 = Place<FolderListView>(page, "FolderListView2", 282, 51, 274, 244);
  auto* bevel1 = Place<QFrame>(page, "Bevel1", 8, 300, 547, 29);
  // A sunken panel's light edges vanish on the light background of today's styles; an
  // etched box shows all four.
  bevel1->setFrameShape(QFrame::Box);
  bevel1->setFrameShadow(QFrame::Sunken);
  auto* label12 = Place<QLabel>(page, "Label12", 14, 308, 32, 13, "Filter:");
  FilterMask = Place<QLineEdit>(page, "FilterMask", 51, 304, 77, 21, "*.*");
  FilterMask->setToolTip(QStringLiteral("Use wildcards, eg. *.asm;Hello*.txt"));
  auto* label4 = Place<QLabel>(page, "Label4", 146, 308, 53, 13, "Exclude:");
  Exclude = Place<QLineEdit>(page, "Exclude", 198, 304, 77, 21);
  Exclude->setToolTip(QStringLiteral("Use wildcards, eg. *.doc   Leave blank to exclude none"));
  SwapPanels = Place<QPushButton>(page, "SwapPanels", 430, 304, 119, 21, "<< Swap panels >>");

  // Set once both ends exist. A buddy ties the label to the field it names, a relation Qt also
  // reports to assistive tools.
  label10->setBuddy(DirPath1);
  label11->setBuddy(DirPath2);
  label12->setBuddy(FilterMask);
  label4->setBuddy(Exclude);
  Describe(DirPath1, QStringLiteral("Source directory"),
           QStringLiteral("The directory copied from; type it or pick it in the source folders"));
  Describe(
      DirPath2, QStringLiteral("Destination directory"),
      QStringLiteral("The directory copied to; type it or pick it in the destination folders"));
  Describe(FolderListView1, QStringLiteral("Source folders"),
           QStringLiteral("Picks the source directory"));
  Describe(FolderListView2, QStringLiteral("Destination folders"),
           QStringLiteral("Picks the destination directory"));
  Describe(FilterMask, QStringLiteral("Filter"));
  Describe(Exclude, QStringLiteral("Exclude"));
  Describe(SwapPanels, QStringLiteral("Swap panels"),
           QStringLiteral("Exchanges the source and the destination directory"));
  // Tab leads from the source field straight to the destination field, whatever order the controls
  // are placed in.
  QWidget::setTabOrder(DirPath1, DirPath2);
  DirPath1->setFocus();
}

// To be called once: a second call would connect every handler again, and a swap run twice by one
// click would cancel itself out.
void DirectoriesPage::ConnectTo(RunState& state,
                                std::function<void(const std::string& path)> picked) {
  state_ = &state;
  picked_ = std::move(picked);
  // The widget is the context object, so the connection ends with it. The lambda holds this, so
  // the page object has to stay alive while its widgets can still signal.
  QObject::connect(SwapPanels, &QPushButton::clicked, SwapPanels, [this] { SwapPanelsClick(); });
  QObject::connect(FolderListView1, &FolderListView::Change, FolderListView1,
                   [this] { FolderListView1Change(); });
  QObject::connect(FolderListView2, &FolderListView::Change, FolderListView2,
                   [this] { FolderListView2Change(); });
}

void DirectoriesPage::SwapPanelsClick() {
  // The state is exchanged first and both fields are then written from it: with /a as source and
  // /b as destination, the fields end up showing /b and /a. The folder trees are not moved here,
  // and picked_ is not called.
  std::swap(state_->SourcePath, state_->DestinationPath);
  SetFieldBytes(DirPath1, state_->SourcePath);
  SetFieldBytes(DirPath2, state_->DestinationPath);
}

void DirectoriesPage::FolderChanged(FolderListView* tree, QLineEdit* field, std::string& path) {
  // The reference leads into the run state, so this assignment already changes the run's
  // directory. State and field are both up to date before picked_ runs, and the callback may rely
  // on either. An empty picked_ would throw std::bad_function_call here.
  path = ToBytes(tree->Path());
  SetFieldBytes(field, path);
  picked_(path);
}

void DirectoriesPage::FolderListView1Change() {
  FolderChanged(FolderListView1, DirPath1, state_->SourcePath);
}

void DirectoriesPage::FolderListView2Change() {
  FolderChanged(FolderListView2, DirPath2, state_->DestinationPath);
}

}  // namespace bq

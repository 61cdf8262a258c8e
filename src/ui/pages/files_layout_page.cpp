/*
 * Builds the page where the plan is looked through and trimmed, and ties its controls to the
 * planner. The rows come from the status model handed to the constructor; the page itself only
 * makes header rows span the columns. ConnectTo, called after construction, sends clicks straight
 * to the planner, which holds the logic behind them. The page keeps no plan data of its own.
 */
#include "ui/pages/files_layout_page.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include "planning/update_planner.h"
#include "ui/settings.h"
#include "ui/status_list_model.h"
#include "ui/widget_place.h"

namespace bq {

FilesLayoutPage::FilesLayoutPage(QWidget* page, StatusListModel& statusModel) {
  QTreeView* list = Place<QTreeView>(page, "ListView1", 8, 8, 350, 299);
  ListView1 = list;
  list->setModel(&statusModel);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  // Equal row heights let the view lay out a list of a million rows without asking
  // each row for its size.
  list->setUniformRowHeights(true);
  // A header row names a whole directory; across all three columns it can be read.
  auto spanHeaders = [&statusModel, list](int first, int last) {
    // Both ends are included, as in Qt's rowsInserted: an insertion reported as 10 to 12 checks
    // rows 10, 11 and 12.
    for (int row = first; row <= last; ++row) {
      if (statusModel.Row(static_cast<size_t>(row)).IsHeader())
        list->setFirstColumnSpanned(row, QModelIndex(), true);
    }
  };
  QObject::connect(
      &statusModel, &QAbstractItemModel::rowsInserted, list,
      [spanHeaders](const QModelIndex&, int first, int last) { spanHeaders(first, last); });
  // Spans belong to the view, not to the model, and a reset drops them, so all rows are gone
  // through again. Connecting after setModel lets the view handle the reset first. An empty model
  // gives a last row of -1, and the loop does not run.
  QObject::connect(&statusModel, &QAbstractItemModel::modelReset, list,
                   [&statusModel, spanHeaders] { spanHeaders(0, statusModel.rowCount() - 1); });
  // Rows stay in the model's order, since a header row means something only at its place in the
  // list. The column titles are made unclickable below for the same reason.
  list->setSortingEnabled(false);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  KeepSelectionVisible(list);
  list->header()->setSectionsClickable(false);
  // Without stretching, the last column keeps its own width: 150 + 118 + 76 makes 344, just inside
  // the list's 350.
  list->header()->setStretchLastSection(false);
  list->header()->resizeSection(0, 150);
  list->header()->resizeSection(1, 118);
  list->header()->resizeSection(2, 76);
  // The status caption, centred, must show whole at the column's fallback width.
  NarrowFontUntil(list->header(), [list] {
    return list->header()->sectionSizeHint(1) <= kColumnFallbackWidths[1];
  });
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenuForFilesLayOut = new QMenu(list);
  PopupMenuForFilesLayOut->setObjectName(QStringLiteral("PopupMenuForFilesLayOut"));
  Removefiles1 = PopupMenuForFilesLayOut->addAction(QStringLiteral("Remove file(s)"));
  Removefiles1->setObjectName(QStringLiteral("Removefiles1"));
  Removefiles1->setShortcut(QKeySequence(Qt::Key_Delete));
  // Limits Delete to when the focus is in a widget that holds the action, so the key keeps its
  // usual meaning in text fields. Adding the action to the list as well as the menu is what makes
  // the key work while the menu is closed.
  Removefiles1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  list->addAction(Removefiles1);
  QMenu* menu = PopupMenuForFilesLayOut;
  // The position arrives in viewport coordinates, so it is mapped through the viewport; mapped
  // through the list it would be off by the height of the column header. The lambda captures the
  // two widgets and does not depend on the page object.
  QObject::connect(
      list, &QTreeView::customContextMenuRequested, list,
      [menu, list](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });

  ProgressBar1 = Place<QProgressBar>(page, "ProgressBar1", 8, 312, 349, 17);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Describe(ProgressBar1, QStringLiteral("Progress"),
           QStringLiteral("How far the scan or the copy has come"));
  Describe(list, QStringLiteral("Files to update"),
           QStringLiteral("The plan: select rows and press Delete, or use the right mouse or "
                          "Shift+F10, to leave files out"));
  Memo1 = PlaceStatusMemo(page, "Label9", 109, 13, "Memo1", 180, QStringLiteral("Update status"),
                          QStringLiteral("The space the update needs and whether it can start"));
  RemoveFiles = Place<QPushButton>(page, "RemoveFiles", 446, 206, 117, 21, "Remove files(s)");
  RemoveFiles->setToolTip(
      QStringLiteral("Select the files not to be updated and press this button"));

  auto* box1 = Place<QGroupBox>(page, "GroupBox1", 366, 231, 197, 98, "File copy options:");
  RadioButton1 =
      Place<QRadioButton>(box1, "RadioButton1", 10, 18, 177, 17, "Update all regardless of status");
  // The longest caption: in this typeface it fits the box only condensed.
  QRadioButton* longest = RadioButton1;
  NarrowFontUntil(longest, [longest] { return longest->sizeHint().width() <= longest->width(); });
  RadioButton2 =
      Place<QRadioButton>(box1, "RadioButton2", 10, 36, 165, 17, "Update newer or missing");
  RadioButton3 = Place<QRadioButton>(box1, "RadioButton3", 10, 54, 171, 17, "Update only newer");
  // The three buttons share box1 as parent, so Qt keeps them exclusive, and checking one clears
  // the others.
  RadioButton2->setChecked(true);
  DeleteFiles = Place<QCheckBox>(box1, "DeleteFiles", 12, 75, 124, 13, "Delete files");
  DeleteFiles->setChecked(true);
  // One way is the method until one is chosen, and it never deletes.
  DeleteFiles->setEnabled(false);
}

// Uses clicked, which only the user's action or click() emits; setChecked from code changes a
// control without calling the planner. By the time clicked arrives the new state is set: after a
// click on RadioButton3, RadioButton2 is already off. The planner is captured by reference and has
// to live as long as these widgets can signal. Call this once, or each click would reach the
// planner twice.
void FilesLayoutPage::ConnectTo(UpdatePlanner& planner) {
  QObject::connect(RadioButton1, &QRadioButton::clicked, RadioButton1,
                   [&planner] { planner.RadioButton1Click(); });
  QObject::connect(RadioButton2, &QRadioButton::clicked, RadioButton2,
                   [&planner] { planner.RadioButton2Click(); });
  QObject::connect(RadioButton3, &QRadioButton::clicked, RadioButton3,
                   [&planner] { planner.RadioButton3Click(); });
  QObject::connect(DeleteFiles, &QCheckBox::clicked, DeleteFiles,
                   [&planner] { planner.DeleteFilesClick(); });
  QObject::connect(RemoveFiles, &QPushButton::clicked, RemoveFiles,
                   [&planner] { planner.RemoveFilesClick(); });
  // Serves both the menu entry and the Delete key, so these two and the RemoveFiles button share
  // one path in the planner.
  QObject::connect(Removefiles1, &QAction::triggered, Removefiles1,
                   [&planner] { planner.RemoveFilesClick(); });
}

}  // namespace bq

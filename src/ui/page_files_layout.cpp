// The "Files layout" page: the status list, its progress bar, the plan's memo and the
// copy options.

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

#include "ui/main_window.h"
#include "ui/settings.h"
#include "ui/widget_place.h"

namespace bq {

void MainWindow::BuildFilesLayoutPage(QWidget* page) {
  QTreeView* list = Place<QTreeView>(page, "ListView1", 8, 8, 350, 299);
  c_.ListView1 = list;
  list->setModel(&statusModel_);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  // Equal row heights let the view lay out a list of a million rows without asking
  // each row for its size.
  list->setUniformRowHeights(true);
  // A header row names a whole directory; across all three columns it can be read.
  auto spanHeaders = [this, list](int first, int last) {
    for (int row = first; row <= last; ++row) {
      if (statusModel_.Row(static_cast<size_t>(row)).IsHeader())
        list->setFirstColumnSpanned(row, QModelIndex(), true);
    }
  };
  connect(&statusModel_, &QAbstractItemModel::rowsInserted, list,
          [spanHeaders](const QModelIndex&, int first, int last) { spanHeaders(first, last); });
  connect(&statusModel_, &QAbstractItemModel::modelReset, list,
          [this, spanHeaders] { spanHeaders(0, statusModel_.rowCount() - 1); });
  list->setSortingEnabled(false);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  KeepSelectionVisible(list);
  list->header()->setSectionsClickable(false);
  list->header()->setStretchLastSection(false);
  list->header()->resizeSection(0, 150);
  list->header()->resizeSection(1, 118);
  list->header()->resizeSection(2, 76);
  // The status caption, centred, must show whole at the column's fallback width.
  NarrowFontUntil(list->header(), [list] {
    return list->header()->sectionSizeHint(1) <= kColumnFallbackWidths[1];
  });
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  c_.PopupMenuForFilesLayOut = new QMenu(list);
  c_.PopupMenuForFilesLayOut->setObjectName(QStringLiteral("PopupMenuForFilesLayOut"));
  c_.Removefiles1 = c_.PopupMenuForFilesLayOut->addAction(QStringLiteral("Remove file(s)"));
  c_.Removefiles1->setObjectName(QStringLiteral("Removefiles1"));
  c_.Removefiles1->setShortcut(QKeySequence(Qt::Key_Delete));
  c_.Removefiles1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  list->addAction(c_.Removefiles1);
  connect(list, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
    c_.PopupMenuForFilesLayOut->popup(c_.ListView1->viewport()->mapToGlobal(at));
  });

  c_.ProgressBar1 = Place<QProgressBar>(page, "ProgressBar1", 8, 312, 349, 17);
  c_.ProgressBar1->setRange(0, 100);
  c_.ProgressBar1->setValue(0);
  c_.ProgressBar1->setTextVisible(false);
  Describe(c_.ProgressBar1, QStringLiteral("Progress"),
           QStringLiteral("How far the scan or the copy has come"));
  Describe(list, QStringLiteral("Files to update"),
           QStringLiteral("The plan: select rows and press Delete, or use the right mouse or "
                          "Shift+F10, to leave files out"));
  auto* label9 = Place<QLabel>(page, "Label9", 364, 8, 109, 13, "Status:");
  QFont bold = label9->font();
  bold.setBold(true);
  label9->setFont(bold);
  c_.Memo1 = Place<QPlainTextEdit>(page, "Memo1", 364, 22, 197, 180);
  StyleAsPanelMemo(c_.Memo1);
  label9->setBuddy(c_.Memo1);
  Describe(c_.Memo1, QStringLiteral("Update status"),
           QStringLiteral("The space the update needs and whether it can start"));
  c_.RemoveFiles = Place<QPushButton>(page, "RemoveFiles", 446, 206, 117, 21, "Remove files(s)");
  c_.RemoveFiles->setToolTip(
      QStringLiteral("Select the files not to be updated and press this button"));

  auto* box1 = Place<QGroupBox>(page, "GroupBox1", 366, 231, 197, 98, "File copy options:");
  c_.RadioButton1 =
      Place<QRadioButton>(box1, "RadioButton1", 10, 18, 177, 17, "Update all regardless of status");
  // The longest caption: in this typeface it fits the box only condensed.
  NarrowFontUntil(c_.RadioButton1, [this] {
    return c_.RadioButton1->sizeHint().width() <= c_.RadioButton1->width();
  });
  c_.RadioButton2 =
      Place<QRadioButton>(box1, "RadioButton2", 10, 36, 165, 17, "Update newer or missing");
  c_.RadioButton3 = Place<QRadioButton>(box1, "RadioButton3", 10, 54, 171, 17, "Update only newer");
  c_.RadioButton2->setChecked(true);
  c_.DeleteFiles = Place<QCheckBox>(box1, "DeleteFiles", 12, 75, 124, 13, "Delete files");
  c_.DeleteFiles->setChecked(true);
  // One way is the method until one is chosen, and it never deletes.
  c_.DeleteFiles->setEnabled(false);
}

}  // namespace bq

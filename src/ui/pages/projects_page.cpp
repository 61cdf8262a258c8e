/*
 * Builds the project tree with its context menu, the status memo and the five status buttons, at
 * fixed positions on the given page. Here only the opening of the context menu is connected;
 * ConnectTo later attaches the editing commands, finding the menu's actions by the object names
 * set here, so the constructor must have run first. The model is needed already at construction,
 * since the tree is bound to it at once.
 */
#include "ui/pages/projects_page.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include "ui/widget_place.h"

namespace bq {
namespace {

// Left edge and width are fixed: 34 + 105 + 34 makes 173, the width of each group box, so the
// button sits centred. A null `tip` means no tooltip.
QPushButton* StatusButton(QGroupBox* box, const char* name, int top, const char* text,
                          const char* tip) {
  auto* button = Place<QPushButton>(box, name, 34, top, 105, 21, text);
  if (tip != nullptr)
    button->setToolTip(QString::fromLatin1(tip));
  return button;
}

}  // namespace

ProjectsPage::ProjectsPage(QWidget* page, QAbstractItemModel* model) {
  TreeView1 = Place<QTreeView>(page, "TreeView1", 6, 6, 345, 237);
  TreeView1->setModel(model);
  TreeView1->setHeaderHidden(true);
  // Top-level rows lose their expand marks; a project still opens by double-click, Qt's default,
  // which is why double-click is not among the edit triggers below.
  TreeView1->setRootIsDecorated(false);
  TreeView1->setIndentation(19);
  TreeView1->setIconSize(QSize(16, 16));
  // The second click on the selected caption, as in the platform's tree controls.
  TreeView1->setEditTriggers(QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed);
  KeepSelectionVisible(TreeView1);
  TreeView1->setToolTip(QStringLiteral("Use right mouse for speed menu"));
  Describe(TreeView1, QStringLiteral("Projects"),
           QStringLiteral("Use right mouse or Shift+F10 for speed menu"));
  // Makes the tree emit customContextMenuRequested, for the mouse and the keyboard alike, instead
  // of handling the request itself.
  TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu1 = new QMenu(TreeView1);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  // Object name first, caption second; a null pair stands for a separator. Captions can change
  // freely, but the names are looked up when the commands are connected.
  const char* const items[][2] = {{"Addnewproject1", "Add new project"},
                                  {"Adddirectorytoproject1", "Add directory to project"},
                                  {"Modify1", "Modify"},
                                  {nullptr, nullptr},
                                  {"Deleteitem1", "Delete item"},
                                  {nullptr, nullptr},
                                  {"Displaystatus1", "Status ->"},
                                  {"Reversedstatus1", "<- Status"},
                                  {"Status1", "Status <=>"},
                                  {"Status2", "Status >>"},
                                  {"Status3", "<< Status"}};
  for (const auto& item : items) {
    if (item[0] == nullptr) {
      PopupMenu1->addSeparator();
      continue;
    }
    QAction* action = PopupMenu1->addAction(QString::fromLatin1(item[1]));
    action->setObjectName(QString::fromLatin1(item[0]));
  }
  // Local copies let the lambda below capture the two widgets instead of the page object, so
  // opening the menu does not depend on the page object's lifetime.
  QTreeView* tree = TreeView1;
  QMenu* menu = PopupMenu1;
  // The signal gives the point in viewport coordinates, so the viewport has to map it; mapping
  // through the tree itself would be off by its frame. popup() returns at once, without waiting
  // for a choice.
  QObject::connect(
      tree, &QTreeView::customContextMenuRequested, tree,
      [tree, menu](const QPoint& at) { menu->popup(tree->viewport()->mapToGlobal(at)); });

  Memo3 = PlaceStatusMemo(page, "Label8", 175, 15, "Memo3", 220, QStringLiteral("Project status"),
                          QStringLiteral("What the last status run of a project found"));
  // Keeps the memo out of the Tab order and the keyboard focus.
  Memo3->setFocusPolicy(Qt::NoFocus);

  auto* box2 = Place<QGroupBox>(page, "GroupBox2", 9, 249, 173, 81, "Synchronize one way");
  DisplayStatus = StatusButton(box2, "DisplayStatus", 20, "Status ->", nullptr);
  StatusReversedButton = StatusButton(box2, "StatusReversedButton", 48, "<- Status",
                                      "Reverses source and destination for entire project");
  auto* box3 = Place<QGroupBox>(page, "GroupBox3", 198, 249, 173, 81, "Full synchronize");
  // A single button in its box, at 34, midway between the 20 and 48 used where there are two.
  FullSyncBothWays = StatusButton(box3, "FullSyncBothWays", 34, "Status <=>",
                                  "Source and destination will be identical");
  auto* box4 = Place<QGroupBox>(page, "GroupBox4", 387, 249, 173, 81, "Treat either as master");
  Button3 =
      StatusButton(box4, "Button3", 20, "Status >>", "Will make destination identical to source");
  Button5 =
      StatusButton(box4, "Button5", 48, "<< Status", "Will make source identical to destination");
}

}  // namespace bq

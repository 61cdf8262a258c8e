/*
 * Checks what assistive technology gets from the main window: the name and description of each
 * uncaptioned control, the label that belongs to a field, the caption of a header nobody sees, and
 * the context menus opened from the keyboard. The table at the top feeds both tests of names, so a
 * control added there is checked for its wording and for being unlike the rest. The other tests
 * take their rows from the _data slot of the same name. Each test builds a window of its own, so
 * no state passes from one to the next.
 */
#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTreeView>

#include "support/wait_until.h"
#include "ui/project_tree_model.h"
#include "window_fixture.h"

using bq::testing::WindowFixture;

namespace {

// The controls without a caption of their own, and a word their name must hold.
const std::pair<const char*, const char*> kUncaptioned[] = {
    {"DirPath1", "Source"},        {"DirPath2", "Destination"},
    {"FolderListView1", "Source"}, {"FolderListView2", "Destination"},
    {"FilterMask", "Filter"},      {"Exclude", "Exclude"},
    {"Memo1", "status"},           {"Memo2", "information"},
    {"Memo3", "status"},           {"TreeView1", "Projects"},
    {"ListView1", "Files"},        {"ProgressBar1", "Progress"},
    {"HelpButton", "Help"}};

// What a screen reader announces for `widget`.
QString Announced(QWidget* widget, QAccessible::Text text) {
  // A widget without an accessible interface gives null here. It then counts as an empty text,
  // which fails the checks below instead of crashing the test.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face != nullptr ? face->text(text) : QString();
}

}  // namespace

// QtTest runs the private slots as tests; a slot ending in _data only supplies the rows for its
// namesake, which runs once for each row.
class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsAreNamedAndDescribed_data();
  void controlsAreNamedAndDescribed();
  void namesTellControlsApart();
  void labelsAreBuddies_data();
  void labelsAreBuddies();
  void hiddenHeadersHaveCaptions_data();
  void hiddenHeadersHaveCaptions();
  void shiftF10OpensTheContextMenu_data();
  void shiftF10OpensTheContextMenu();
};

// The control's name is also the row's tag, so a failure says which control is meant.
void AccessibilityTest::controlsAreNamedAndDescribed_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("word");
  for (const auto& [control, word] : kUncaptioned)
    QTest::newRow(control) << control << word;
}

// The word must appear in the name with this spelling and case; the rest of the name is free. Of
// the description only its presence is asked.
void AccessibilityTest::controlsAreNamedAndDescribed() {
  QFETCH(QString, control);
  QFETCH(QString, word);
  WindowFixture f;
  QWidget* widget = f.Find<QWidget>(control.toLatin1().constData());
  QVERIFY2(Announced(widget, QAccessible::Name).contains(word),
           qPrintable(Announced(widget, QAccessible::Name)));
  QVERIFY(!Announced(widget, QAccessible::Description).isEmpty());
}

// Source and destination, the three memos: each control is told apart by its name
// alone.
void AccessibilityTest::namesTellControlsApart() {
  WindowFixture f;
  QSet<QString> names;
  // Equal names fall together in the set: with 13 controls in the table, two that share a name
  // leave 12 entries and the comparison fails.
  for (const auto& [control, word] : kUncaptioned)
    names.insert(Announced(f.Find<QWidget>(control), QAccessible::Name));
  QCOMPARE(names.size(), int(std::size(kUncaptioned)));
}

// The tags are for the test's output and are not compared with the labels' texts. Two of them
// begin alike, so each adds where its label belongs.
void AccessibilityTest::labelsAreBuddies_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("control");
  QTest::newRow("Source directory:") << "Label10"
                                     << "DirPath1";
  QTest::newRow("Destination directory:") << "Label11"
                                          << "DirPath2";
  QTest::newRow("Filter:") << "Label12"
                           << "FilterMask";
  QTest::newRow("Exclude:") << "Label4"
                            << "Exclude";
  QTest::newRow("Status: of a project") << "Label8"
                                        << "Memo3";
  QTest::newRow("Status: of an update") << "Label9"
                                        << "Memo1";
}

void AccessibilityTest::labelsAreBuddies() {
  QFETCH(QString, label);
  QFETCH(QString, control);
  WindowFixture f;
  // The buddy is compared as a pointer, so it must be that very widget and not one that merely
  // looks the same.
  QCOMPARE(f.Find<QLabel>(label.toLatin1().constData())->buddy(),
           f.Find<QWidget>(control.toLatin1().constData()));
}

void AccessibilityTest::hiddenHeadersHaveCaptions_data() {
  QTest::addColumn<QString>("tree");
  QTest::newRow("TreeView1") << "TreeView1";
  QTest::newRow("FolderListView1") << "FolderListView1";
  QTest::newRow("FolderListView2") << "FolderListView2";
}

// A hidden header is still read out; without a caption a model answers "1".
void AccessibilityTest::hiddenHeadersHaveCaptions() {
  QFETCH(QString, tree);
  WindowFixture f;
  auto* view = f.Find<QTreeView>(tree.toLatin1().constData());
  QVERIFY(view->isHeaderHidden());
  // QAbstractItemModel answers the section number plus one by default, so section 0 would be read
  // out as "1".
  const QString caption = view->model()->headerData(0, Qt::Horizontal).toString();
  QVERIFY2(!caption.isEmpty() && caption != "1", qPrintable(caption));
}

// The page is the index of the tab that holds the view: a view on a page that is not current
// cannot take the focus.
void AccessibilityTest::shiftF10OpensTheContextMenu_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<QString>("view");
  QTest::addColumn<QString>("menu");
  QTest::newRow("project tree") << 0 << "TreeView1"
                                << "PopupMenu1";
  QTest::newRow("status list") << 2 << "ListView1"
                               << "PopupMenuForFilesLayOut";
}

void AccessibilityTest::shiftF10OpensTheContextMenu() {
  QFETCH(int, page);
  QFETCH(QString, view);
  QFETCH(QString, menu);
  WindowFixture f;
  f.window->Projects().AppendProject("Work");
  // The project went straight into the data behind the model, so the model is reset before the
  // tree is used.
  f.window->ProjectsModel().Reset();
  f.ClickTab(page);
  auto* tree = f.Find<QTreeView>(view.toLatin1().constData());
  tree->setFocus();
  // Focus may arrive only with later events. The key waits for it, so that the view is in the
  // state a user's key press would find.
  bq::testing::WaitUntil([&] { return tree->hasFocus(); });
  auto* popup = f.Find<QMenu>(menu.toLatin1().constData());
  QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
  // The key press has to return while the menu is open. A menu run in an event loop of its own
  // would hold the test in the line above, and the close below would not be reached.
  bq::testing::WaitUntil([&] { return popup->isVisible(); });
  popup->close();
}

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"

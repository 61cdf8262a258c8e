/*
 * Checks where the window's controls go when its size changes, first through the bare function
 * that moves one rectangle, then through a real window. Expected bounds are written as x, y,
 * width, height, and the window tests derive theirs from the bounds at the start plus the change
 * in size. A window that has been created but not shown keeps its first bounds; showing it brings
 * the first pass that places controls. The last test shrinks the window and grows it back, to show
 * that no pass loses anything.
 */
#include <QTest>

#include "support/wait_until.h"
#include "ui/anchor_layout.h"
#include "window_fixture.h"

namespace {

// Every control the layout moves, by component name.
const char* const kMoved[] = {
    "HelpButton",      "PageControl1", "TreeView1",  "Memo3",      "Label8",    "FinishButton",
    "NextButton",      "Button2",      "Label9",     "Label3",     "Exclude",   "Label4",
    "GroupBox2",       "GroupBox3",    "GroupBox4",  "Memo1",      "GroupBox1", "ProgressBar1",
    "RemoveFiles",     "Bevel1",       "SwapPanels", "FilterMask", "Label12",   "FolderListView1",
    "FolderListView2", "ListView1",    "Label11",    "DirPath1",   "DirPath2"};

// A window fixture with shortcuts for reading bounds and resizing.
struct Shown : bq::testing::WindowFixture {
  QRect Geometry(const char* name) const { return Find<QWidget>(name)->geometry(); }
  // The bounds come in the order of kMoved, so an index into the result also finds the control's
  // name.
  std::vector<QRect> All() const {
    std::vector<QRect> all;
    for (const char* name : kMoved)
      all.push_back(Geometry(name));
    return all;
  }
  // The change is relative to the present size. The wait ends only at exactly the target, so a
  // target below the window's minimum size would hang; a test that shrinks far must lift the
  // minimum first.
  void ResizeBy(int dW, int dH) {
    const QSize target = window->size() + QSize(dW, dH);
    window->resize(target);
    bq::testing::WaitUntil([&] { return window->size() == target; });
  }
};

}  // namespace

class AnchorLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void kinds_data();
  void kinds();
  void firstTwoRequestsMoveNothing();
  void zeroChangeStillPlacesTheFixedControls();
  void workedExample_data();
  void workedExample();
  void oddWideningKeepsGroupBox3Centred();
  void shrinkingPastZeroAndGrowingBackRestoresEveryBound();
};

// Each kind adds 5 or 0 to x or the width, and 7 or 0 to y or the height. Kind 3, for example,
// gives y 20 + 7 = 27, width 30 + 5 = 35 and height 40 + 7 = 47, while x stays 10.
void AnchorLayoutTest::kinds_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QRect>("expected");
  // From 10, 20, 30 x 40 with dW = 5, dH = 7.
  QTest::newRow("0 stretches down") << 0 << QRect(10, 20, 30, 47);
  QTest::newRow("1 stretches right and down") << 1 << QRect(10, 20, 35, 47);
  QTest::newRow("2 follows the bottom-right corner") << 2 << QRect(15, 27, 30, 40);
  QTest::newRow("3 moves down, stretches both") << 3 << QRect(10, 27, 35, 47);
  QTest::newRow("4 follows the bottom, stretches across") << 4 << QRect(10, 27, 35, 40);
  QTest::newRow("5 follows the right, stretches down") << 5 << QRect(15, 20, 30, 47);
  QTest::newRow("6 stretches across") << 6 << QRect(10, 20, 35, 40);
  QTest::newRow("7 follows the bottom") << 7 << QRect(10, 27, 30, 40);
  QTest::newRow("8 follows the right") << 8 << QRect(15, 20, 30, 40);
}

void AnchorLayoutTest::kinds() {
  QFETCH(int, kind);
  QFETCH(QRect, expected);
  QCOMPARE(bq::Anchored(QRect(10, 20, 30, 40), static_cast<bq::AnchorKind>(kind), 5, 7), expected);
}

// The window is built here by hand and never shown, because the fixture would bring on the pass
// that this test must come before. The directory and the file system are declared first, so they
// outlive the window.
void AnchorLayoutTest::firstTwoRequestsMoveNothing() {
  QTemporaryDir dir;
  bq::PosixFileSystem fileSystem;
  bq::MainWindow window({fileSystem, QFile::encodeName(dir.path()).toStdString(), {}});
  // FormCreate's first pass sees the whole window as a change from 0 by 0.
  window.FormCreate();
  QCOMPARE(window.findChild<QWidget*>("PageControl1")->geometry(), QRect(6, 4, 575, 361));
  // 268 is the width before any pass has applied; the next test finds 272 in a shown window of the
  // same size.
  QCOMPARE(window.findChild<QWidget*>("FolderListView1")->width(), 268);
}

void AnchorLayoutTest::zeroChangeStillPlacesTheFixedControls() {
  // Showing the window is the first pass that applies, with no change in size.
  Shown f;
  QCOMPARE(f.Geometry("PageControl1"), QRect(6, 4, 575, 361));
  // The width goes from 268 to 272 although the size did not change, so it cannot come from adding
  // the change to the old width.
  QCOMPARE(f.Geometry("FolderListView1").width(), 272);
  QCOMPARE(f.Geometry("DirPath1").width(), 272);
  QCOMPARE(f.Geometry("FolderListView2").x(), 283);
  QCOMPARE(f.Geometry("FolderListView2").width(), 272);
  QCOMPARE(f.Geometry("DirPath2").x(), 283);
  QCOMPARE(f.Geometry("Label11").x(), 283);
  QCOMPARE(f.Geometry("ListView1").size(), QSize(349, 299));
}

// The window grows by 100 x 50. What stretches takes the whole change, as PageControl1 does: 575 +
// 100 = 675 and 361 + 50 = 411. What follows the corner moves by it.
void AnchorLayoutTest::workedExample_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QRect>("expected");  // -1: not looked at
  QTest::newRow("PageControl1") << "PageControl1" << QRect(6, 4, 675, 411);
  QTest::newRow("FinishButton") << "FinishButton" << QRect(524, 420, 77, 23);
  QTest::newRow("NextButton") << "NextButton" << QRect(604, 420, 77, 23);
  QTest::newRow("HelpButton") << "HelpButton" << QRect(661, 3, 19, 19);
  QTest::newRow("GroupBox2") << "GroupBox2" << QRect(9, 299, 173, 81);
  // It keeps 10 pixels to the page's right edge: 675 - 173 - 10 = 492.
  QTest::newRow("GroupBox4") << "GroupBox4" << QRect(675 - 173 - 10, 299, 173, 81);
  QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(8, 362, 449, 17);
  QTest::newRow("ListView1") << "ListView1" << QRect(8, 8, 449, 349);
  QTest::newRow("Memo1") << "Memo1" << QRect(464, 22, 197, 230);
  // The two panels share the widening, 50 each: 272 + 50 = 322. The left one ends at 9 + 322 =
  // 331, two pixels before the right one, which moved from 283 to 333.
  QTest::newRow("FolderListView1") << "FolderListView1" << QRect(9, 51, 322, 294);
  QTest::newRow("FolderListView2") << "FolderListView2" << QRect(333, 51, 322, 294);
  QTest::newRow("DirPath1") << "DirPath1" << QRect(9, 27, 322, 21);
  QTest::newRow("DirPath2") << "DirPath2" << QRect(333, 27, 322, 21);
  QTest::newRow("Bevel1") << "Bevel1" << QRect(8, 350, 647, 29);
}

void AnchorLayoutTest::workedExample() {
  QFETCH(QString, control);
  QFETCH(QRect, expected);
  Shown f;
  f.ResizeBy(100, 50);
  QCOMPARE(f.Geometry(control.toLatin1().constData()), expected);
  // Only x is checked for this label, which must stay in line with the right panel.
  QCOMPARE(f.Geometry("Label11").x(), 333);
}

void AnchorLayoutTest::oddWideningKeepsGroupBox3Centred() {
  Shown f;
  f.ResizeBy(101, 0);
  const QRect box = f.Geometry("GroupBox3");
  const int page = f.Geometry("PageControl1").width();
  QCOMPARE(page, 676);
  // The sum is twice the distance between the two centres, which avoids halving an odd number. The
  // limit of 2 allows one pixel of rounding: a box 173 wide at x 252 would give 504 + 173 - 676 =
  // 1.
  QVERIFY(qAbs(2 * box.x() + box.width() - page) <= 2);
}

void AnchorLayoutTest::shrinkingPastZeroAndGrowingBackRestoresEveryBound() {
  Shown f;
  // The layout itself has no floor; the window's minimum size is another matter.
  f.window->setMinimumSize(0, 0);
  const std::vector<QRect> before = f.All();
  f.ResizeBy(-400, -300);
  // The tree's width went below zero and shows as nothing.
  QCOMPARE(f.Geometry("TreeView1").width(), 0);
  // Growing back works only if the layout remembers bounds below zero. Had it started again from
  // the width of 0 that the widget shows, the tree would end up 400 wide.
  f.ResizeBy(400, 300);
  const std::vector<QRect> after = f.All();
  for (size_t i = 0; i < before.size(); ++i)
    QVERIFY2(after[i] == before[i], kMoved[i]);
}

QTEST_MAIN(AnchorLayoutTest)
#include "test_anchor_layout.moc"

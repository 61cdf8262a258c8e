/*
 * Drives the main window through its controls, by tab clicks, button clicks and key presses, and
 * checks what the user would see against the window's state, its message boxes and the files on
 * disk. A typical test fills two temporary directories, types their paths on page 1, sets the
 * answer of the method dialog, clicks Next and then reads the status list on page 2; some go on to
 * Finish. Answers to dialogs and boxes are set before the click that needs them, because click()
 * returns only when the run is over. Keys meant for a running scan come from timers that the run
 * itself lets through.
 */
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTreeView>
#include <atomic>
#include <thread>

#include <filesystem>

#include "app/help.h"
#include "memory/memory_store.h"
#include "support/sync_method_meta_type.h"
#include "support/wait_until.h"
#include "ui/folder_list_view.h"
#include "ui/message_boxes.h"
#include "ui/project_tree_model.h"
#include "window_fixture.h"

using bq::testing::WindowFixture;
using bq::testing::WriteFile;

namespace {

// Next on the directory page with full synchronise chosen: the rows it lists, headers left
// out, as "caption|status".
QStringList FullSyncRows(WindowFixture& f) {
  // Next is disabled on the files layout page, where an earlier run leaves the window, so each
  // call goes back to page 1 first. The directories must have been typed by then; this helper
  // leaves them as they are.
  f.ClickTab(1);
  f.AnswerMethodDialog("FullSync");
  f.Button("NextButton")->click();
  QStringList shown;
  const bq::StatusListModel& model = f.window->StatusList();
  // Row numbers of the model and indexes into Rows() go together, so IsHeader() can be asked by
  // row. The rows keep the list's own order. A file only in the source gives "a.txt|Missing ->".
  for (int row = 0; row < model.rowCount(); ++row) {
    if (!model.Rows()[static_cast<size_t>(row)].IsHeader())
      shown << model.index(row, 0).data().toString() + "|" + model.index(row, 1).data().toString();
  }
  return shown;
}

}  // namespace

// QtTest runs the private slots in the order they are declared and calls a test once for each row
// of the slot with the same name and _data. Each test that needs a window builds its own, so no
// test depends on what an earlier one left behind.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsAtStart();
  void pageChangeTable_data();
  void pageChangeTable();
  void pageSwitchRefusedWhileBusyOrInOkMode();
  void nextWithInvalidPathShowsNoDialog();
  void nextCancelledChangesNothing();
  void nextRunsToStatusList_data();
  void nextRunsToStatusList();
  void refusedRunLeavesWindowIdle();
  void escapeAbortsDirectoryPageRun();
  void deleteKeyRemovesSelectedRows();
  void finishCopiesAndLogs();
  void rememberedFullSync();
  void rememberedPairHeldByAnotherRun();
  void escapedRememberedRunLetsThePairGo();
  void undoneRememberedRun();
  void swapPanelsExchangesPaths();
  void folderTreeChangeWritesFieldAndFreeSpace();
  void okModeAddsPairToTree();
  void helpRequestedByButtonAndF1();
  void missingGuideIsToldInABox();
  void workerCallsReachTheControls();
  void progressStepsShowTheLatestInOrder_data();
  void progressStepsShowTheLatestInOrder();
  void escapeStopsACopyOnTheUiThreadAtOnce();
  void millionRowsInTheList();
  void abortRetryIgnoreBoxAnswers_data();
  void abortRetryIgnoreBoxAnswers();
};

// Pins down what a new window shows before any input: captions, tool tips, positions, ticks and
// which buttons can be pressed. A change of any of these texts or of the layout has to be made
// here as well.
void MainWindowTest::controlsAtStart() {
  // A palette whose unfocused selection differs, as many desktop styles have.
  const QPalette desktop = QApplication::palette();
  QPalette faded = desktop;
  faded.setColor(QPalette::Inactive, QPalette::Highlight, Qt::lightGray);
  // The changed palette is in force only while the window is built. It is put back before the
  // first check, because the palette belongs to the whole application and a failed check returns
  // from the test at once.
  QApplication::setPalette(faded);
  WindowFixture f;
  QApplication::setPalette(desktop);
  QCOMPARE(f.window->windowTitle(), QString("Bramblequist 3.0 Pro - BETA 2"));
  QCOMPARE(f.Pages()->count(), 4);
  const QStringList tabs = {"Projects", "Choose directories", "Files layout", "Options"};
  for (int i = 0; i < 4; ++i)
    QCOMPARE(f.Pages()->tabText(i), tabs[i]);
  QCOMPARE(f.Pages()->currentIndex(), 0);
  QCOMPARE(f.Pages()->geometry(), QRect(6, 4, 575, 361));

  QVERIFY(!f.Button("NextButton")->isEnabled());
  QVERIFY(!f.Button("FinishButton")->isEnabled());
  // isHidden() asks for the button's own state. isVisible() would also be false for a button that
  // merely sits in a parent that is not shown.
  QVERIFY(f.Button("Button2")->isHidden());
  QCOMPARE(f.Button("NextButton")->text(), QString(">> Next"));
  QCOMPARE(f.Button("NextButton")->geometry(), QRect(504, 370, 77, 23));
  QCOMPARE(f.Button("FinishButton")->toolTip(), QString("Click to begin copying files"));
  QCOMPARE(f.Button("SwapPanels")->text(), QString("<< Swap panels >>"));
  QCOMPARE(f.Button("RemoveFiles")->text(), QString("Remove files(s)"));
  QCOMPARE(f.Button("StatusReversedButton")->toolTip(),
           QString("Reverses source and destination for entire project"));
  QCOMPARE(f.Edit("FilterMask")->text(), QString("*.*"));
  QCOMPARE(f.Edit("Exclude")->text(), QString());
  QCOMPARE(f.Edit("Exclude")->toolTip(),
           QString("Use wildcards, eg. *.doc   Leave blank to exclude none"));
  QCOMPARE(f.Find<QLabel>("Label3")->text(), QString());

  QVERIFY(f.Find<QRadioButton>("RadioButton2")->isChecked());
  QVERIFY(!f.Find<QRadioButton>("RadioButton1")->isChecked());
  QVERIFY(f.Find<QCheckBox>("DeleteFiles")->isChecked());
  QVERIFY(f.Find<QCheckBox>("AutomateMinimize")->isChecked());
  QVERIFY(!f.Find<QCheckBox>("BreakOnAutomateErrors")->isChecked());
  QVERIFY(!f.Find<QPlainTextEdit>("Memo2")->toPlainText().isEmpty());
  // A negative x puts the list box beyond the left edge of its parent: it exists and can be
  // filled, but the user does not see it.
  QVERIFY(f.Find<QWidget>("ListBox1")->x() < 0);

  auto* list = f.Find<QTreeView>("ListView1");
  QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QString("Filename"));
  QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(),
           QString("Status of source file"));
  QCOMPARE(list->model()->headerData(2, Qt::Horizontal).toString(), QString("Size needed"));
  QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  QVERIFY(!list->header()->sectionsClickable());
  for (const char* name : {"ListView1", "TreeView1"}) {
    const QPalette palette = f.Find<QTreeView>(name)->palette();
    // In both trees a selected row must keep its colour when the focus goes elsewhere, whatever
    // the desktop's palette does with unfocused selections.
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight),
             palette.color(QPalette::Active, QPalette::Highlight));
  }
}

// Pages are numbered 0 projects, 1 directories, 2 files layout, 3 options. The last row starts
// from page 1, which enables Next, and expects Options to leave both Next and the label as they
// were.
void MainWindowTest::pageChangeTable_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<bool>("nextEnabled");
  QTest::addColumn<bool>("labelEmptied");
  QTest::newRow("to directories") << 0 << 1 << true << false;
  QTest::newRow("back to projects") << 1 << 0 << false << true;
  QTest::newRow("to files layout") << 1 << 2 << false << true;
  QTest::newRow("options keeps next") << 1 << 3 << true << false;
}

void MainWindowTest::pageChangeTable() {
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(bool, nextEnabled);
  QFETCH(bool, labelEmptied);
  WindowFixture f;
  f.ClickTab(from);
  // The text is set after the first switch, so only the switch under test can empty the label.
  // Only emptiness is compared later: a page that writes a text of its own counts as not emptied.
  f.Find<QLabel>("Label3")->setText("left over");
  f.ClickTab(to);
  QCOMPARE(f.Pages()->currentIndex(), to);
  QCOMPARE(f.Button("NextButton")->isEnabled(), nextEnabled);
  // No plan has allowed a copy yet.
  QVERIFY(!f.Button("FinishButton")->isEnabled());
  QCOMPARE(f.Find<QLabel>("Label3")->text().isEmpty(), labelEmptied);
}

// Two states lock the pages. Busy is set by hand, so no run is needed to see the click on page 3
// refused. OK mode goes to page 1 by itself and then refuses the click back to page 0.
void MainWindowTest::pageSwitchRefusedWhileBusyOrInOkMode() {
  WindowFixture f;
  f.window->State().Busy = true;
  f.ClickTab(3);
  QCOMPARE(f.Pages()->currentIndex(), 0);
  f.window->State().Busy = false;

  f.window->EnterOkMode();
  QCOMPARE(f.window->Boxes().Shown().back(),
           std::string("After selecting the source and destination directory, press OK"));
  QCOMPARE(f.Pages()->currentIndex(), 1);
  QVERIFY(f.Button("Button2")->isVisible());
  QVERIFY(!f.Button("NextButton")->isEnabled());
  f.ClickTab(0);
  QCOMPARE(f.Pages()->currentIndex(), 1);
}

// The source exists and the destination does not, so one bad path is enough to refuse the run. No
// answer is set for the method dialog, since the paths are checked before it would open.
void MainWindowTest::nextWithInvalidPathShowsNoDialog() {
  WindowFixture f;
  QTemporaryDir existing;
  f.ClickTab(1);
  f.TypeDirectories(existing.path(), existing.path() + "/no such directory");
  f.Button("NextButton")->click();
  QCOMPARE(f.window->Boxes().Shown(),
           std::vector<std::string>{"The selected directories are invalid"});
  QVERIFY(!f.window->MethodForm()->isVisible());
  QVERIFY(!f.window->State().Busy);
  QCOMPARE(f.Pages()->currentIndex(), 1);
}

// With valid directories the dialog does come up, and Cancel must leave everything as it was: the
// method still one way, no rows, the old column caption, the same page and no message box.
void MainWindowTest::nextCancelledChangesNothing() {
  WindowFixture f;
  QTemporaryDir source, destination;
  WriteFile(source.filePath("a.txt"));
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog("Cancel");
  f.Button("NextButton")->click();
  QCOMPARE(f.window->State().SyncMethod, bq::SyncMethodKind::kOneWay);
  QVERIFY(!f.window->State().Busy);
  QCOMPARE(f.window->StatusList().rowCount(), 0);
  QCOMPARE(f.window->StatusList().StatusCaption(), QString("Status of source file"));
  QCOMPARE(f.Pages()->currentIndex(), 1);
  QVERIFY(f.window->Boxes().Shown().empty());
}

// Each row runs over the same files: a.txt only in the source and b.txt only in the destination.
// One way passes over b.txt, full synchronise copies it back, and master synchronise deletes it,
// which is why only that row expects the DeleteFiles box to be enabled.
void MainWindowTest::nextRunsToStatusList_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<bq::SyncMethodKind>("method");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<bool>("deleteEnabled");
  QTest::addColumn<QStringList>("rows");
  QTest::newRow("one way") << "OneWayNormal" << bq::SyncMethodKind::kOneWay
                           << "Status of source file" << false << QStringList{"a.txt|Missing"};
  QTest::newRow("full") << "FullSync" << bq::SyncMethodKind::kFullSync << "File status" << false
                        << QStringList{"a.txt|Missing ->", "b.txt|<- Missing"};
  QTest::newRow("master") << "MasterNormal" << bq::SyncMethodKind::kMasterSync
                          << "Status of source file" << true
                          << QStringList{"a.txt|Missing", "b.txt|To delete"};
}

void MainWindowTest::nextRunsToStatusList() {
  QFETCH(QString, button);
  QFETCH(bq::SyncMethodKind, method);
  QFETCH(QString, caption);
  QFETCH(bool, deleteEnabled);
  QFETCH(QStringList, rows);
  WindowFixture f;
  QTemporaryDir source, destination;
  WriteFile(source.filePath("a.txt"), "12345");
  WriteFile(destination.filePath("b.txt"), "12");
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog(button.toLatin1().constData());
  f.Button("NextButton")->click();

  QCOMPARE(f.window->State().SyncMethod, method);
  QVERIFY(!f.window->State().Busy);
  QCOMPARE(f.Pages()->currentIndex(), 2);
  QCOMPARE(f.window->StatusList().StatusCaption(), caption);
  QCOMPARE(f.Find<QCheckBox>("DeleteFiles")->isEnabled(), deleteEnabled);
  QStringList shown;
  const bq::StatusListModel& model = f.window->StatusList();
  for (int row = 0; row < model.rowCount(); ++row) {
    if (model.Rows()[static_cast<size_t>(row)].IsHeader())
      continue;
    shown << model.index(row, 0).data().toString() + "|" + model.index(row, 1).data().toString();
  }
  // Sorting makes the comparison independent of the order in which the list shows its files. The
  // expected rows in the data table must therefore be written in sorted order.
  shown.sort();
  QCOMPARE(shown, rows);
  // Header rows count on both sides here: the model that the view shows and the list in the
  // window's state must stay the same length.
  QCOMPARE(model.Rows().size(), f.window->State().StatusList.size());
  QVERIFY(!f.Find<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());
  QCOMPARE(f.window->Port().TrayTip(), std::string("Bramblequist is idle"));
  QCOMPARE(f.Find<QListWidget>("ListBox1")->count(), 2);
}

// The run starts from the Options page, which keeps Next enabled, after the source path has been
// changed to a directory that does not exist. The closing click on page 1 also proves the window
// is idle, as a busy one would refuse it.
void MainWindowTest::refusedRunLeavesWindowIdle() {
  WindowFixture f;
  QTemporaryDir source, destination;
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.ClickTab(3);  // NextButton stays enabled here
  f.Edit("DirPath1")->setText(source.path() + "/gone");
  f.Button("NextButton")->click();
  QCOMPARE(f.window->Boxes().Shown(),
           std::vector<std::string>{"The selected directories are invalid"});
  QVERIFY(!f.window->State().Busy);
  f.ClickTab(1);
  QCOMPARE(f.Pages()->currentIndex(), 1);
}

void MainWindowTest::escapeAbortsDirectoryPageRun() {
  WindowFixture f;
  QTemporaryDir source, destination;
  // Two hundred files give the scan enough work to let events through while it is still going on,
  // so that the key press can arrive in the middle.
  for (int i = 0; i < 200; ++i)
    WriteFile(source.filePath(QString("f%1.txt").arg(i)));
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog("OneWayNormal");
  bool pressed = false;
  // Waits for the run, then arrives at one of its pumps as a key pressed during the scan.
  std::function<void()> press = [&] {
    if (!f.Find<QPlainTextEdit>("Memo1")->toPlainText().contains("Scanning")) {
      // The timer sets itself again until the report shows that the scan has begun. It fires
      // inside the event processing of the click below. If the report never says so, the click
      // still returns and the check of `pressed` fails, so the test does not hang here.
      QTimer::singleShot(0, f.window.get(), press);
      return;
    }
    pressed = true;
    // A second Next while the first run is busy starts nothing.
    f.window->NextButtonClick();
    QTest::keyClick(f.Find<QTreeView>("ListView1"), Qt::Key_Escape);
  };
  QTimer::singleShot(0, f.window.get(), press);
  f.Button("NextButton")->click();
  QVERIFY(pressed);
  // Exactly one box: the abort is told once, and the second Next, refused during the run, adds no
  // message of its own.
  QCOMPARE(f.window->Boxes().Shown(), std::vector<std::string>{"Operation aborted"});
  QVERIFY(!f.window->State().Busy);
  QCOMPARE(f.window->StatusList().rowCount(), 0);
  QVERIFY(!f.Button("FinishButton")->isEnabled());
}

void MainWindowTest::deleteKeyRemovesSelectedRows() {
  WindowFixture f;
  QTemporaryDir source, destination;
  WriteFile(source.filePath("a.txt"));
  WriteFile(source.filePath("b.txt"));
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog("OneWayNormal");
  f.Button("NextButton")->click();
  auto* list = f.Find<QTreeView>("ListView1");
  const bq::StatusListModel& model = f.window->StatusList();
  const int before = model.rowCount();
  int fileRow = -1;
  for (int row = 0; row < before; ++row) {
    // The row is found by its caption because headers share the list with the files, so a fixed
    // row number would depend on how the headers are laid out.
    if (model.index(row, 0).data().toString() == "a.txt")
      fileRow = row;
  }
  QVERIFY(fileRow >= 0);
  // Offscreen has no window manager to hand activation back from the closed dialog.
  QApplication::setActiveWindow(f.window.get());
  // The key is meant for the list, and a widget gets the focus only in the active window, so the
  // activation above has to come first.
  list->setFocus();
  list->selectionModel()->select(model.index(fileRow, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(list, Qt::Key_Delete);
  // One row goes, not two: b.txt is still listed, so the header stays. The window's state must
  // lose the same row, or a later Finish would work from a list that differs from the one shown.
  QCOMPARE(model.rowCount(), before - 1);
  QCOMPARE(f.window->State().StatusList.size(), static_cast<size_t>(before - 1));
}

// With the Options page's tick, a full synchronise remembers what its Finish left, and a
// file deleted on one side is then deleted on the other.
void MainWindowTest::rememberedFullSync() {
  WindowFixture f;
  QTemporaryDir source, destination;
  WriteFile(source.filePath("a.txt"), "12345");
  WriteFile(destination.filePath("b.txt"), "12");
  f.ClickTab(3);
  f.Find<QCheckBox>("RememberFullSync")->click();
  // A failed check inside this lambda leaves only the lambda, and the test goes on after it;
  // QtTest still counts the failure. DeleteFiles must be enabled here, unlike in a full
  // synchronise without the tick.
  auto next = [&f](QStringList expected) {
    const QStringList shown = FullSyncRows(f);
    QVERIFY(f.Find<QCheckBox>("DeleteFiles")->isEnabled());
    QCOMPARE(shown, expected);
    f.Button("FinishButton")->click();
    QVERIFY(!f.window->State().Busy);
  };
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  next({"a.txt|Missing ->", "b.txt|<- Missing"});
  // The first Finish must have written something to remember. A folder that does not exist counts
  // as empty too, so this also checks that it was created.
  QVERIFY(!QDir(f.programDir.filePath("memories")).isEmpty());
  // b.txt began only in the destination, so removing it here succeeds only if the first Finish
  // copied it to the source.
  QVERIFY(QFile::remove(source.filePath("b.txt")));
  // Without the memory a file missing from the source would be listed as "b.txt|<- Missing" and
  // copied back. Having been on both sides after the last run, it now counts as deleted. a.txt is
  // the same on both sides and is not listed.
  next({"b.txt|To delete ->"});
  QVERIFY(!QFileInfo::exists(destination.filePath("b.txt")));
  QVERIFY(QFileInfo::exists(destination.filePath("a.txt")));
  QVERIFY(f.Find<QPlainTextEdit>("Memo1")->toPlainText().contains("Operation complete."));
}

// While another run of the pair holds it (a scheduled run in another process), Next says
// so in a box, the report and the log, and lists nothing; once it is let go, Next lists.
void MainWindowTest::rememberedPairHeldByAnotherRun() {
  WindowFixture f;
  QTemporaryDir source, destination;
  WriteFile(source.filePath("a.txt"), "12345");
  f.ClickTab(3);
  f.Find<QCheckBox>("RememberFullSync")->click();
  bq::MemoryKey key;
  // The key takes the roots with symbolic links resolved, and it must name the pair just as the
  // window does, or the two locks would not meet. The message checked below shows the paths as
  // they were typed.
  key.sourceRoot = std::filesystem::canonical(source.path().toStdString());
  key.destinationRoot = std::filesystem::canonical(destination.path().toStdString());
  std::unique_ptr<bq::FileLock> held;
  // The test plays the other run by holding the lock itself, with the fixture's program directory
  // as the data directory. The lock keeps two holders apart within one process as well, so no
  // second process is needed.
  QVERIFY(bq::LockPair(f.fileSystem, f.programDir.path().toStdString(), key, &held).ok());
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog("FullSync");
  f.Button("NextButton")->click();
  const std::string line = "Another run of this pair is going on: " + source.path().toStdString() +
                           " <=> " + destination.path().toStdString();
  QCOMPARE(f.window->Boxes().Shown(), std::vector<std::string>{line});
  QVERIFY(f.Find<QPlainTextEdit>("Memo1")->toPlainText().contains(QString::fromStdString(line)));
  QFile log(f.programDir.filePath("log.txt"));
  QVERIFY(log.open(QIODevice::ReadOnly));
  QVERIFY(log.readAll().contains(QByteArray::fromStdString("Status: " + line + "\r\n")));
  QCOMPARE(f.window->StatusList().rowCount(), 0);
  QVERIFY(!f.Button("FinishButton")->isEnabled());
  QVERIFY(!f.window->State().Busy);

  // Letting go of the lock is the only thing that changes between the two runs. The second Next
  // must then add no box, so the count stays at 1, and list two rows: a.txt and its header.
  held.reset();
  f.ClickTab(1);
  f.AnswerMethodDialog("FullSync");
  f.Button("NextButton")->click();
  QCOMPARE(f.window->Boxes().Shown().size(), size_t{1});
  QCOMPARE(f.window->StatusList().rowCount(), 2);
}

// A remembered status run stopped with Escape lists nothing to finish, so it must not
// keep a scheduled run of the pair waiting until the window's next run.
void MainWindowTest::escapedRememberedRunLetsThePairGo() {
  WindowFixture f;
  QTemporaryDir source, destination;
  for (int i = 0; i < 200; ++i)
    WriteFile(source.filePath(QString("f%1.txt").arg(i)));
  f.ClickTab(3);
  f.Find<QCheckBox>("RememberFullSync")->click();
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog("FullSync");
  bq::MemoryKey key;
  key.sourceRoot = std::filesystem::canonical(source.path().toStdString());
  key.destinationRoot = std::filesystem::canonical(destination.path().toStdString());
  const std::string dataDir = f.programDir.path().toStdString();
  bool heldDuringTheScan = false;
  std::function<void()> press = [&] {
    if (!f.Find<QPlainTextEdit>("Memo1")->toPlainText().contains("Scanning")) {
      QTimer::singleShot(0, f.window.get(), press);
      return;
    }
    std::unique_ptr<bq::FileLock> other;
    // A lock that cannot be had during the scan shows that the window holds the pair. Without this
    // check the last one would also pass if the run had never taken the lock. `other` ends with
    // this call, so the test itself keeps nothing.
    heldDuringTheScan = !bq::LockPair(f.fileSystem, dataDir, key, &other).ok();
    QTest::keyClick(f.Find<QTreeView>("ListView1"), Qt::Key_Escape);
  };
  QTimer::singleShot(0, f.window.get(), press);
  f.Button("NextButton")->click();
  QCOMPARE(f.window->Boxes().Shown(), std::vector<std::string>{"Operation aborted"});
  QVERIFY(heldDuringTheScan);
  std::unique_ptr<bq::FileLock> after;
  // Taken while the window still exists: the aborted run must have let go of the pair itself, not
  // the window's destructor.
  QVERIFY(bq::LockPair(f.fileSystem, dataDir, key, &after).ok());
}

// The window's undo of a remembered run that deleted a file: the next run takes the file
// put back for no deletion, says why it deletes nothing, and lists it to be copied back.
void MainWindowTest::undoneRememberedRun() {
  WindowFixture f;
  QTemporaryDir source, destination;
  WriteFile(source.filePath("a.txt"), "12345");
  WriteFile(source.filePath("b.txt"), "12");
  f.ClickTab(3);
  f.Find<QCheckBox>("RememberFullSync")->click();
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  auto next = [&f] { return FullSyncRows(f); };
  // The first run finds an empty destination and its Finish copies both files there, so that b.txt
  // is remembered as present on both sides before it is removed from the source.
  next();
  f.Button("FinishButton")->click();
  QVERIFY(QFile::remove(source.filePath("b.txt")));
  QCOMPARE(next(), QStringList{"b.txt|To delete ->"});
  f.Button("FinishButton")->click();
  QVERIFY(!QFileInfo::exists(destination.filePath("b.txt")));

  f.ClickTab(3);
  // Both answers are set before the click, because the undo asks its questions while click() is
  // still running.
  f.window->Boxes().SetNextAnswer(bq::BoxAnswer::kOk);
  f.window->Boxes().SetNextAnswer(bq::BoxAnswer::kOk);
  f.Button("UndoButton")->click();
  QVERIFY(QFileInfo::exists(destination.filePath("b.txt")));
  // The files now stand as they did before the deleting run: b.txt only in the destination. The
  // memory alone would call for "To delete ->" again; the undo turns that into a copy back to the
  // source.
  QCOMPARE(next(), QStringList{"b.txt|<- Missing"});
  const QString note =
      "Nothing deleted, the last run was undone: " + source.path() + " <=> " + destination.path();
  QVERIFY2(f.Find<QPlainTextEdit>("Memo1")->toPlainText().contains(note),
           qPrintable(f.Find<QPlainTextEdit>("Memo1")->toPlainText()));
}

void MainWindowTest::finishCopiesAndLogs() {
  WindowFixture f;
  QTemporaryDir source, destination;
  // The file lies in a subfolder that the destination does not have, so Finish must create the
  // folder before it can copy.
  WriteFile(source.filePath("sub/a.txt"), "12345");
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog("OneWayNormal");
  f.Button("NextButton")->click();
  QVERIFY(f.Button("FinishButton")->isEnabled());
  // The directory page disables Finish; the Projects page gives back what the plan left.
  f.ClickTab(1);
  QVERIFY(!f.Button("FinishButton")->isEnabled());
  f.ClickTab(0);
  QVERIFY(f.Button("FinishButton")->isEnabled());
  QVERIFY(!f.Button("NextButton")->isEnabled());
  // Finish is pressed on the Projects page: the plan made by Next outlives the change of pages and
  // can be carried out from there.
  f.Button("FinishButton")->click();
  QVERIFY(!f.window->State().Busy);
  QFile copied(destination.filePath("sub/a.txt"));
  QVERIFY(copied.open(QIODevice::ReadOnly));
  QCOMPARE(copied.readAll(), QByteArray("12345"));
  QFile log(f.programDir.filePath("log.txt"));
  QVERIFY(log.open(QIODevice::ReadOnly));
  QVERIFY(log.readAll().contains("a.txt"));
}

void MainWindowTest::swapPanelsExchangesPaths() {
  WindowFixture f;
  QTemporaryDir a, b;
  f.ClickTab(1);
  f.Find<bq::FolderListView>("FolderListView1")->SetPath(a.path());
  f.Find<bq::FolderListView>("FolderListView2")->SetPath(b.path());
  // Text typed into the field after the tree has set the path is not part of the swap. The paths
  // chosen in the trees change places, and the typed text ends up in neither field.
  f.Edit("DirPath1")->setText("typed but not taken over");
  f.Button("SwapPanels")->click();
  QCOMPARE(f.Edit("DirPath1")->text(), b.path());
  QCOMPARE(f.Edit("DirPath2")->text(), a.path());
  QCOMPARE(f.window->State().SourcePath, QFile::encodeName(b.path()).toStdString());
}

// Choosing a folder in the tree has three effects on page 1: the field, the path in the window's
// state and the label all follow. In OK mode the field still follows, but the label ends up empty.
void MainWindowTest::folderTreeChangeWritesFieldAndFreeSpace() {
  WindowFixture f;
  QTemporaryDir dir;
  f.ClickTab(1);
  f.Find<bq::FolderListView>("FolderListView1")->SetPath(dir.path());
  QCOMPARE(f.Edit("DirPath1")->text(), dir.path());
  QCOMPARE(f.window->State().SourcePath, QFile::encodeName(dir.path()).toStdString());
  QVERIFY(!f.Find<QLabel>("Label3")->text().isEmpty());

  f.window->EnterOkMode();
  f.Find<bq::FolderListView>("FolderListView2")->SetPath(dir.path());
  QCOMPARE(f.Edit("DirPath2")->text(), dir.path());
  QCOMPARE(f.Find<QLabel>("Label3")->text(), QString());
}

void MainWindowTest::okModeAddsPairToTree() {
  WindowFixture f;
  f.window->ProjectsTab().NewProjectName = "Work";
  f.window->EnterOkMode();
  f.Edit("DirPath2")->setText("/Backup/Src");
  f.Button("Button2")->click();
  // One directory alone is refused with a message; the window stays in OK mode and no project is
  // made, so the user can fill in the other field and press the button again.
  QCOMPARE(f.window->Boxes().Shown().back(), std::string("Must select two directories"));
  QVERIFY(f.window->OkMode());
  QCOMPARE(f.window->Projects().ProjectCount(), 0);

  f.Edit("DirPath1")->setText("/Work/Src");
  f.Edit("FilterMask")->setText("*.pas;*.dfm");
  f.Button("Button2")->click();
  QVERIFY(!f.window->OkMode());
  QCOMPARE(f.Pages()->currentIndex(), 0);
  bq::ProjectNode* project = f.window->Projects().Project(0);
  QVERIFY(project != nullptr);
  QCOMPARE(project->Caption(), std::string("Work"));
  bq::ProjectNode* pair = project->Child(0);
  QCOMPARE(pair->Caption(), std::string("/Work/Src <=> /Backup/Src"));  // as typed
  // Below a pair the filter comes first and the exclusion second. An empty exclusion still gets
  // its node, written "Exclude ()".
  QCOMPARE(pair->Child(0)->Caption(), std::string("Filter (*.pas;*.dfm)"));
  QCOMPARE(pair->Child(1)->Caption(), std::string("Exclude ()"));
  QVERIFY(f.Find<QTreeView>("TreeView1")->isExpanded(f.window->ProjectsModel().IndexOf(pair)));
  // The new pair is saved at once; nothing else has to be done in the window for projects.txt to
  // appear.
  QVERIFY(QFile::exists(f.programDir.filePath("projects.txt")));
}

void MainWindowTest::helpRequestedByButtonAndF1() {
  WindowFixture f;
  f.Button("HelpButton")->click();
  QCOMPARE(f.helpRequests, 1);
  f.ClickTab(1);
  // The key goes to a text field, not to the window, so this shows that F1 asks for help even
  // while the user is typing and leaves no text in the field.
  QTest::keyClick(f.Edit("DirPath1"), Qt::Key_F1);
  QCOMPARE(f.helpRequests, 2);
  QCOMPARE(f.Edit("DirPath1")->text(), QString());
}

void MainWindowTest::missingGuideIsToldInABox() {
  WindowFixture f;
  QTemporaryDir bin;
  bq::HelpViewer help(bq::GuideDirs(QFile::encodeName(bin.path()).toStdString()),
                      [](const QUrl&) { return true; });
  f.openHelp = [&help] { return help.Open(); };
  f.window->Boxes().SetNextAnswer(bq::BoxAnswer::kOk);
  f.window->Boxes().SetNextAnswer(bq::BoxAnswer::kOk);
  f.Button("HelpButton")->click();
  QTest::keyClick(f.Pages(), Qt::Key_F1);
  const std::vector<std::string>& shown = f.window->Boxes().Shown();
  QCOMPARE(shown.size(), size_t(2));
  QVERIFY2(shown[0].starts_with("The user guide Bramblequist.html was not found"),
           shown[0].c_str());
  QCOMPARE(shown[1], shown[0]);
}

void MainWindowTest::workerCallsReachTheControls() {
  WindowFixture f;
  f.Edit("DirPath1")->setText("/from/the/field");
  bq::QtWindowPort& port = f.window->Port();
  std::string seen;
  std::atomic<bool> answered{false};  // `seen` is the worker's until this is set
  // These calls come from a thread that may not touch the controls itself; the port has to carry
  // them to the UI thread in the order they were made.
  std::thread worker([&] {
    bq::StatusRows rows(3);
    rows[0].Caption = "x";
    port.AppendStatusRows(std::move(rows));
    port.SetMemo1({"line one", "", "line three"});
    seen = port.DirPath1();  // blocks until the UI thread answers
    answered = true;
    port.ShowMessage("from the worker");
    port.ProcessMessages();  // does nothing off the UI thread
  });
  // The event loop must run before join(): the worker waits in DirPath1() until this thread
  // answers, and joining first would leave the two waiting for each other.
  bq::testing::WaitUntil([&] { return answered && f.window->Boxes().Shown().size() == 1; });
  worker.join();
  QCOMPARE(seen, std::string("/from/the/field"));
  QCOMPARE(f.window->StatusList().rowCount(), 3);
  QCOMPARE(f.Find<QPlainTextEdit>("Memo1")->toPlainText(), QString("line one\n\nline three"));
}

void MainWindowTest::progressStepsShowTheLatestInOrder_data() {
  QTest::addColumn<bool>("onWorker");
  QTest::newRow("from a worker") << true;
  QTest::newRow("on the UI thread") << false;
}

// A copy's steps: the controls take the latest values a few times a second instead of
// every step, and each other call finds them in place first.
void MainWindowTest::progressStepsShowTheLatestInOrder() {
  QFETCH(bool, onWorker);
  WindowFixture f;
  bq::QtWindowPort& port = f.window->Port();
  auto* memo1 = f.Find<QPlainTextEdit>("Memo1");
  int memo1Changes = 0;
  connect(memo1, &QPlainTextEdit::textChanged, [&] { ++memo1Changes; });
  QString memo1AtBox;
  f.window->Boxes().SetOnShown([&](const std::string&) { memo1AtBox = memo1->toPlainText(); });
  // The two controls are set to the opposite of what `option` and `deleteFiles` start with below,
  // so the final checks pass only if the port has really read the controls.
  f.Find<QRadioButton>("RadioButton1")->setChecked(true);
  f.Find<QCheckBox>("DeleteFiles")->setChecked(false);
  std::atomic<bool> done{false};
  bq::CopyOption option = bq::CopyOption::kUpdateNewerOrMissing;
  bool deleteFiles = true;
  const auto steps = [&] {
    option = port.CurrentCopyOption();
    deleteFiles = port.DeleteFilesChecked();
    port.BeginProgressSteps();
    for (int i = 1; i <= 20000; ++i) {
      const std::string step = "File " + std::to_string(i);
      port.SetProgress(i % 100);
      port.SetMemo1({step});
      port.SetTrayTip("tip " + std::to_string(i));
      port.SetMemo3({step});
    }
    // The box must find the latest step already in place: when it is shown, Memo1 has to read
    // "File 20000", even though most steps before it were never drawn.
    port.ShowMessage("a box");
    // These two calls come just before the end of the steps, so nothing later pushes them through.
    // They must still arrive: Memo1 ends as "last" and the bar at 7, not at the 0 that step 20000
    // left (20000 % 100).
    port.SetMemo1({"last"});
    port.SetProgress(7);
    port.EndProgressSteps();
    done = true;
  };
  if (onWorker) {
    std::thread worker(steps);
    // Twenty thousand steps take what they take on a loaded machine; the loop answers
    // the worker's box meanwhile, and a hang is the watchdog's to end.
    while (!done)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
  } else {
    steps();
  }
  bq::testing::WaitUntil([&] { return memo1->toPlainText() == QString("last"); });
  QCOMPARE(memo1AtBox, QString("File 20000"));
  QCOMPARE(f.Find<QPlainTextEdit>("Memo3")->toPlainText(), QString("File 20000"));
  QCOMPARE(port.TrayTip(), std::string("tip 20000"));
  QCOMPARE(f.Find<QProgressBar>("ProgressBar1")->value(), 7);
  // Fewer than 200 changes for 20000 steps is less than one in a hundred, while a port that drew
  // every step would make at least 20000.
  QVERIFY2(memo1Changes < 200, qPrintable(QString::number(memo1Changes)));
  QCOMPARE(option, bq::CopyOption::kUpdateAll);
  QVERIFY(!deleteFiles);
}

// Pumps that go by time still take the first pump of a copy: an Escape waiting there
// stops the copy after its first row.
void MainWindowTest::escapeStopsACopyOnTheUiThreadAtOnce() {
  WindowFixture f;
  QTemporaryDir source, destination;
  for (int i = 0; i < 40; ++i)
    WriteFile(source.filePath(QString("f%1.txt").arg(i)));
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog("OneWayNormal");
  f.Button("NextButton")->click();
  QVERIFY(f.Button("FinishButton")->isEnabled());
  // The key is posted, not clicked: it stays in the queue until the copy first lets events
  // through, whereas keyClick would deliver it now, with no copy to stop. The queue takes
  // ownership of the event.
  QCoreApplication::postEvent(f.Find<QTreeView>("ListView1"),
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  f.Button("FinishButton")->click();
  // One file of the forty, neither none nor two: the key is taken after the first row is done and
  // before the second begins.
  QCOMPARE(QDir(destination.path()).entryList(QDir::Files).size(), 1);
  QCOMPARE(f.window->Boxes().Shown(), std::vector<std::string>{"Operation aborted"});
  QVERIFY(!f.window->State().Busy);
}

void MainWindowTest::millionRowsInTheList() {
  WindowFixture f;
  bq::StatusRows rows(1'000'000);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].Caption = "file" + std::to_string(i);
    rows[i].Status = bq::StatusWord::kMissing;
    rows[i].Size = static_cast<int64_t>(i);
  }
  f.window->Port().AppendStatusRows(std::move(rows));
  f.ClickTab(2);
  auto* list = f.Find<QTreeView>("ListView1");
  list->scrollToBottom();
  QCOMPARE(list->model()->rowCount(), 1'000'000);
  // Each size was set to its row number, so the last row must show 999999, written without
  // separators between the digits.
  QCOMPARE(list->model()->index(999'999, 2).data().toString(), QString("999999"));
  // The view must draw its rows from the model. A widget for each row, or even for each visible
  // cell, would soon pass this limit.
  QCOMPARE(list->findChildren<QWidget*>().size() < 50, true);
}

void MainWindowTest::abortRetryIgnoreBoxAnswers_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("answer");
  QTest::newRow("Abort") << "Abort" << int(bq::BoxAnswer::kAbort);
  QTest::newRow("Retry") << "Retry" << int(bq::BoxAnswer::kRetry);
  QTest::newRow("Ignore") << "Ignore" << int(bq::BoxAnswer::kIgnore);
  // Closed without a button, the row is only passed over: never Abort.
  QTest::newRow("Escape") << "Escape" << int(bq::BoxAnswer::kOk);
  QTest::newRow("closed") << "close" << int(bq::BoxAnswer::kOk);
}

void MainWindowTest::abortRetryIgnoreBoxAnswers() {
  QFETCH(QString, how);
  QFETCH(int, answer);
  std::unique_ptr<QMessageBox> box(bq::NewAbortRetryIgnoreBox(nullptr, "Copying failed!"));
  // show() returns at once, whereas exec() would hold the test until the box was answered. The
  // wait below lets the window appear before any key or click is sent to it.
  box->show();
  bq::testing::WaitUntil(
      [&] { return box->windowHandle() != nullptr && box->windowHandle()->isExposed(); });
  QStringList shown;
  for (QAbstractButton* button : box->buttons()) {
    // Only buttons the user can see count, and the & that marks a shortcut letter is taken out so
    // that the captions compare the same with or without it.
    if (button->isVisible())
      shown << button->text().remove('&');
  }
  shown.sort();
  QCOMPARE(shown, (QStringList{"Abort", "Ignore", "Retry"}));
  // Abort is the default button, so Enter aborts, while Escape and closing the window only pass
  // over the row.
  QCOMPARE(box->standardButton(box->defaultButton()), QMessageBox::Abort);
  if (how == "Escape") {
    QTest::keyClick(box.get(), Qt::Key_Escape);
  } else if (how == "close") {
    box->close();
  } else {
    const auto standard = how == "Abort"   ? QMessageBox::Abort
                          : how == "Retry" ? QMessageBox::Retry
                                           : QMessageBox::Ignore;
    box->button(standard)->click();
  }
  bq::testing::WaitUntil([&] { return !box->isVisible(); });
  QCOMPARE(int(bq::AnswerOf(*box)), answer);
}

// Makes main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its moc output has to be included here, after the class.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"

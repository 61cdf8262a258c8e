/*
 * Drives the copy engine through a scripted window and checks what it leaves on disk, in the log
 * and in the window's fields. The window cases build two small trees in a CopyRig, call Run to
 * compare them and fill the status list, and then call FinishButtonClick, which carries out the
 * listed rows. Answers for boxes, hooks and injected failures must be in place before that click,
 * and Busy must be down or the click does nothing. Two further cases start the real command-line
 * program as a child process, one to kill it in mid-copy, the other to read its exit code, error
 * output and log.
 */
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "copy/copy_engine.h"
#include "copy/path_ops.h"
#include "copy/session_log.h"
#include "core/copy_controls.h"
#include "core/text.h"
#include "planning/update_planner.h"
#include "support/copy_rig.h"
#include "support/private_trash.h"
#include "support/run_fixture.h"
#include "support/sync_method_meta_type.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

// QtTest runs each private slot as a test. A slot whose name ends in _data is called first to fill
// the table, and the slot without that ending then runs once per row, so the two names must change
// together. The class has no fields: each case builds its own rig or temporary directory and does
// not depend on the order of the slots.
class TestCopy : public QObject {
  Q_OBJECT

 private slots:
  void cropToDir_data();
  void cropToDir();
  void copy_data();
  void copy();
  void wholeProject_data();
  void wholeProject();
  void pairsPastThePlansTableAreNotCopied();
  void progressBar_data();
  void progressBar();
  void escapeStopsAfterTheCurrentRow();
  void busyRefusesASecondFinish();
  void failures_data();
  void failures();
  void unsafeTargets_data();
  void unsafeTargets();
  void killedCopyLeavesTargetWhole();
  void headlessRunsThatDeleteNothing_data();
  void headlessRunsThatDeleteNothing();
};

// CropToDir changes the string in place and cuts it at its last slash, dropping the slash too. So
// "/a/b/" loses just its final character, "/a" has its only slash at the start and nothing is
// left, and a text without a slash stays whole.
void TestCopy::cropToDir_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("cropped");
  QTest::newRow("file") << "/a/b/c.txt"
                        << "/a/b";
  QTest::newRow("directory row") << "/a/b/"
                                 << "/a/b";
  QTest::newRow("below the root") << "/a"
                                  << "";
  QTest::newRow("no separator") << "name"
                                << "name";
}

void TestCopy::cropToDir() {
  QFETCH(QString, path);
  QFETCH(QString, cropped);
  std::string text = path.toStdString();
  CropToDir(text);
  QCOMPARE(QString::fromStdString(text), cropped);
}

// A layout is a list of entries split by semicolons, each path:size:time, where size and time may
// be left out and a trailing slash makes a directory. Parent directories come into being with the
// entry, so p/q/b.txt:3 also gives p/ and p/q/, and the expected listings name them.
void TestCopy::copy_data() {
  QTest::addColumn<bq::SyncMethodKind>("method");
  QTest::addColumn<int>("option");
  QTest::addColumn<bool>("deleteFiles");
  QTest::addColumn<QString>("sourceLayout");
  QTest::addColumn<QString>("destinationLayout");
  QTest::addColumn<QStringList>("log");
  QTest::addColumn<QStringList>("sourceAfter");
  QTest::addColumn<QStringList>("destinationAfter");
  QTest::addColumn<QString>("totals");  // Memo1's last two lines
  QTest::addColumn<bool>("settled");    // a second status run lists nothing

  // The option travels through the table as a plain int, and copy() casts it back to CopyOption.
  const int all = int(CopyOption::kUpdateAll), missing = int(CopyOption::kUpdateNewerOrMissing),
            newer = int(CopyOption::kUpdateOnlyNewer);
  // Here a.txt is on both sides, but the source's time 5 beats 1, so it is copied. c.txt agrees on
  // both sides and gets no row. p/q/b.txt is missing and needs p and p/q first, which makes two
  // files and two directories: "2|2".
  QTest::newRow("one way: newer and missing, directories made")
      << SyncMethodKind::kOneWay << missing << true << "a.txt:10:5;p/q/b.txt:3;c.txt:4"
      << "a.txt:9:1;c.txt:4"
      << QStringList{"Session date", "Copied : SRC/a.txt => DST/a.txt",
                     "Copied : SRC/p/q/b.txt => DST/p/q/b.txt", "Total files copied : 2",
                     "Directories created : 2"}
      << QStringList{"a.txt", "c.txt", "p/", "p/q/", "p/q/b.txt"}
      << QStringList{"a.txt", "c.txt", "p/", "p/q/", "p/q/b.txt"} << "2|2" << true;
  // x stands on the destination already, so only x/y is made and the count is 1, not 2.
  QTest::newRow("one way: an existing directory is not counted")
      << SyncMethodKind::kOneWay << missing << true << "x/y/f:2"
      << "x/"
      << QStringList{"Session date", "Copied : SRC/x/y/f => DST/x/y/f", "Total files copied : 1",
                     "Directories created : 1"}
      << QStringList{"x/", "x/y/", "x/y/f"} << QStringList{"x/", "x/y/", "x/y/f"} << "1|1" << true;
  // Only a has a newer source, 5 against 1. b is missing and c is older, 1 against 4, so both are
  // left alone. The two trees still differ afterwards, which is why settled is false.
  QTest::newRow("one way: only newer leaves missing and older files")
      << SyncMethodKind::kOneWay << newer << true << "a:2:5;b:2;c:2:1"
      << "a:2:1;c:2:4"
      << QStringList{"Session date", "Copied : SRC/a => DST/a", "Total files copied : 1"}
      << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << "1|0" << false;
  // The source's c has time 1 and the destination's has time 4, yet the copy goes ahead: with this
  // option an older source file replaces a newer target.
  QTest::newRow("one way: update all copies an older file back")
      << SyncMethodKind::kOneWay << all << true << "c:2:1"
      << "c:3:4" << QStringList{"Session date", "Copied : SRC/c => DST/c", "Total files copied : 1"}
      << QStringList{"c"} << QStringList{"c"} << "1|0" << true;
  // The single row e1/e2/ makes two directories. They show up in the total, but the log gets
  // "Copied" lines for files alone.
  QTest::newRow("one way: empty directory rows made, not logged")
      << SyncMethodKind::kOneWay << missing << true << "e1/e2/;f:1"
      << ""
      << QStringList{"Session date", "Copied : SRC/f => DST/f", "Total files copied : 1",
                     "Directories created : 2"}
      << QStringList{"e1/", "e1/e2/", "f"} << QStringList{"e1/", "e1/e2/", "f"} << "1|2" << true;
  // Each direction carries two files. s is made on the destination and d on the source, and both
  // go into the one directory total, giving "4|2".
  QTest::newRow("full: both directions, headers passed over")
      << SyncMethodKind::kFullSync << all << true << "a:2:5;s/only_src:1"
      << "a:2:1;b:4:3;d/only_dst:2"
      << QStringList{"Session date",
                     "Copied : SRC/a => DST/a",
                     "Copied : SRC/s/only_src => DST/s/only_src",
                     "Copied : DST/b => SRC/b",
                     "Copied : DST/d/only_dst => SRC/d/only_dst",
                     "Total files copied : 4",
                     "Directories created : 2"}
      << QStringList{"a", "b", "d/", "d/only_dst", "s/", "s/only_src"}
      << QStringList{"a", "b", "d/", "d/only_dst", "s/", "s/only_src"} << "4|2" << true;
  // The destination's time 3 beats the source's 1, so the row runs the other way and the source
  // file is the one overwritten.
  QTest::newRow("full: the destination's newer file travels back")
      << SyncMethodKind::kFullSync << missing << true << "a:2:1"
      << "a:5:3" << QStringList{"Session date", "Copied : DST/a => SRC/a", "Total files copied : 1"}
      << QStringList{"a"} << QStringList{"a"} << "1|0" << true;
  // Deleting g/x/y empties g/x and then g, and both go with it. k stays because k/in is still
  // there. emptyd is removed through its own row, which writes no log line, so three "Deleted"
  // lines stand for more than three removals.
  QTest::newRow("master with delete: files, emptied parents and empty rows go")
      << SyncMethodKind::kMasterSync << missing << true << "keep:1;k/in:1"
      << "keep:1;old:3;g/x/y:2;k/in:1;k/extra:1;emptyd/"
      << QStringList{"Session date", "Deleted : DST/old", "Deleted : DST/g/x/y",
                     "Deleted : DST/k/extra", "Total files copied : 0"}
      << QStringList{"k/", "k/in", "keep"} << QStringList{"k/", "k/in", "keep"} << "0|0" << true;
  // Removing s/a and s/d leaves s empty, but an emptied directory is kept when the source has it
  // too. Without that rule the next comparison would list s as missing again.
  QTest::newRow("master with delete: a directory the source holds stays")
      << SyncMethodKind::kMasterSync << missing << true << "s/"
      << "s/a:1;s/d/" << QStringList{"Session date", "Deleted : DST/s/a", "Total files copied : 0"}
      << QStringList{"s/"} << QStringList{"s/"} << "0|0" << true;
  // The removal of emptied parents climbs from only/f to only/ and has to end there, since the
  // next step up is the root of the pair itself.
  QTest::newRow("master with delete: the destination root stays")
      << SyncMethodKind::kMasterSync << missing << true << ""
      << "only/f:1" << QStringList{"Session date", "Deleted : DST/only/f", "Total files copied : 0"}
      << QStringList{} << QStringList{} << "0|0" << true;
  // With deleteFiles off, old and emptyd stay on the destination although the source lacks them.
  // They would be listed again by a second status run, so settled is false.
  QTest::newRow("master without delete: nothing removed")
      << SyncMethodKind::kMasterSync << missing << false << "n:1"
      << "old:3;emptyd/"
      << QStringList{"Session date", "Copied : SRC/n => DST/n", "Total files copied : 1"}
      << QStringList{"n"} << QStringList{"emptyd/", "n", "old"} << "1|0" << false;
}

// Runs one table row from comparison to finished copy, then checks four things against each other:
// the log, both trees, the totals in the memo, and the state flags that must be back at rest for
// the next operation.
void TestCopy::copy() {
  QFETCH(bq::SyncMethodKind, method);
  QFETCH(int, option);
  QFETCH(bool, deleteFiles);
  QFETCH(QString, sourceLayout);
  QFETCH(QString, destinationLayout);
  QFETCH(QStringList, log);
  QFETCH(QStringList, sourceAfter);
  QFETCH(QStringList, destinationAfter);
  QFETCH(QString, totals);
  QFETCH(bool, settled);

  CopyRig rig(sourceLayout.toStdString(), destinationLayout.toStdString());
  rig.controls.option = CopyOption(option);
  rig.controls.deleteFiles = deleteFiles;
  rig.Run(method);
  QVERIFY(!rig.state.Busy);
  // Both flags are raised by hand, whatever the status run left in them, so that the checks below
  // show that the copy itself lowers them.
  rig.window.finishEnabled = true;
  rig.state.Reversed = true;
  rig.engine.FinishButtonClick();

  // Rows follow the order in which the directories are read, which the file system decides. Both
  // sides are therefore sorted, and this case says nothing about the order of the log lines;
  // failures() compares the log unsorted.
  QCOMPARE(Sorted(rig.Log()), Sorted(log));
  QCOMPARE(Listing(rig.source), sourceAfter);
  QCOMPARE(Listing(rig.destination), destinationAfter);
  rig.VerifyCopiedFiles();
  rig.VerifyNoTemporaries();
  // The text "2|1" stands for two files and one directory; its parts complete the last two memo
  // lines. Unlike the log, the memo shows the directory line even when the count is 0.
  const QStringList parts = totals.split('|');
  QCOMPARE(rig.window.memo1,
           (std::vector<std::string>{"Operation complete.", "",
                                     "Total files copied : " + parts[0].toStdString(),
                                     "Directories created : " + parts[1].toStdString()}));
  QCOMPARE(rig.window.memo3, rig.window.memo1);
  QVERIFY(!rig.window.finishEnabled);
  QVERIFY(!rig.planner.FinishAllowed());
  QVERIFY(!rig.state.Busy);
  QVERIFY(!rig.state.Reversed);
  QVERIFY(!rig.state.TrayAnimating);
  QCOMPARE(rig.window.trayTip, std::string("Bramblequist is idle"));
  QCOMPARE(rig.window.cursor, CursorKind::kNormal);
  QVERIFY(rig.window.messages.empty());

  // Comparing the same trees again is the strictest check of the result: a file left different,
  // missing or surplus would come back as a row. Header rows name no work, so they are let
  // through.
  if (settled) {
    rig.window.activePage = Page::kDirectories;
    rig.Run(method);
    for (const StatusRow& row : rig.state.StatusList) {
      QVERIFY2(row.IsHeader(), row.Caption.c_str());
    }
  }
}

// The file tips carry a running number and a total over all pairs. Three files in the first pair
// and one in the second give "1 of 4" up to "4 of 4", so neither the number nor the total starts
// again at the second pair, and headers are not counted.
void TestCopy::wholeProject_data() {
  QTest::addColumn<QString>("firstSource");
  QTest::addColumn<QString>("secondSource");
  QTest::addColumn<QStringList>("tips");  // the tips naming a file, in order
  QTest::addColumn<QStringList>("log");

  QTest::newRow("two pairs, one file each")
      << "a.txt:3"
      << "b.txt:2"
      << QStringList{"Bramblequist is copying file 1 of 2", "Bramblequist is copying file 2 of 2"}
      << QStringList{"Session date", "Copied : SRC/one/a.txt => DST/one/a.txt",
                     "Copied : SRC/two/b.txt => DST/two/b.txt", "Total files copied : 2"};
  QTest::newRow("the last pair without rows")
      << "a.txt:3"
      << "" << QStringList{"Bramblequist is copying file 1 of 1"}
      << QStringList{"Session date", "Copied : SRC/one/a.txt => DST/one/a.txt",
                     "Total files copied : 1"};
  // Names that begin like header captions are files all the same, and the second pair
  // keeps its own roots.
  QTest::newRow("files named like headers")
      << "a.txt:3;>x:2;<y:1"
      << "b.txt:2"
      << QStringList{"Bramblequist is copying file 1 of 4", "Bramblequist is copying file 2 of 4",
                     "Bramblequist is copying file 3 of 4", "Bramblequist is copying file 4 of 4"}
      << QStringList{"Session date",
                     "Copied : SRC/one/a.txt => DST/one/a.txt",
                     "Copied : SRC/one/>x => DST/one/>x",
                     "Copied : SRC/one/<y => DST/one/<y",
                     "Copied : SRC/two/b.txt => DST/two/b.txt",
                     "Total files copied : 4"};
}

void TestCopy::wholeProject() {
  QFETCH(QString, firstSource);
  QFETCH(QString, secondSource);
  QFETCH(QStringList, tips);
  QFETCH(QStringList, log);

  // The rig's own two roots only hold the pairs here. Each pair is a directory of the same name
  // below both, and the log paths therefore begin with SRC/one or SRC/two.
  CopyRig rig("", "");
  BuildTree(rig.source + "/one", firstSource.toStdString());
  BuildTree(rig.destination + "/one", "");
  BuildTree(rig.source + "/two", secondSource.toStdString());
  BuildTree(rig.destination + "/two", "");
  // A project run keeps the list from pair to pair and marks each pair with a header.
  rig.window.activePage = Page::kProjects;
  rig.state.WholeProject = true;
  rig.state.ProjectRun = true;
  rig.Run(SyncMethodKind::kOneWay, rig.source + "/one", rig.destination + "/one");
  rig.Run(SyncMethodKind::kOneWay, rig.source + "/two", rig.destination + "/two");
  // FinishButtonClick refuses to start while Busy is set, so the flag must be down once the last
  // pair has been compared. Otherwise nothing would be copied.
  rig.state.Busy = false;
  // Each pair adds two entries to PairsList, so two pairs make four.
  QCOMPARE(rig.state.PairsList.size(), size_t{4});
  // A second pair without files adds only its header, which is then the last row of the list. The
  // copy must cope with a header that no row follows.
  QVERIFY(rig.state.StatusList.back().IsHeader() == secondSource.isEmpty());

  // Drops the tips of the two status runs, so that those collected below come from the copy alone.
  rig.window.trayTips.clear();
  rig.engine.FinishButtonClick();

  QStringList fileTips;
  for (const std::string& tip : rig.window.trayTips) {
    if (tip.find("copying file ") != std::string::npos)
      fileTips << QString::fromStdString(tip);
  }
  QCOMPARE(fileTips, tips);
  QCOMPARE(Sorted(rig.Log()), Sorted(log));
  rig.VerifyCopiedFiles();
  QCOMPARE(rig.window.memo1.front(), std::string("Operation complete."));
  QVERIFY(!rig.window.finishEnabled);
  QVERIFY(!rig.state.ProjectRun);
}

// The plan keeps Finish disabled while such rows are listed; the engine does not rely
// on that alone, since the copy option may change while a copy runs.
void TestCopy::pairsPastThePlansTableAreNotCopied() {
  CopyRig rig("", "");
  rig.window.activePage = Page::kProjects;
  rig.state.WholeProject = true;
  rig.state.ProjectRun = true;
  // One pair more than the table holds. Pairs are numbered from 0, so the last one has the number
  // kSpaceTableSize, the first index past the end.
  const int pairs = kSpaceTableSize + 1;
  for (int k = 0; k < pairs; ++k) {
    const std::string name = "/p" + std::to_string(k);
    BuildTree(rig.source + name, "f");
    BuildTree(rig.destination + name, "");
    rig.Run(SyncMethodKind::kOneWay, rig.source + name, rig.destination + name);
  }
  rig.state.Busy = false;
  QCOMPARE(rig.state.PairsList.size(), size_t(2 * pairs));
  rig.engine.FinishButtonClick();
  // Every pair holds one file, so the count equals the number of pairs that were served. The two
  // checks after it pin the border from both sides: the last pair inside the table is copied, the
  // one behind it is not.
  QCOMPARE(rig.engine.FilesCopied(), int64_t{kSpaceTableSize});
  QVERIFY(fs::exists(rig.destination + "/p" + std::to_string(kSpaceTableSize - 1) + "/f"));
  QVERIFY(!fs::exists(rig.destination + "/p" + std::to_string(kSpaceTableSize) + "/f"));
}

void TestCopy::progressBar_data() {
  QTest::addColumn<int>("files");
  // The values the bar was set to during the copy, in order. The two zeros at the end come with
  // the finish, after the last row; five rows never reach the sixth, so nothing else is recorded
  // for them.
  QTest::addColumn<QList<int>>("positions");
  QTest::newRow("five rows: the bar stays") << 5 << QList<int>{0, 0};
  // Moved at the 6th and 12th row: 5 * 100 / 12 and 11 * 100 / 12.
  QTest::newRow("thirteen rows: every sixth") << 13 << QList<int>{41, 91, 0, 0};
}

void TestCopy::progressBar() {
  QFETCH(int, files);
  QFETCH(QList<int>, positions);
  std::string layout;
  for (int k = 0; k < files; ++k)
    layout += "f" + std::to_string(k) + ";";
  CopyRig rig(layout, "");
  rig.Run(SyncMethodKind::kOneWay);
  // One row per file and no header among them. The expected positions rest on this: the divisor 12
  // is 13 rows less one, and the results are cut to whole numbers, 500 / 12 to 41 and 1100 / 12 to
  // 91.
  QCOMPARE(int(rig.state.StatusList.size()), files);
  rig.window.progressValues.clear();
  rig.engine.FinishButtonClick();
  QCOMPARE(QList<int>(rig.window.progressValues.begin(), rig.window.progressValues.end()),
           positions);
  QCOMPARE(rig.engine.FilesCopied(), int64_t(files));
}

// An abort through the state flag is seen between rows, so the file in hand is completed and
// logged. Afterwards the list, the memos and the label are cleared, unlike the Abort answer in
// failures(), which logs the totals and leaves Finish enabled.
void TestCopy::escapeStopsAfterTheCurrentRow() {
  CopyRig rig("a:1;b:1;c:1", "");
  rig.Run(SyncMethodKind::kOneWay);
  rig.window.finishEnabled = true;
  // Gives the label some text, so that finding it empty later shows that the abort cleared it.
  rig.window.label3 = "Free space";
  // The hook runs when the engine lets the window handle its events, which is where a key press
  // would arrive. It asks for the abort only while Busy is set, that is, during the operation.
  rig.window.onPump = [&rig] {
    if (rig.state.Busy)
      rig.state.AbortRequested = true;
  };
  rig.engine.FinishButtonClick();

  QCOMPARE(Listing(rig.destination).size(), 1);
  const QStringList log = rig.Log();
  // The three lines are the session date, one copied file and the abort notice. Which of the three
  // files was copied depends on the directory order, so only the beginning of its line is checked.
  QCOMPARE(log.size(), 3);
  QVERIFY(log[1].startsWith("Copied : SRC/"));
  QCOMPARE(log[2], QString("The operation was aborted."));
  QCOMPARE(rig.window.messages, std::vector<std::string>{"Operation aborted"});
  QVERIFY(rig.state.StatusList.empty());
  QVERIFY(rig.window.statusRows.empty());
  QVERIFY(rig.window.memo1.empty());
  QVERIFY(rig.window.memo3.empty());
  QVERIFY(rig.window.label3.empty());
  QVERIFY(!rig.window.finishEnabled);
  QCOMPARE(rig.window.progress, 0);
  QVERIFY(!rig.state.Busy);
  QVERIFY(!rig.state.TrayAnimating);
  QCOMPARE(rig.window.cursor, CursorKind::kNormal);
  QCOMPARE(rig.window.progressStepsBegun, 2);  // the comparison's, then the copy's
  QVERIFY(!rig.window.inProgressSteps);
}

// The engine pumps window events while it copies, so a second click can arrive inside the first.
// Busy is what keeps that inner call from walking the same list again.
void TestCopy::busyRefusesASecondFinish() {
  CopyRig rig("a:1;b:1", "");
  rig.Run(SyncMethodKind::kOneWay);
  rig.state.Busy = true;  // a status run or a copy holds the window
  rig.engine.FinishButtonClick();
  // The refused click leaves no trace at all: not even the session date is written.
  QVERIFY(rig.LogText().empty());
  QVERIFY(Listing(rig.destination).isEmpty());

  rig.state.Busy = false;
  int nested = 0;
  rig.window.onPump = [&] {
    ++nested;
    rig.engine.FinishButtonClick();
  };
  rig.engine.FinishButtonClick();
  // The window is pumped once for each of the two rows, so the inner click really was tried twice.
  // The log below still names each file once.
  QCOMPARE(nested, 2);
  QCOMPARE(Sorted(rig.Log()), Sorted({"Session date", "Copied : SRC/a => DST/a",
                                      "Copied : SRC/b => DST/b", "Total files copied : 2"}));
}

// Every row makes one operation fail and scripts the answers to the boxes, one answer per box.
// Retry repeats the same row, Ignore logs it and goes on, Abort ends the copy, and a box closed
// without a choice goes on without a "Failed" line, though the row still counts as failed.
void TestCopy::failures_data() {
  QTest::addColumn<bq::SyncMethodKind>("method");
  QTest::addColumn<QString>("failing");  // "copy:REL" or "delete:REL", destination side
  QTest::addColumn<QList<int>>("answers");
  QTest::addColumn<bool>("automated");
  QTest::addColumn<bool>("breakOnErrors");
  QTest::addColumn<bool>("mendOnBox");  // the operator mends the cause at the box
  QTest::addColumn<int>("boxes");
  QTest::addColumn<QStringList>("log");
  QTest::addColumn<bool>("finished");  // ran to the end (not Abort)

  const int retry = int(BoxAnswer::kRetry), ignore = int(BoxAnswer::kIgnore),
            abort = int(BoxAnswer::kAbort), closed = int(BoxAnswer::kOk);
  const QString copied = "Copied : SRC/ok => DST/ok";
  // The box mends the cause before Retry takes effect, so the second try succeeds and the row is
  // not counted as failed: two files copied and no "Files failed" line.
  QTest::newRow("copy: retry, then success")
      << SyncMethodKind::kOneWay << "copy:bad" << QList<int>{retry} << false << false << true << 1
      << QStringList{"Session date", "Copied : SRC/bad => DST/bad", copied,
                     "Total files copied : 2"}
      << true;
  QTest::newRow("copy: retry twice, then ignore")
      << SyncMethodKind::kOneWay << "copy:bad" << QList<int>{retry, retry, ignore} << false << false
      << false << 3
      << QStringList{"Session date", "Failed copy : SRC/bad => DST/bad", copied,
                     "Total files copied : 1", "Files failed : 1"}
      << true;
  QTest::newRow("copy: abort leaves the rest and logs the totals")
      << SyncMethodKind::kOneWay << "copy:bad" << QList<int>{abort} << false << false << false << 1
      << QStringList{"Session date", "Total files copied : 0", "Files failed : 1"} << false;
  QTest::newRow("copy: a closed box passes the row over silently")
      << SyncMethodKind::kOneWay << "copy:bad" << QList<int>{closed} << false << false << false << 1
      << QStringList{"Session date", copied, "Total files copied : 1", "Files failed : 1"} << true;
  QTest::newRow("unattended: no box, logged, goes on")
      << SyncMethodKind::kOneWay << "copy:bad" << QList<int>{} << true << false << false << 0
      << QStringList{"Automated session date",           "Item to synchronize : Item 3",
                     "Failed copy : SRC/bad => DST/bad", copied,
                     "Total files copied : 1",           "Files failed : 1"}
      << true;
  // breakOnErrors brings the box back in an automated run. Without it, as in the row before, such
  // a run shows none and acts as if Ignore had been chosen.
  QTest::newRow("unattended with break on errors: the box")
      << SyncMethodKind::kOneWay << "copy:bad" << QList<int>{ignore} << true << true << false << 1
      << QStringList{"Automated session date",           "Item to synchronize : Item 3",
                     "Failed copy : SRC/bad => DST/bad", copied,
                     "Total files copied : 1",           "Files failed : 1"}
      << true;
  QTest::newRow("delete: retry, then success")
      << SyncMethodKind::kMasterSync << "delete:gone" << QList<int>{retry} << false << false << true
      << 1 << QStringList{"Session date", "Deleted : DST/gone", copied, "Total files copied : 1"}
      << true;
  QTest::newRow("delete: ignore") << SyncMethodKind::kMasterSync << "delete:gone"
                                  << QList<int>{ignore} << false << false << false << 1
                                  << QStringList{"Session date", "Failed delete : DST/gone", copied,
                                                 "Total files copied : 1", "Files failed : 1"}
                                  << true;
  QTest::newRow("delete: unattended, no box")
      << SyncMethodKind::kMasterSync << "delete:gone" << QList<int>{} << true << false << false << 0
      << QStringList{"Automated session date",   "Item to synchronize : Item 3",
                     "Failed delete : DST/gone", copied,
                     "Total files copied : 1",   "Files failed : 1"}
      << true;
}

// Fails one chosen row through the rig's file system and follows the run through the boxes, the
// log, the counters and the window.
void TestCopy::failures() {
  QFETCH(bq::SyncMethodKind, method);
  QFETCH(QString, failing);
  QFETCH(QList<int>, answers);
  QFETCH(bool, automated);
  QFETCH(bool, breakOnErrors);
  QFETCH(bool, mendOnBox);
  QFETCH(int, boxes);
  QFETCH(QStringList, log);
  QFETCH(bool, finished);

  // The directory order decides the list order, so the failing row is put first by hand.
  CopyRig rig("bad:2;ok:3", method == SyncMethodKind::kMasterSync ? "bad:2;gone:1" : "");
  rig.Run(method);
  // A reference, not a copy: the reordering below must reach the very list the engine works
  // through.
  StatusRows& rows = rig.state.StatusList;
  const std::string kind = failing.section(':', 0, 0).toStdString();
  const std::string rel = failing.section(':', 1).toStdString();
  std::stable_partition(rows.begin(), rows.end(),
                        [&](const StatusRow& row) { return row.Caption == rel; });
  QCOMPARE(rows.front().Caption, rel);

  // A failure is registered by its path on the destination side, for copies as well as deletions.
  const std::string target = rig.destination + "/" + rel;
  (kind == "copy" ? rig.fs.failCopy : rig.fs.failDelete).insert(target);
  for (int answer : answers)
    rig.window.answers.push_back(BoxAnswer(answer));
  if (mendOnBox) {
    rig.window.onBox = [&rig](const std::string&) {
      rig.fs.failCopy.clear();
      rig.fs.failDelete.clear();
    };
  }
  rig.state.Automated = automated;
  rig.controls.breakOnErrors = breakOnErrors;
  rig.window.finishEnabled = true;
  rig.engine.FinishButtonClick();

  QCOMPARE(int(rig.window.messages.size()), boxes);
  // The designed text, then the system's reason for the failure.
  const std::string reason = "\n\nReason: Permission denied";
  // Every box is checked, not just the first, so a retried row has to show the same full text and
  // reason each time.
  for (const std::string& box : rig.window.messages) {
    if (kind == "copy") {
      QCOMPARE(box, "Copying failed!\nSource: " + rig.source + "/" + rel + "\nDestination: " +
                        target + "\n\nIgnore will continue copying the remaining files." + reason);
    } else {
      QCOMPARE(box, "Delete failed!\n" + target +
                        "\nIgnore will continue with the remaining files." + reason);
    }
  }
  QCOMPARE(rig.Log(), log);
  // A row that failed, however it was answered, is counted in the closing totals.
  const bool anyFailed = log.contains("Files failed : 1");
  // Counts rows, not attempts: two retries and an Ignore bring three boxes but one failed row.
  QCOMPARE(rig.engine.RowsFailed(), int64_t{anyFailed ? 1 : 0});
  // After an Abort the memo never reaches its closing totals and still begins with "Files are
  // being copied...", so its last line is compared only for a run that went to the end.
  if (finished)
    QCOMPARE(rig.window.memo1.back() == "Files failed : 1", anyFailed);
  rig.VerifyCopiedFiles();
  rig.VerifyNoTemporaries();
  QCOMPARE(rig.window.finishEnabled, !finished);
  QCOMPARE(rig.window.memo1.front(),
           std::string(finished ? "Operation complete." : "Files are being copied..."));
  QCOMPARE(rig.state.StatusList.size(), rows.size());
  QVERIFY(!rig.state.Busy);
  QVERIFY(!rig.state.TrayAnimating);
  // The steps a window may hold back are over however the copy ended.
  QCOMPARE(rig.window.progressStepsBegun, 2);  // the comparison's, then the copy's
  QVERIFY(!rig.window.inProgressSteps);
}

void TestCopy::unsafeTargets_data() {
  QTest::addColumn<QString>("sourceLayout");
  QTest::addColumn<QString>("inTheWay");  // made after the status run
  QTest::addColumn<QString>("survivor");  // must still be there afterwards
  QTest::newRow("a directory where the file goes") << "a.txt:5"
                                                   << "a.txt/inner:1"
                                                   << "a.txt/inner";
  QTest::newRow("a file where the directory goes") << "e/"
                                                   << "e:1"
                                                   << "e";
  QTest::newRow("the source vanished") << "v:5"
                                       << ""
                                       << "";
}

// Changes the disk between the status run and the copy, so the listed row no longer fits what is
// there. The copy has to report the failure and leave the destination as it found it.
void TestCopy::unsafeTargets() {
  QFETCH(QString, sourceLayout);
  QFETCH(QString, inTheWay);
  QFETCH(QString, survivor);
  CopyRig rig(sourceLayout.toStdString(), "");
  rig.Run(SyncMethodKind::kOneWay);
  // Exactly one row, so both boxes and the failed line below belong to it.
  QCOMPARE(rig.state.StatusList.size(), size_t{1});
  if (inTheWay.isEmpty()) {
    fs::remove(rig.source + "/v");
  } else {
    BuildTree(rig.destination, inTheWay.toStdString());
  }
  const QStringList before = Listing(rig.destination);
  // Nothing mends the cause here, so the retry fails as well and asks again; Ignore then ends it.
  // That makes two boxes for one row.
  rig.window.answers = {BoxAnswer::kRetry, BoxAnswer::kIgnore};
  rig.engine.FinishButtonClick();

  QCOMPARE(int(rig.window.messages.size()), 2);
  QVERIFY(rig.window.messages[0].rfind("Copying failed!\n", 0) == 0);
  QCOMPARE(Listing(rig.destination), before);
  // The thing in the way must be there with its content too: its layout gave it a size of 1, hence
  // the single "x".
  if (!survivor.isEmpty())
    QCOMPARE(ReadAll(rig.destination + "/" + survivor.toStdString()), std::string("x"));
  const QStringList log = rig.Log();
  QCOMPARE(log.size(), 4);
  QVERIFY(log[1].startsWith("Failed copy : SRC/"));
  QCOMPARE(log[3], QString("Files failed : 1"));
  rig.VerifyNoTemporaries();
}

// A process killed while it copies leaves the old target or the complete new one, and no
// file of its own. The kill must land mid-copy (the copy holds a file of the destination
// open and the old target still stands); a copy that ends first is run again.
void TestCopy::killedCopyLeavesTargetWhole() {
  QTemporaryDir dir;
  const std::string source = dir.path().toStdString() + "/src";
  const std::string destination = dir.path().toStdString() + "/dst";
  fs::create_directories(source);
  {
    // The source is 384 chunks of 1 MiB, large enough that the copy is still running when the loop
    // below looks for it. The letters differ from the 'o' of the old target, so the two cannot be
    // mistaken for each other.
    std::string chunk(size_t{1} << 20, '\0');
    for (size_t k = 0; k < chunk.size(); ++k)
      chunk[k] = char('a' + k % 23);
    std::ofstream out(source + "/big", std::ios::binary);
    for (int k = 0; k < 384; ++k)
      out << chunk;
  }
  const std::string old(10, 'o');

  constexpr int kAttempts = 20;
  int attempt = 0;
  bool landed = false;
  for (; attempt < kAttempts && !landed; ++attempt) {
    // Each attempt starts from a fresh destination, because an attempt that ended too early has
    // already replaced the old file.
    fs::remove_all(destination);
    fs::create_directories(destination);
    WriteFile(destination + "/big", 10, kBaseTime, 'o');
    QProcess child;
    child.setProcessEnvironment(WithTrashIn(dir.path()));
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(BQ_COPY_BINARY, {"--log-dir", dir.path(), QString::fromStdString(source),
                                 QString::fromStdString(destination)});
    QVERIFY(child.waitForStarted());
    // Taken while the child cannot have been reaped: a reaped child's id reads 0.
    const pid_t pid = static_cast<pid_t>(child.processId());
    // More than a formality: kill() with an id of 0 would send the signal to the test's own
    // process group.
    QVERIFY(pid > 0);
    // Kill it once it holds a descriptor on a file of the destination: mid-copy.
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    bool seen = false;
    bool ended = false;
    // The zero timeout only polls, so the loop keeps looking until a descriptor is seen or the
    // child has ended. Once seen is true the wait is skipped, and ended keeps the value of the
    // last poll.
    while (!seen && !(ended = child.waitForFinished(0))) {
      std::error_code error;
      for (const auto& fd : fs::directory_iterator(fdDir, error)) {
        const fs::path link = fs::read_symlink(fd.path(), error);
        // The slash after the directory name matters: a descriptor on the destination directory
        // itself does not count, only one on something below it.
        if (!error && link.string().rfind(destination + "/", 0) == 0)
          seen = true;
      }
    }
    if (!ended) {
      kill(pid, SIGKILL);
      child.waitForFinished();
    }

    // These checks hold for every attempt, also for one whose kill came too late: a single file,
    // which is either the old ten bytes or the whole source.
    QCOMPARE(Listing(destination), QStringList{"big"});
    const bool oldStands = ReadAll(destination + "/big") == old;
    QVERIFY(oldStands || ReadAll(destination + "/big") == ReadAll(source + "/big"));
    // All three are needed. A descriptor was seen, the child died from the signal instead of
    // exiting, and the old target was not yet replaced.
    landed = seen && child.exitStatus() == QProcess::CrashExit && oldStands;
  }
  QVERIFY2(landed, qPrintable(QString("no kill landed mid-copy in %1 attempts").arg(attempt)));
}

// The headless copy is unattended by nature: its mirror of an empty source deletes
// nothing, and a pair inside itself is refused before it is scanned.
void TestCopy::headlessRunsThatDeleteNothing_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<QString>("destination");  // below the temporary directory
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("said");  // on standard error, with SRC and DST for the pair
  QTest::newRow("mirror of an empty source")
      << "master"
      << "dst" << 1 << "Status: Nothing deleted, the source directory holds no entry: SRC <=> DST";
  QTest::newRow("one way of an empty source") << "oneway"
                                              << "dst" << 0 << "";
  QTest::newRow("destination inside the source")
      << "master"
      << "src/dst" << 2 << "The selected directories lie inside each other!";
}
void TestCopy::headlessRunsThatDeleteNothing() {
  QFETCH(QString, method);
  QFETCH(QString, destination);
  QFETCH(int, exitCode);
  QFETCH(QString, said);
  QTemporaryDir dir;
  const QString source = dir.filePath("src");
  const QString target = dir.filePath(destination);
  fs::create_directories(source.toStdString());
  // The file a mirror of this source would delete. It has to survive all three rows.
  WriteFile(target.toStdString() + "/keep.txt", 3, kBaseTime);
  QProcess child;
  child.setProcessEnvironment(WithTrashIn(dir.path()));
  child.start(BQ_COPY_BINARY, {"--method", method, "--log-dir", dir.path(), source, target});
  // Waits without a time limit, so the exit code and the output read below are final.
  QVERIFY(child.waitForFinished(-1));
  const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
  QCOMPARE(child.exitCode(), exitCode);
  // QFETCH gives a local copy, so filling in the real paths does not touch the table.
  said.replace("SRC", source).replace("DST", target);
  QVERIFY2(errors.contains(said), qPrintable(errors));
  QVERIFY(fs::exists(target.toStdString() + "/keep.txt"));
  // Only the held-back mirror has its log checked: the message must also be there, followed by the
  // closing line, with CR LF line ends.
  if (exitCode == 1) {
    const std::string log = ReadAll(dir.filePath("log.txt").toStdString());
    QVERIFY2(log.ends_with(said.toStdString() + "\r\nNothing was done.\r\n"), log.c_str());
  }
}

// This main creates no application object. The tests need no event loop, since the child processes
// are followed with blocking waitFor calls. The moc file is included because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestCopy)
#include "test_copy.moc"

#include <QtTest>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "keep/run_keeper.h"
#include "keep/undo.h"
#include "runs/finish_run.h"
#include "support/copy_rig.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

namespace {

// A pair after its status run, with the Finish a front end builds: through a keeper
// whose home trash and journal are the rig's own.
struct FinishRig : CopyRig {
  std::string dataHome = dir.path().toStdString() + "/data";
  RunKeeper keeper{fs, {dataHome, JournalDirOf(home)}};
  FinishRun finish{state, window, controls, controls, planner.Plan(), log, fs, &keeper};

  FinishRig(const std::string& sourceLayout, const std::string& destinationLayout)
      : CopyRig(sourceLayout, destinationLayout) {
    state.KeepInTrash = true;
    Run(SyncMethodKind::kOneWay);
    state.Busy = false;
  }
};

}  // namespace

class TestFinishRun : public QObject {
  Q_OBJECT

 private slots:
  void copiesThroughTheKeeper();
  void heldBackLinesGoFirst_data();
  void heldBackLinesGoFirst();
  void failedRowFailsTheRun();
  void journalThatCannotStartEndsTheRun_data();
  void journalThatCannotStartEndsTheRun();
  void busyRunIsLeftAlone();
};

// The engine's file system is the keeper's: the replaced file is kept and the run is
// journalled, so that it can be undone.
void TestFinishRun::copiesThroughTheKeeper() {
  FinishRig rig("a:3:1;d/b:2:1", "a:1:0");
  const FinishOutcome outcome = rig.finish.Finish({});
  QCOMPARE(outcome.filesCopied, int64_t{2});
  QCOMPARE(outcome.directoriesCreated, int64_t{1});
  QCOMPARE(outcome.rowsFailed, int64_t{0});
  QVERIFY(!outcome.failed);
  QCOMPARE(outcome.exitCode, kExitDone);
  QCOMPARE(fs::file_size(rig.destination + "/a"), uintmax_t{3});
  QCOMPARE(rig.finish.RowsDone(), (std::vector<bool>{true, true}));
  JournalRun run;
  QVERIFY(FindRunToUndo(rig.posix, JournalDirOf(rig.home), &run));
  const UndoReport undo = UndoRun(rig.posix, rig.keeper.TrashOf(), run, false, {}, 0);
  QVERIFY(undo.lines.size() > 0);
  QCOMPARE(fs::file_size(rig.destination + "/a"), uintmax_t{1});
  QVERIFY(!fs::exists(rig.destination + "/d"));
}

void TestFinishRun::heldBackLinesGoFirst_data() {
  QTest::addColumn<bool>("automated");
  QTest::addColumn<QStringList>("logStart");
  QTest::newRow("attended: a session header of their own")
      << false << QStringList{"Session date", "Status: held back", "Session date"};
  QTest::newRow("unattended: a record of the item")
      << true
      << QStringList{"Automated session date", "Session name to synchronize : Item 3",
                     "Status: held back", "Automated session date", "Item to synchronize : Item 3"};
}

// What the run held back is logged before the copy's record, and fails the run though
// every row was copied.
void TestFinishRun::heldBackLinesGoFirst() {
  QFETCH(bool, automated);
  QFETCH(QStringList, logStart);
  FinishRig rig("a", "");
  rig.state.Automated = automated;
  const std::vector<std::string> heldBack = rig.finish.HeldBackLines({"Status: held back"});
  QCOMPARE(heldBack, (std::vector<std::string>{"Status: held back"}));
  const FinishOutcome outcome = rig.finish.Finish({heldBack, "Item 3", nullptr});
  QCOMPARE(outcome.filesCopied, int64_t{1});
  QVERIFY(outcome.failed);
  QCOMPARE(outcome.exitCode, kExitFatal);
  QCOMPARE(rig.Log().mid(0, logStart.size()), logStart);
  QVERIFY(rig.Log().contains("Copied : SRC/a => DST/a"));
}

// A row passed over is counted, and the run is a failure.
void TestFinishRun::failedRowFailsTheRun() {
  FinishRig rig("a;b", "");
  rig.fs.failCopy = {rig.destination + "/a"};
  rig.window.answers = {BoxAnswer::kIgnore};
  const FinishOutcome outcome = rig.finish.Finish({});
  QCOMPARE(outcome.filesCopied, int64_t{1});
  QCOMPARE(outcome.rowsFailed, int64_t{1});
  QVERIFY(outcome.failed);
  QCOMPARE(outcome.exitCode, kExitFatal);
  QCOMPARE(rig.finish.RowsFailed(), int64_t{1});
}

void TestFinishRun::journalThatCannotStartEndsTheRun_data() {
  QTest::addColumn<bool>("automated");
  QTest::addColumn<int>("boxes");
  QTest::newRow("attended: one box that ends the copy") << false << 1;
  QTest::newRow("unattended: the log line alone") << true << 0;
}

// Keeping, a journal that cannot be made fails the run's first change and ends the copy
// with nothing done: exit 1, the journal and the system's reason in the box and the log.
void TestFinishRun::journalThatCannotStartEndsTheRun() {
  QFETCH(bool, automated);
  QFETCH(int, boxes);
  FinishRig rig("a:3:5;b:2:5;new:1", "a:1:1;b:1:1");
  const std::string journals = JournalDirOf(rig.home);
  rig.fs.failKeepBelow = {journals};
  rig.state.Automated = automated;
  const FinishOutcome outcome = rig.finish.Finish({});
  QCOMPARE(outcome.exitCode, kExitFatal);
  QCOMPARE(outcome.filesCopied, int64_t{0});
  QCOMPARE(outcome.rowsFailed, int64_t{1});
  QCOMPARE(rig.finish.RowsDone(), std::vector<bool>(rig.state.StatusList.size(), false));
  QCOMPARE(fs::file_size(rig.destination + "/a"), uintmax_t{1});
  QVERIFY(!fs::exists(rig.destination + "/new"));
  // The journal's own name, which the run's start gives it, then the system's reason.
  const QString reason =
      QRegularExpression::escape(
          QString::fromStdString("The run's journal cannot be written (" + journals + "/run-")) +
      "[0-9]+\\.journal: " + QRegularExpression::escape(strerror(rig.fs.error)) + "\\)";
  QCOMPARE(rig.window.messages.size(), size_t(boxes));
  if (boxes > 0) {
    const QString box = QString::fromStdString(rig.window.messages[0]);
    QVERIFY2(box.contains(QRegularExpression("\\n\\nReason: " + reason + "$")), qPrintable(box));
  }
  const QStringList failed = rig.Log().filter("Failed ");
  QCOMPARE(failed.size(), 1);
  QVERIFY2(failed[0].contains(QRegularExpression(" \\(" + reason + "\\)$")), qPrintable(failed[0]));
}

// While another run holds Busy, a Finish copies, logs and stores nothing.
void TestFinishRun::busyRunIsLeftAlone() {
  FinishRig rig("a", "");
  rig.state.Busy = true;
  const FinishOutcome outcome = rig.finish.Finish({{"Status: held back"}, "Item 3", nullptr});
  QCOMPARE(outcome.filesCopied, int64_t{0});
  QVERIFY(!outcome.failed);
  QVERIFY(rig.LogText().empty());
  QVERIFY(!fs::exists(rig.destination + "/a"));
}

QTEST_GUILESS_MAIN(TestFinishRun)
#include "test_finish_run.moc"

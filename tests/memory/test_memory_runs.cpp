// Runs of one pair that must not overlap, on real trees and with the real tools: while a
// remembered run of a pair holds it (listed, not yet finished), a second run of the same
// pair, in this process or another, says so and does nothing; once the first has stored
// its memory the next one runs. And the undo of a remembered run, after which the next
// run does not take what the undo put back for changes.

#include <QtTest>

#include "memory_rig.h"

using bq::testing::Edit;
using bq::testing::MemoryRig;
using bq::testing::RememberedCopy;
using bq::testing::RunTool;
using bq::testing::Tree;

namespace {

const QString kBusy = "Another run of this pair is going on: SRC <=> DST";

QString Shown(const MemoryRig& rig, std::string text) {
  return QString::fromStdString(text)
      .replace(QString::fromStdString(rig.source), "SRC")
      .replace(QString::fromStdString(rig.destination), "DST");
}

// What a real tool run with --remember-last-run on the rig's pair said, roots as SRC and
// DST.
struct Ran {
  int exitCode = -1;
  QString output;
  QString errors;
};

Ran Remembered(const MemoryRig& rig, const char* tool) {
  QProcess process;
  process.setProcessEnvironment(bq::testing::WithTrashIn(rig.dir.path()));
  process.start(tool, {"--method", "full", "--remember-last-run",
                       QString::fromStdString(rig.source), QString::fromStdString(rig.destination),
                       "--log-dir", QString::fromStdString(rig.home)});
  Ran ran;
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
    return ran;
  ran.exitCode = process.exitCode();
  ran.output = Shown(rig, process.readAllStandardOutput().toStdString());
  ran.errors = Shown(rig, process.readAllStandardError().toStdString());
  return ran;
}

}  // namespace

class TestMemoryRuns : public QObject {
  Q_OBJECT

 private slots:
  void SecondRunOfAPairDoesNothing_data();
  void SecondRunOfAPairDoesNothing();
  // The real tools last: under ThreadSanitizer no thread may start after a fork.
  void SecondProcessDoesNothing();
  void UndoneRunIsNotUndoneByTheNext();
};

void TestMemoryRuns::SecondRunOfAPairDoesNothing_data() {
  QTest::addColumn<bool>("otherRemembers");
  QTest::addColumn<bool>("otherPair");
  QTest::newRow("the same pair, remembered") << true << false;
  // Only a run that uses the memory takes the lock, and only of its own pair.
  QTest::newRow("the same pair, without the memory") << false << false;
  QTest::newRow("another pair") << true << true;
}

// Two windows of one data directory: each its own memories, as two processes have.
void TestMemoryRuns::SecondRunOfAPairDoesNothing() {
  QFETCH(bool, otherRemembers);
  QFETCH(bool, otherPair);
  MemoryRig first("a;b", "");
  first.StatusAndFinish();
  Edit(first.source, "-a;+c");
  first.Status();

  MemoryRig second("x", "");
  if (!otherPair) {
    second.source = first.source;
    second.destination = first.destination;
  }
  bq::PairMemories otherWindow(second.fs, first.home);
  second.use = &otherWindow;
  second.Status(otherRemembers);
  const bool refused = otherRemembers && !otherPair;
  if (!refused) {
    QVERIFY(second.window.messages.empty());
    QVERIFY(!second.RowList().isEmpty());
    return;
  }
  QCOMPARE(second.window.messages.size(), size_t{1});
  QCOMPARE(Shown(second, second.window.messages[0]), kBusy);
  QCOMPARE(second.state.MemoryNotes.size(), size_t{1});
  QCOMPARE(Shown(second, second.state.MemoryNotes[0]), kBusy);
  bool shown = false;
  for (const std::string& line : second.window.memo1)
    shown = shown || Shown(second, line) == kBusy;
  QVERIFY(shown);
  QVERIFY(second.RowList().isEmpty());
  QVERIFY(second.state.PairsList.empty());
  QVERIFY(!second.state.Busy);

  // The first run's list is still its own to finish; then the pair is free again.
  first.Finish();
  QCOMPARE(Tree(first.destination), QString("b:1;c:1"));
  second.window.messages.clear();
  second.Status();
  QVERIFY(second.window.messages.empty());
  QVERIFY(second.state.MemoryNotes.empty());
  QCOMPARE(second.RowList(), QStringList{"<< Directory: SRC"});
}

// A scheduled run of each tool while the window's run of the pair waits for its Finish.
void TestMemoryRuns::SecondProcessDoesNothing() {
  MemoryRig rig("a;b", "");
  rig.StatusAndFinish();
  Edit(rig.source, "-a;+c");
  rig.Status();
  for (const char* tool : {BQ_COPY_BINARY, BQ_STATUS_BINARY}) {
    const Ran ran = Remembered(rig, tool);
    QCOMPARE(ran.exitCode, 1);
    QVERIFY2(ran.errors.contains(kBusy), qPrintable(ran.errors));
    QCOMPARE(Tree(rig.destination), QString("a:1;b:1"));
    QCOMPARE(Tree(rig.source), QString("b:1;c:1"));
  }
  QVERIFY2(rig.Log().contains("Status: " + kBusy), qPrintable(rig.Log().join("\n")));
  QVERIFY(rig.Log().contains("Nothing was done."));

  // Once the window lets the pair go (its next run, or a Finish), the tool's run is next.
  rig.use->Forget();
  QCOMPARE(Remembered(rig, BQ_COPY_BINARY).exitCode, 0);
  QCOMPARE(Tree(rig.destination), QString("b:1;c:1"));
}

// The undo of a remembered run, then the next remembered run: what the undo put back is
// taken for no change since, so the next run follows the rules without a memory (nothing
// deleted, no older version over the user's own edit) and stores a new memory, which the
// run after it trusts again.
void TestMemoryRuns::UndoneRunIsNotUndoneByTheNext() {
  MemoryRig rig("a;b;c", "");
  QCOMPARE(RememberedCopy(rig), 0);
  Edit(rig.source, "-a;+n");
  Edit(rig.destination, "+b:4:3");
  QCOMPARE(RememberedCopy(rig), 0);
  QCOMPARE(Tree(rig.destination), QString("b:4;c:1;n:1"));
  QCOMPARE(RunTool(rig, BQ_UNDO_BINARY, {}), 0);
  QCOMPARE(Tree(rig.source), QString("b:1;c:1;n:1"));
  QCOMPARE(Tree(rig.destination), QString("a:1;b:4;c:1"));
  Edit(rig.source, "+c:3:5");

  Ran ran = Remembered(rig, BQ_STATUS_BINARY);
  QCOMPARE(ran.exitCode, 0);
  QVERIFY2(ran.errors.contains("Nothing deleted, the last run was undone: SRC <=> DST"),
           qPrintable(ran.errors));
  QVERIFY2(!ran.output.contains("To delete"), qPrintable(ran.output));
  QCOMPARE(Remembered(rig, BQ_COPY_BINARY).exitCode, 0);
  QCOMPARE(Tree(rig.source), QString("a:1;b:4;c:3;n:1"));
  QCOMPARE(Tree(rig.destination), Tree(rig.source));

  ran = Remembered(rig, BQ_STATUS_BINARY);
  QCOMPARE(ran.exitCode, 0);
  QVERIFY2(ran.errors.isEmpty(), qPrintable(ran.errors));
  Edit(rig.source, "-n");
  QCOMPARE(Remembered(rig, BQ_COPY_BINARY).exitCode, 0);
  QCOMPARE(Tree(rig.destination), QString("a:1;b:4;c:3"));
}

QTEST_APPLESS_MAIN(TestMemoryRuns)
#include "test_memory_runs.moc"

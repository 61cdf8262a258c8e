// Runs of one pair that must not overlap, on real trees and with the real tools: while a
// remembered run of a pair holds it (listed, not yet finished), a second run of the same
// pair, in this process or another, says so and does nothing; once the first has stored
// its memory the next one runs.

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

}  // namespace

class TestMemoryRuns : public QObject {
  Q_OBJECT

 private slots:
  void SecondRunOfAPairDoesNothing_data();
  void SecondRunOfAPairDoesNothing();
  // The real tools last: under ThreadSanitizer no thread may start after a fork.
  void SecondProcessDoesNothing_data();
  void SecondProcessDoesNothing();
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

void TestMemoryRuns::SecondProcessDoesNothing_data() {
  QTest::addColumn<QString>("tool");
  QTest::newRow("bramblequist-copy") << BQ_COPY_BINARY;
  QTest::newRow("bramblequist-status") << BQ_STATUS_BINARY;
}

// A scheduled run of the tools while the window's run of the pair waits for its Finish.
void TestMemoryRuns::SecondProcessDoesNothing() {
  QFETCH(QString, tool);
  MemoryRig rig("a;b", "");
  rig.StatusAndFinish();
  Edit(rig.source, "-a;+c");
  rig.Status();
  const QString source = QString::fromStdString(rig.source);
  const QString destination = QString::fromStdString(rig.destination);
  const QStringList arguments{"--method", "full", "--remember-last-run", source, destination};
  QProcess process;
  process.setProcessEnvironment(bq::testing::WithTrashIn(rig.dir.path()));
  process.start(tool, QStringList(arguments) << "--log-dir" << QString::fromStdString(rig.home));
  QVERIFY(process.waitForFinished(-1));
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 1);
  QVERIFY2(Shown(rig, process.readAllStandardError().toStdString()).contains(kBusy),
           qPrintable(process.readAllStandardError()));
  QCOMPARE(Tree(rig.destination), QString("a:1;b:1"));
  QCOMPARE(Tree(rig.source), QString("b:1;c:1"));
  if (tool == BQ_COPY_BINARY) {
    QVERIFY2(rig.Log().contains("Status: " + kBusy), qPrintable(rig.Log().join("\n")));
    QVERIFY(rig.Log().contains("Nothing was done."));
  }

  // Once the window's run has stored its memory, the tool's is the next run of the pair.
  rig.Finish();
  Edit(rig.source, "-b");
  QCOMPARE(RunTool(rig, qPrintable(tool), arguments), 0);
  if (tool == BQ_COPY_BINARY)
    QCOMPARE(Tree(rig.destination), QString("c:1"));
}

QTEST_APPLESS_MAIN(TestMemoryRuns)
#include "test_memory_runs.moc"

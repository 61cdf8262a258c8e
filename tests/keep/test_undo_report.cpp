// What the undo says it could not do, and which run it takes: actions it cannot tell
// the run made are named, a passing failure leaves the run to be undone again, damage
// in a journal is named and stops the undo there, and runs follow their numbers.

#include <QProcess>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "keep/keep_rig.h"
#include "keep/undo.h"
#include "support/private_trash.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

class TestUndoReport : public QObject {
  Q_OBJECT

 private slots:
  void unconfirmedActionNamed();
  void passingFailureTriedAgain();
  void damagedJournalStopsTheUndo_data();
  void damagedJournalStopsTheUndo();
  void runsFollowTheirNumbers();
  void undoInAnotherTimeZone();
};

namespace {

struct ToolRun {
  int exitCode = -1;
  QString output;  // standard output and error, the pair's directories as DST and HOME
};

ToolRun Undo(const KeepRig& rig, const QString& timeZone = {}) {
  QProcess undo;
  QProcessEnvironment environment = WithTrashIn(rig.dir.path());
  if (!timeZone.isEmpty())
    environment.insert("TZ", timeZone);
  undo.setProcessEnvironment(environment);
  undo.setProcessChannelMode(QProcess::MergedChannels);
  undo.start(BQ_UNDO_BINARY, {"--log-dir", QString::fromStdString(rig.home)});
  undo.waitForFinished(-1);
  ToolRun run{undo.exitCode(), QString::fromLocal8Bit(undo.readAll())};
  run.output.replace(QString::fromStdString(rig.destination), "DST");
  run.output.replace(QString::fromStdString(rig.home), "HOME");
  return run;
}

UndoReport UndoLast(KeepRig& rig) {
  JournalRun run;
  if (!FindRunToUndo(rig.posix, JournalDirOf(rig.home), &run))
    return {};
  return UndoRun(rig.posix, rig.keeper.TrashOf(), run, false, {}, std::time(nullptr));
}

// A journal as the program wrote them before records carried checksums: `name` in the
// journal directory, begun now (so that no expiry takes it), telling that the run made
// `made`, confirmed.
void WriteJournalOfOld(const std::string& journalDir, const std::string& name,
                       const std::string& made) {
  struct stat st {};
  QVERIFY(lstat(made.c_str(), &st) == 0);
  const std::string facts =
      "0\t" + std::to_string(st.st_size) + "\t" + std::to_string(st.st_mtim.tv_sec) + "\t" +
      std::to_string(st.st_mtim.tv_nsec) + "\t" + std::to_string(st.st_mode & 07777) + "\t" +
      std::to_string(st.st_ino) + "\t" + std::to_string(st.st_dev);
  fs::create_directories(journalDir);
  std::ofstream(journalDir + "/" + name, std::ios::binary)
      << "bramblequist-journal 1\t" << std::time(nullptr) << "\tof%20old\n"
      << "I\t1\tc\t" << made << "\t/elsewhere\t\t\t0\t0\t0\t0\t0\t0\t0\n"
      << "D\t1\t" << facts << "\nE\n";
}

}  // namespace

// A file the run recorded making, never confirmed, that is not what the run would have
// made: named, left as it is, and exit 1.
void TestUndoReport::unconfirmedActionNamed() {
  KeepRig rig("made:3:5", "made:1:1");
  std::unique_ptr<JournalWriter> writer;
  QVERIFY(
      JournalWriter::Start(rig.posix, JournalDirOf(rig.home), kBaseTime, "killed", &writer).ok());
  writer->Intend(JournalAction::kCreate, rig.destination + "/made", rig.source + "/made", {}, {});
  writer->Intend(JournalAction::kCreate, rig.destination + "/never", rig.source + "/made", {}, {});
  writer.reset();
  const QStringList before = Snapshot(rig.destination);

  const ToolRun undo = Undo(rig);
  QCOMPARE(undo.exitCode, 1);
  QVERIFY2(undo.output.contains("DST/made: not known whether the run made it; left as it is\n"),
           qPrintable(undo.output));
  QVERIFY2(undo.output.contains("Not known whether the run made them : 1\n"),
           qPrintable(undo.output));
  QCOMPARE(Snapshot(rig.destination), before);
}

// A trash that cannot be used for a while fails what needs it; the run stays to be
// undone and the next undo, with the trash back, puts the rest back and ends it.
void TestUndoReport::passingFailureTriedAgain() {
  KeepRig rig("n1:3:5;n2:2:5", "old:1:1");
  const QStringList before = Snapshot(rig.destination);
  rig.Run(SyncMethodKind::kOneWay);
  rig.Finish();
  fs::create_directories(rig.homeTrash);
  fs::rename(rig.homeTrash, rig.homeTrash + ".away");
  WriteFile(rig.homeTrash, 1, kBaseTime);

  const UndoReport failed = UndoLast(rig);
  QCOMPARE(failed.failed, int64_t{2});
  QCOMPARE(failed.left, int64_t{0});
  const std::vector<std::string> summary = UndoSummary(failed);
  QVERIFY(std::count(summary.begin(), summary.end(), "Not undone : 2"));
  QVERIFY(summary.back().starts_with("The run is not undone yet"));
  QVERIFY(std::any_of(summary.begin(), summary.end(), [&](const std::string& line) {
    return line.starts_with("Not undone: " + rig.destination + "/n1 (");
  }));
  JournalRun run;
  QVERIFY(FindRunToUndo(rig.posix, JournalDirOf(rig.home), &run));

  fs::remove(rig.homeTrash);
  fs::rename(rig.homeTrash + ".away", rig.homeTrash);
  const UndoReport rest = UndoLast(rig);
  QCOMPARE(rest.failed, int64_t{0});
  QCOMPARE(rest.left, int64_t{0});
  QCOMPARE(rest.trashed, int64_t{2});
  QCOMPARE(UndoCounts(rest).back(), std::string("Copies moved to the trash : 2"));
  QCOMPARE(Snapshot(rig.destination), before);
  QVERIFY(!FindRunToUndo(rig.posix, JournalDirOf(rig.home), &run));
}

void TestUndoReport::damagedJournalStopsTheUndo_data() {
  QTest::addColumn<bool>("damage");
  QTest::newRow("a record damaged") << true;
  QTest::newRow("undamaged") << false;
}

// One byte changed in the latest journal is known as damage: the undo names the journal
// and undoes nothing, the run before it included.
void TestUndoReport::damagedJournalStopsTheUndo() {
  QFETCH(bool, damage);
  KeepRig rig("a:3:5", "");
  rig.Run(SyncMethodKind::kOneWay);
  rig.Finish();
  WriteFile(rig.source + "/b", 2, kBaseTime + 10);
  rig.window.activePage = Page::kDirectories;
  rig.Run(SyncMethodKind::kOneWay);
  rig.Finish();
  const std::vector<std::string> journals = rig.Journals();
  QCOMPARE(journals.size(), size_t{2});
  if (damage) {
    std::string text = ReadAll(journals[1]);
    const size_t at = text.rfind(rig.destination + "/b\t");
    QVERIFY(at != std::string::npos);
    text[at + rig.destination.size() + 1] = 'c';
    std::ofstream(journals[1], std::ios::binary | std::ios::trunc) << text;
  }
  const QStringList before = Snapshot(rig.destination);

  const ToolRun undo = Undo(rig);
  if (damage) {
    QCOMPARE(undo.exitCode, 1);
    QCOMPARE(undo.output, "The journal HOME/journal/" +
                              QString::fromStdString(fs::path(journals[1]).filename().string()) +
                              " is damaged: nothing was undone. Move it out of its directory "
                              "to undo the runs before it.\n");
    QCOMPARE(Snapshot(rig.destination), before);
  } else {
    QCOMPARE(undo.exitCode, 0);
    QVERIFY2(undo.output.contains("Moved to the trash: DST/b\n"), qPrintable(undo.output));
  }
}

// A run whose journal is named by the clock of old, a year ahead, is older than the run
// after it all the same: the undo takes the later run first, then that one, which reads
// as its program wrote it.
void TestUndoReport::runsFollowTheirNumbers() {
  KeepRig rig("a:3:5", "ahead:2:1");
  const std::string journalDir = JournalDirOf(rig.home);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long yearAhead =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now + std::chrono::days(365)).count();
  char name[64];
  std::snprintf(name, sizeof name, "run-%020lld.journal", yearAhead);
  WriteJournalOfOld(journalDir, name, rig.destination + "/ahead");
  rig.Run(SyncMethodKind::kOneWay);
  rig.Finish();
  QCOMPARE(rig.Journals().size(), size_t{2});

  UndoReport report = UndoLast(rig);
  QCOMPARE(report.lines, std::vector<std::string>{"Moved to the trash: " + rig.destination + "/a"});
  report = UndoLast(rig);
  QCOMPARE(report.lines,
           std::vector<std::string>{"Moved to the trash: " + rig.destination + "/ahead"});
  QCOMPARE(Listing(rig.destination), QStringList{});
}

// The trash info's date is local time; an undo in another zone than its run's still
// knows the entries as the run's.
void TestUndoReport::undoInAnotherTimeZone() {
  KeepRig rig("a:3:5", "a:2:1;gone:4");
  const QStringList before = Snapshot(rig.destination);
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  const ToolRun undo = Undo(rig, "XYZ-14");
  QVERIFY2(undo.exitCode == 0, qPrintable(undo.output));
  QCOMPARE(Snapshot(rig.destination), before);
}

QTEST_APPLESS_MAIN(TestUndoReport)
#include "test_undo_report.moc"

// No change without its record: with keeping on, a journal that cannot be started or
// written stops the run before its next change, on one thread or several, and whatever
// the run did before can be undone. The real tools on real mounts.

#include <QProcess>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "keep/keep_rig.h"
#include "support/mount_guard.h"
#include "support/private_trash.h"
#include "support/scratch_volume.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

class TestNoRecord : public QObject {
  Q_OBJECT

 private slots:
  void journalCannotStart_data();
  void journalCannotStart();
  void journalFillsMidRun_data();
  void journalFillsMidRun();
  void everyChangeRefused_data();
  void everyChangeRefused();
  void logDirMade_data();
  void logDirMade();
};

namespace {

constexpr char kCannotWrite[] = "The run's journal cannot be written (";

// A tmpfs mounted at `at` and then made read-only, as a journal directory no process may
// write, root included; unmounted when it goes, whatever became of the test.
struct ReadOnlyMount {
  explicit ReadOnlyMount(const std::string& at)
      : guard(MountGuard::Tmpfs(at, "64k")), path(at), mounted(guard.mounted) {
    readOnly =
        mounted && mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  MountGuard guard;
  std::string path;
  bool mounted = false;
  bool readOnly = false;
};

struct ToolRun {
  int exitCode = -1;
  QString said;  // standard error, where the boxes go
};

// One of the real tools, with the trash below `dir` and, where given, that many copy
// threads: both in the child's environment only.
ToolRun RunTool(const char* binary, const QStringList& arguments, const QString& dir,
                int threads = 0) {
  QProcessEnvironment environment = WithTrashIn(dir);
  if (threads > 0)
    environment.insert("BRAMBLEQUIST_THREADS", QString::number(threads));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setStandardOutputFile(QProcess::nullDevice());
  child.start(binary, arguments);
  ToolRun run;
  if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
    return run;
  run.exitCode = child.exitCode();
  run.said = QString::fromLocal8Bit(child.readAllStandardError());
  return run;
}

QStringList Trees(const std::string& source, const std::string& destination) {
  return Snapshot(source) + QStringList{"--"} + Snapshot(destination);
}

// The log's lines without the date and the journal's own name, which differ from run to
// run, with the roots and the log directory as SRC, DST and HOME.
QStringList LogLines(const std::string& logFile, const std::string& source,
                     const std::string& destination, const std::string& home) {
  QString text = QString::fromStdString(ReadAll(logFile));
  text.replace(QString::fromStdString(source), "SRC");
  text.replace(QString::fromStdString(destination), "DST");
  text.replace(QString::fromStdString(home), "HOME");
  text.replace(QRegularExpression("run-[0-9]+\\.journal"), "run-N.journal");
  QStringList lines;
  for (const QString& line : text.split("\r\n")) {
    if (!line.isEmpty() && !line.startsWith("---") && !line.contains("ession date"))
      lines << line;
  }
  return lines;
}

}  // namespace

void TestNoRecord::journalCannotStart_data() {
  QTest::addColumn<bool>("keep");
  QTest::newRow("keeping") << true;
  QTest::newRow("keeping off") << false;
}

// A journal directory that cannot be written fails the run's first change, and nothing
// is done; on four threads the same rows, trees and log. With keeping off the run goes
// on as it always did, unjournalled.
void TestNoRecord::journalCannotStart() {
  QFETCH(bool, keep);
  if (geteuid() != 0)
    QSKIP("mounting a read-only journal directory needs root");
  QStringList logs[2];
  for (const int threads : {1, 4}) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string source = root + "/src", destination = root + "/dst";
    const std::string home = root + "/home";
    BuildTree(source, "a:3:5;b:2:5;c:4:5;new:1;sub/n:2;sub/m:3");
    BuildTree(destination, "a:1:1;b:1:1;c:1:1;gone:1;old/x:1");
    const ReadOnlyMount journals(home + "/journal");
    QVERIFY(journals.readOnly);
    const QStringList before = Trees(source, destination);

    QStringList arguments{"--method", "master", "--log-dir", QString::fromStdString(home)};
    if (!keep)
      arguments << "--no-trash";
    const ToolRun run =
        RunTool(BQ_COPY_BINARY,
                arguments << QString::fromStdString(source) << QString::fromStdString(destination),
                dir.path(), threads);
    const QStringList log = LogLines(home + "/log.txt", source, destination, home);
    logs[threads == 1 ? 0 : 1] = log;
    if (!keep) {
      QCOMPARE(run.exitCode, 0);
      QVERIFY2(!run.said.contains(kCannotWrite), qPrintable(run.said));
      QCOMPARE(Snapshot(destination).size(), Snapshot(source).size());
      continue;
    }
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(Trees(source, destination), before);
    // The box, on standard error here, and the log line name the journal and the reason.
    const QString reason = QString(kCannotWrite) + "HOME/journal/run-N.journal: " +
                           QString::fromLocal8Bit(strerror(EROFS)) + ")";
    QString said = run.said;
    said.replace(QString::fromStdString(home), "HOME");
    said.replace(QRegularExpression("run-[0-9]+\\.journal"), "run-N.journal");
    QVERIFY2(said.contains("The copy stops here: nothing is done without its record."),
             qPrintable(said));
    QVERIFY2(said.contains("Reason: " + reason), qPrintable(said));
    QCOMPARE(log.filter("Failed ").size(), 1);
    QVERIFY2(log.filter("Failed ").first().endsWith("(" + reason + ")"),
             qPrintable(log.join('\n')));
    QVERIFY(log.filter("Copied : ").isEmpty());
    QVERIFY(log.filter("Deleted : ").isEmpty());
    QVERIFY2(log.contains("Files failed : 1"), qPrintable(log.join('\n')));
  }
  QCOMPARE(logs[1], logs[0]);
}

void TestNoRecord::journalFillsMidRun_data() {
  QTest::addColumn<int>("threads");
  QTest::newRow("one thread") << 1;
  QTest::newRow("four threads") << 4;
}

// The log directory on a small tmpfs that fills while the run journals: the run stops
// with exit 1 at the change whose record did not fit, and once there is room again the
// undo puts back every file the run replaced or deleted.
void TestNoRecord::journalFillsMidRun() {
  QFETCH(int, threads);
  ScratchVolume volume("1m");
  if (!volume.mounted)
    QSKIP("no tmpfs can be mounted here");
  const std::string root = volume.dir.path().toStdString();
  QTemporaryDir trees;
  const std::string source = trees.path().toStdString() + "/src";
  const std::string destination = trees.path().toStdString() + "/dst";
  std::string layout, old;
  for (int k = 0; k < 300; ++k) {
    const std::string name = "d" + std::to_string(k / 60) + "/file-" + std::to_string(k);
    layout += name + ":" + std::to_string(k % 5 + 2) + ":5;";
    old += name + ":1:1;gone-" + std::to_string(k) + ":1;";
  }
  BuildTree(source, layout);
  BuildTree(destination, old);
  const QStringList before = Trees(source, destination);
  // Room for the journal's first records, and for far fewer than the run's 600 changes.
  volume.LeaveFree(64 * 1024);

  const ToolRun run = RunTool(BQ_COPY_BINARY,
                              {"--method", "master", "--log-dir", QString::fromStdString(root),
                               QString::fromStdString(source), QString::fromStdString(destination)},
                              trees.path(), threads);
  QCOMPARE(run.exitCode, 1);
  QVERIFY2(run.said.contains(QString(kCannotWrite) + QString::fromStdString(root) + "/journal/"),
           qPrintable(run.said.right(2000)));
  QVERIFY2(run.said.contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(run.said));
  const QStringList stopped = Trees(source, destination);
  QVERIFY(stopped != before);
  QVERIFY(Snapshot(destination) != Snapshot(source));

  // The user makes room; the run is undone whole.
  fs::remove(volume.path + "/filler");
  const ToolRun undo =
      RunTool(BQ_UNDO_BINARY, {"--log-dir", QString::fromStdString(root)}, trees.path());
  QVERIFY2(undo.exitCode == 0, qPrintable(undo.said));
  QCOMPARE(Trees(source, destination), before);
}

void TestNoRecord::everyChangeRefused_data() {
  QTest::addColumn<QString>("call");
  QTest::addColumn<bool>("fills");
  for (const char* call :
       {"copy", "copy telling", "delete", "make directory", "remove directory"}) {
    QTest::newRow(qPrintable(QString(call) + ", journal not started")) << call << false;
    QTest::newRow(qPrintable(QString(call) + ", journal full")) << call << true;
  }
}

// Keeping, once the journal could not be started, or once a record did not fit (the
// change it was for not made), each call that changes a name fails with that same
// failure and changes nothing; with keeping off a journal that was not started stops
// nothing.
void TestNoRecord::everyChangeRefused() {
  QFETCH(QString, call);
  QFETCH(bool, fills);
  for (const bool keep : {true, false}) {
    if (fills && !keep)
      continue;
    KeepRig rig("a:3:5", "a:1:1;gone:1;empty/");
    ScratchVolume volume("64k");
    if (fills && !volume.mounted)
      QSKIP("no tmpfs can be mounted here");
    const std::string journals = fills ? volume.path + "/journal" : JournalDirOf(rig.home);
    rig.fs.failKeepBelow = {JournalDirOf(rig.home)};
    RunKeeper keeper(rig.fs, {rig.dataHome, journals});
    FileSystem& disk = keeper.Disk();
    const std::string& dst = rig.destination;
    FsStatus failure = keeper.BeginRun(keep, 0, "test");
    if (fills) {
      QVERIFY(failure.ok());
      volume.Fill();
      for (int k = 0; k < 1000 && failure.ok(); ++k) {
        const std::string dir = dst + "/made-" + std::to_string(k);
        failure = disk.CreateDir(dir, rig.source);
        QCOMPARE(fs::exists(dir), failure.ok());
      }
    }
    QCOMPARE(failure.error(), FsStatus::kNoJournal);
    QCOMPARE(keeper.JournalFailure().error(), keep ? FsStatus::kNoJournal : 0);
    const QStringList before = Trees(rig.source, rig.destination);
    FileFacts made;
    FsStatus status;
    if (call == "copy")
      status = disk.CopyFile(rig.source + "/a", dst + "/a", SeenFile());
    else if (call == "copy telling")
      status = disk.CopyFileTelling(rig.source + "/a", dst + "/new", SeenFile::Absent(), &made);
    else if (call == "delete")
      status = disk.DeleteFile(dst + "/gone", SeenFile());
    else if (call == "make directory")
      status = disk.CreateDir(dst + "/made", rig.source);
    else
      status = disk.RemoveDir(dst + "/empty");
    keeper.EndRun();
    if (keep) {
      QCOMPARE(status.error(), FsStatus::kNoJournal);
      QCOMPARE(status.Reason(), failure.Reason());
      QCOMPARE(Trees(rig.source, rig.destination), before);
    } else {
      QVERIFY2(status.ok(), qPrintable(QString::fromStdString(status.ToString())));
      QVERIFY(Trees(rig.source, rig.destination) != before);
    }
  }
}

void TestNoRecord::logDirMade_data() {
  QTest::addColumn<QString>("given");
  QTest::addColumn<QStringList>("madePrivate");
  QTest::addColumn<QString>("journalled");
  QTest::newRow("missing, with its parent")
      << "new/logs" << QStringList{"new", "new/logs"} << "new/logs";
  QTest::newRow("missing, below a link") << "link/logs" << QStringList{"real/logs"} << "real/logs";
}

// A --log-dir that is not there is made, private, and the run journals there as in any
// other, also where the way to it goes through a link.
void TestNoRecord::logDirMade() {
  QFETCH(QString, given);
  QFETCH(QStringList, madePrivate);
  QFETCH(QString, journalled);
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  BuildTree(root + "/src", "a:3:5");
  BuildTree(root + "/dst", "a:1:1");
  fs::create_directories(root + "/real");
  fs::create_directory_symlink(root + "/real", root + "/link");
  const ToolRun run =
      RunTool(BQ_COPY_BINARY,
              {"--log-dir", dir.path() + "/" + given, dir.path() + "/src", dir.path() + "/dst"},
              dir.path());
  QVERIFY2(run.exitCode == 0, qPrintable(run.said));
  for (const QString& made : madePrivate) {
    struct stat st {};
    QCOMPARE(stat((root + "/" + made.toStdString()).c_str(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t{0700});
  }
  const std::string logDir = root + "/" + journalled.toStdString();
  QVERIFY(fs::exists(logDir + "/log.txt"));
  PosixFileSystem disk;
  QCOMPARE(ListJournals(disk, logDir + "/journal").size(), size_t{1});
}

QTEST_APPLESS_MAIN(TestNoRecord)
#include "test_no_record.moc"

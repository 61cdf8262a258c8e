// The undo of a run: both trees as they were before it, byte for byte, with times and
// modes, and what it cannot put back left as it is and named.

#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/copy_temporary_name.h"
#include "keep/keep_rig.h"
#include "keep/undo.h"
#include "support/private_trash.h"
#include "support/sync_method_meta_type.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

class TestUndo : public QObject {
  Q_OBJECT

 private slots:
  void undoPutsBothTreesBack_data();
  void undoPutsBothTreesBack();
  void filesChangedSinceTheRunStay();
  void anotherFileOfTheSameSizeAndTimeStays();
  void keptFileTakenOutOfTheTrash();
  void secondUndoWalksBackOneMoreRun();
  void stoppedUndoGoesOnNextTime();
  void directoryRecordedAfterItsFiles();
  void progressCountsEveryEntryOnce();
  void killedRunIsUndone();
  void relativeLogDirIsOnePlace();
  void toolArguments_data();
  void toolArguments();
};

namespace {

UndoReport UndoLast(KeepRig& rig, bool dryRun = false) {
  JournalRun run;
  if (!FindRunToUndo(rig.posix, JournalDirOf(rig.home), &run))
    return {};
  return UndoRun(rig.posix, rig.keeper.TrashOf(), run, dryRun, {}, std::time(nullptr));
}

QStringList Both(const KeepRig& rig) {
  return Snapshot(rig.source) + QStringList{"--"} + Snapshot(rig.destination);
}

// The lines only one of two snapshots has, marked - (before) and + (after).
QString Difference(const QStringList& before, const QStringList& after) {
  QStringList lines;
  for (const QString& line : before) {
    if (!after.contains(line))
      lines << "- " + line;
  }
  for (const QString& line : after) {
    if (!before.contains(line))
      lines << "+ " + line;
  }
  return lines.join('\n');
}

}  // namespace

void TestUndo::undoPutsBothTreesBack_data() {
  QTest::addColumn<SyncMethodKind>("method");
  QTest::addColumn<QString>("sourceLayout");
  QTest::addColumn<QString>("destinationLayout");
  QTest::addColumn<QString>("sourceLinks");
  QTest::addColumn<QString>("destinationLinks");
  QTest::addColumn<bool>("noHardLinks");
  QTest::addColumn<int>("workers");

  QTest::newRow("one way") << SyncMethodKind::kOneWay
                           << "new:3;newer:4:5;sub/deep:2:3;sub/deeper/x:1;same:1"
                           << "newer:2:1;old:1;same:1"
                           << "ln>new@5;newlink>new@3"
                           << "ln>old@1" << false << 1;
  QTest::newRow("master") << SyncMethodKind::kMasterSync << "keep:2:3;made/f:1"
                          << "keep:2:1;gone:5;dir/inner:1;dir/sub/x:1;empty/"
                          << ""
                          << "lnx>t@1;dir/sub/ln>x@2" << false << 1;
  QTest::newRow("full synchronise") << SyncMethodKind::kFullSync << "a:3:5;b:1:1;s-only:1;sd/s:1"
                                    << "a:2:1;b:4:6;d-only:1;dd/d:1"
                                    << "sl>a@4"
                                    << "dl>b@1" << false << 1;
  QTest::newRow("master without hard links") << SyncMethodKind::kMasterSync << "a:3:5;n/m:2"
                                             << "a:2:1;b:1;d/e:1"
                                             << ""
                                             << "" << true << 1;
  // The pipeline's workers prepare the copies ahead; what is kept and journalled is what
  // each row's turn names.
  QTest::newRow("full synchronise, four workers")
      << SyncMethodKind::kFullSync << "a:3:5;b:1:1;s-only:1;sd/s:1;sd/t:2;n/e/w:3"
      << "a:2:1;b:4:6;d-only:1;dd/d:1;dd/e:5:2"
      << "sl>a@4"
      << "dl>b@1" << false << 4;
  QTest::newRow("master, four workers")
      << SyncMethodKind::kMasterSync << "keep:2:3;made/f:1;made/g:4;r1:3:5;r2:3:5"
      << "keep:2:1;gone:5;dir/inner:1;r1:1:1;r2:2:1"
      << "ln>r1@2"
      << "lnx>t@1" << false << 4;
}

void TestUndo::undoPutsBothTreesBack() {
  QFETCH(SyncMethodKind, method);
  QFETCH(QString, sourceLayout);
  QFETCH(QString, destinationLayout);
  QFETCH(QString, sourceLinks);
  QFETCH(QString, destinationLinks);
  QFETCH(bool, noHardLinks);
  QFETCH(int, workers);

  KeepRig rig(sourceLayout.toStdString(), destinationLayout.toStdString(), workers);
  MakeLinks(rig.source, sourceLinks);
  MakeLinks(rig.destination, destinationLinks);
  // Directories of modes of their own, which a removed one must get back.
  for (const std::string& root : {rig.source, rig.destination}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_directory() && !entry.is_symlink())
        fs::permissions(entry.path(), fs::perms(0751));
    }
  }
  rig.fs.noHardLinks = noHardLinks;
  const QStringList before = Both(rig);
  rig.Run(method);
  rig.Finish();
  QVERIFY(rig.window.messages.empty());
  const QStringList after = Both(rig);
  QVERIFY(after != before);

  // A dry run says what it would do and changes nothing.
  const UndoReport plan = UndoLast(rig, true);
  QCOMPARE(Both(rig), after);
  QVERIFY(plan.restored + plan.removed > 0);
  const UndoReport report = UndoLast(rig);
  QVERIFY2(report.left == 0,
           qPrintable(QString::fromStdString(report.lines.empty() ? "" : report.lines.back())));
  QCOMPARE(Both(rig), before);
  QCOMPARE(report.restored, plan.restored);
  // The run is undone: nothing is left for another undo of it.
  JournalRun next;
  QVERIFY(!FindRunToUndo(rig.posix, JournalDirOf(rig.home), &next));
}

// A file changed since the run stays as it is, the kept one in the trash; the rest of the
// run is put back.
void TestUndo::filesChangedSinceTheRunStay() {
  KeepRig rig("new:3;newer:4:5;other:2:5", "newer:2:1;other:1:1");
  const QStringList before = Snapshot(rig.destination);
  rig.Run(SyncMethodKind::kOneWay);
  rig.Finish();
  WriteFile(rig.destination + "/new", 9, kBaseTime + 40);
  WriteFile(rig.destination + "/newer", 7, kBaseTime + 40);
  const QStringList changed = Snapshot(rig.destination);

  const UndoReport report = UndoLast(rig);
  QCOMPARE(report.left, 2);
  QVERIFY(std::count(report.lines.begin(), report.lines.end(),
                     "Left as it was: " + rig.destination + "/new (changed since the run)"));
  QVERIFY(std::count(report.lines.begin(), report.lines.end(),
                     "Left as it was: " + rig.destination +
                         "/newer (changed since the run; the old file stays in the trash)"));
  QCOMPARE(Describe(rig.destination + "/new"), Describe(rig.destination + "/new"));
  QVERIFY(TrashContents(rig.homeTrash).count(rig.destination + "/newer"));
  // "other" is back as it was.
  QCOMPARE(changed.filter(QRegularExpression("^(new|newer) ")),
           Snapshot(rig.destination).filter(QRegularExpression("^(new|newer) ")));
  QCOMPARE(Snapshot(rig.destination).filter(QRegularExpression("^other ")),
           before.filter(QRegularExpression("^other ")));
}

// On a Linux file system a file's numbers last, and the undo still goes by them there:
// another file put under a copy's name, of the same size and to the nanosecond of the
// same time, is not the run's and stays.
void TestUndo::anotherFileOfTheSameSizeAndTimeStays() {
  KeepRig rig("new:3", "");
  rig.Run(SyncMethodKind::kOneWay);
  rig.Finish();
  const std::string copy = rig.destination + "/new";
  struct stat made {};
  QCOMPARE(lstat(copy.c_str(), &made), 0);
  const std::string other = copy + ".other";
  { std::ofstream(other, std::ios::binary) << "abc"; }
  const struct timespec times[2] = {made.st_atim, made.st_mtim};
  QCOMPARE(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  QCOMPARE(rename(other.c_str(), copy.c_str()), 0);
  const QStringList changed = Snapshot(rig.destination);

  const UndoReport report = UndoLast(rig);
  QCOMPARE(report.left, 1);
  QVERIFY(std::count(report.lines.begin(), report.lines.end(),
                     "Left as it was: " + copy + " (changed since the run)"));
  QCOMPARE(Snapshot(rig.destination), changed);
}

// A kept file emptied from the trash meanwhile is reported; the rest comes back.
void TestUndo::keptFileTakenOutOfTheTrash() {
  KeepRig rig("a:3:5", "a:2:1;gone:4;gone2:1");
  const QStringList before = Snapshot(rig.destination);
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  const TrashEntry emptied = TrashContents(rig.homeTrash).at(rig.destination + "/gone");
  QVERIFY(fs::remove(emptied.file));

  const UndoReport report = UndoLast(rig);
  QCOMPARE(report.left, 1);
  QVERIFY(std::count(report.lines.begin(), report.lines.end(),
                     "Left as it was: " + rig.destination + "/gone (no longer in the trash)"));
  QStringList expected = before.filter(QRegularExpression("^(?!gone )"));
  QCOMPARE(Snapshot(rig.destination), expected);
}

// Each undo takes the latest run not yet undone: the second walks back the run before.
void TestUndo::secondUndoWalksBackOneMoreRun() {
  KeepRig rig("a:3:5", "a:2:1;x:1");
  const QStringList beforeFirst = Both(rig);
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  const QStringList afterFirst = Both(rig);
  WriteFile(rig.source + "/a", 5, kBaseTime + 20);
  WriteFile(rig.source + "/b", 2, kBaseTime + 20);
  rig.window.activePage = Page::kDirectories;
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  QCOMPARE(rig.Journals().size(), size_t{2});

  const UndoReport second = UndoLast(rig);
  QVERIFY2(second.left == 0, qPrintable(QString::fromStdString(second.lines.back())));
  // The second run's source changes are the user's, not the run's: they stay.
  QCOMPARE(Snapshot(rig.destination), afterFirst.mid(afterFirst.indexOf("--") + 1));
  WriteFile(rig.source + "/a", 3, kBaseTime + 10);
  fs::remove(rig.source + "/b");
  Stamp(rig.source, 0640, 111111111);
  QCOMPARE(UndoLast(rig).left, 0);
  QCOMPARE(Both(rig), beforeFirst);
  QCOMPARE(UndoLast(rig).restored + UndoLast(rig).removed, 0);
}

// Escape between two steps leaves the rest of the run as it stands and the run not
// undone: the next undo walks it again, passes over what is back already, and ends it.
void TestUndo::stoppedUndoGoesOnNextTime() {
  KeepRig rig("a:3:5;b:3:5;n/x:1;m:1", "a:2:1;b:2:1;gone:4;old/g:4");
  const QStringList before = Both(rig);
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  const QStringList after = Both(rig);

  JournalRun run;
  QVERIFY(FindRunToUndo(rig.posix, JournalDirOf(rig.home), &run));
  int steps = 0;
  const UndoReport stopped = UndoRun(
      rig.posix, rig.keeper.TrashOf(), run, false, [&steps] { return ++steps > 4; },
      std::time(nullptr));
  QVERIFY(stopped.stopped);
  QCOMPARE(stopped.left, 0);
  QCOMPARE(stopped.restored + stopped.removed, 4);
  const QStringList between = Both(rig);
  QVERIFY(between != before && between != after);

  const UndoReport rest = UndoLast(rig);
  QVERIFY2(!rest.stopped && rest.left == 0,
           qPrintable(QString::fromStdString(rest.lines.empty() ? "" : rest.lines.back())));
  QVERIFY2(Both(rig) == before, qPrintable(Difference(before, Both(rig))));
  QVERIFY(!FindRunToUndo(rig.posix, JournalDirOf(rig.home), &run));
}

// Workers record a directory they made and the files they name in it in whatever order
// their threads reach the journal: a directory recorded after its own files still goes.
void TestUndo::directoryRecordedAfterItsFiles() {
  KeepRig rig("n/x:1;n/m/y:1;n/m/z:2", "");
  const QStringList before = Both(rig);
  rig.Run(SyncMethodKind::kOneWay);
  rig.Finish();
  QVERIFY(Both(rig) != before);

  JournalRun run;
  QVERIFY(FindRunToUndo(rig.posix, JournalDirOf(rig.home), &run));
  // The worst order: every directory's record after every file's.
  std::stable_partition(run.entries.begin(), run.entries.end(), [](const JournalEntry& entry) {
    return entry.action != JournalAction::kMakeDir;
  });
  QVERIFY(run.entries.back().action == JournalAction::kMakeDir);
  const UndoReport report =
      UndoRun(rig.posix, rig.keeper.TrashOf(), run, false, {}, std::time(nullptr));
  QVERIFY2(report.left == 0, qPrintable(QString::fromStdString(report.lines.back())));
  QVERIFY2(Both(rig) == before, qPrintable(Difference(before, Both(rig))));
}

// What a window shows of a long undo: every entry of the journal counted once, in
// order, the directories the run made (walked last) too; a stopped walk counts no
// further.
void TestUndo::progressCountsEveryEntryOnce() {
  KeepRig rig("a:3:5;n/x:1;n/m/y:1", "a:2:1;gone:4");
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  JournalRun run;
  QVERIFY(FindRunToUndo(rig.posix, JournalDirOf(rig.home), &run));
  QVERIFY(run.Count(JournalAction::kMakeDir) > 0);
  for (const int stopAfter : {2, -1}) {
    std::vector<size_t> walked;
    int asked = 0;
    const UndoReport report = UndoRun(
        rig.posix, rig.keeper.TrashOf(), run, true,
        [&asked, stopAfter] { return stopAfter >= 0 && asked++ == stopAfter; }, std::time(nullptr),
        [&walked, &run](size_t done, size_t total) {
          QCOMPARE(total, run.entries.size());
          walked.push_back(done);
        });
    const size_t expected = stopAfter >= 0 ? size_t(stopAfter) : run.entries.size();
    QCOMPARE(report.stopped, stopAfter >= 0);
    QCOMPARE(walked.size(), expected);
    for (size_t i = 0; i < walked.size(); ++i)
      QCOMPARE(walked[i], i + 1);
  }
}

// A copy killed (-9) at any moment of its run is undone whole: whatever it recorded but
// had not confirmed is looked up on the disk.
void TestUndo::killedRunIsUndone() {
  QTemporaryDir dir;
  const std::string source = dir.path().toStdString() + "/src";
  const std::string destination = dir.path().toStdString() + "/dst";
  const std::string home = dir.path().toStdString() + "/home";
  // A name of the copy's own that a kill may leave behind is no part of either tree.
  auto skipTemporaries = [](const QStringList& lines) {
    QStringList kept;
    for (const QString& line : lines) {
      if (!IsCopyTemporaryName(line.section(' ', 0, 0).section('/', -1).toStdString()))
        kept << line;
    }
    return kept;
  };
  QProcessEnvironment environment = WithTrashIn(dir.path());
  environment.insert("BRAMBLEQUIST_THREADS", "4");
  int attempt = 0;
  bool killed = false;
  for (; attempt < 20 && !killed; ++attempt) {
    for (const std::string& root : {source, destination, home})
      fs::remove_all(root);
    fs::remove_all(dir.path().toStdString() + "/data");
    fs::create_directories(home);
    std::string layout;
    std::string old;
    for (int k = 0; k < 300; ++k) {
      layout += "d" + std::to_string(k / 50) + "/f" + std::to_string(k) + ":" +
                std::to_string(k % 7 + 1) + ":5;";
      old += "d" + std::to_string(k / 50) + "/f" + std::to_string(k) + ":2:1;gone" +
             std::to_string(k) + ":1;";
    }
    BuildTree(source, layout);
    BuildTree(destination, old);
    const QStringList before = Snapshot(source) + QStringList{"--"} + Snapshot(destination);

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(BQ_COPY_BINARY,
                {"--method", "master", "--log-dir", QString::fromStdString(home),
                 QString::fromStdString(source), QString::fromStdString(destination)});
    QVERIFY(child.waitForStarted());
    const pid_t pid = static_cast<pid_t>(child.processId());
    QVERIFY(pid > 0);
    // Killed once its journal holds a few hundred records: in the middle of the run.
    bool ended = false;
    for (;;) {
      if ((ended = child.waitForFinished(0)))
        break;
      std::error_code error;
      uintmax_t size = 0;
      for (const auto& file : fs::directory_iterator(home + "/journal", error))
        size += fs::file_size(file.path(), error);
      if (size > 40000)
        break;
    }
    if (!ended) {
      kill(pid, SIGKILL);
      child.waitForFinished();
      killed = child.exitStatus() == QProcess::CrashExit;
    }

    QProcess undo;
    undo.setProcessEnvironment(environment);
    undo.start(BQ_UNDO_BINARY, {"--log-dir", QString::fromStdString(home)});
    QVERIFY(undo.waitForFinished(-1));
    const QStringList said = QString::fromLocal8Bit(undo.readAllStandardOutput()).split('\n');
    QVERIFY2(undo.exitCode() == 0, qPrintable(said.filter("Left as").join('\n')));
    const QStringList after =
        skipTemporaries(Snapshot(source) + QStringList{"--"} + Snapshot(destination));
    QVERIFY2(after == before, qPrintable(Difference(before, after)));
    const std::string log = ReadAll(home + "/log.txt");
    QVERIFY2(log.find("Run undone : the run of ") != std::string::npos, log.c_str());
    QVERIFY(log.find("Left as they were : 0") != std::string::npos);
  }
  QVERIFY2(killed, "no kill landed before the copy ended");
}

// A scheduler's job often names its data directory relative to the directory it starts
// in: the undo must find there the journal the copy wrote there.
void TestUndo::relativeLogDirIsOnePlace() {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  BuildTree(root + "/src", "a:3:5;n:1");
  BuildTree(root + "/dst", "a:2:1;gone:4");
  const QStringList before = Snapshot(root + "/src") + QStringList{"--"} + Snapshot(root + "/dst");
  auto run = [&](const char* binary, const QStringList& arguments) {
    QProcess child;
    child.setProcessEnvironment(WithTrashIn(dir.path()));
    child.setWorkingDirectory(dir.path());
    child.start(binary, arguments);
    child.waitForFinished(-1);
    return std::pair{child.exitCode(), QString::fromLocal8Bit(child.readAllStandardOutput())};
  };
  QCOMPARE(run(BQ_COPY_BINARY, {"--method", "master", "--log-dir", "logs", "src", "dst"}).first, 0);
  QVERIFY(QFileInfo::exists(dir.filePath("logs/log.txt")));
  const auto [code, said] = run(BQ_UNDO_BINARY, {"--log-dir", "logs"});
  QVERIFY2(code == 0 && said.contains("Put back: "), qPrintable(said));
  QCOMPARE(Snapshot(root + "/src") + QStringList{"--"} + Snapshot(root + "/dst"), before);
}

void TestUndo::toolArguments_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("said");
  QTest::addColumn<bool>("changes");
  QTest::newRow("help") << QStringList{"--help"} << 0 << "usage: bramblequist-undo" << false;
  QTest::newRow("unknown option") << QStringList{"--all"} << 2 << "" << false;
  QTest::newRow("log dir without a value") << QStringList{"--log-dir"} << 2 << "" << false;
  QTest::newRow("list") << QStringList{"--list"} << 0 << ": 1 file created, 1 replaced, 1 deleted"
                        << false;
  QTest::newRow("dry run") << QStringList{"--dry-run"} << 0 << "To put back: DST/gone" << false;
  QTest::newRow("undo") << QStringList{} << 0 << "Put back: DST/gone" << true;
}

void TestUndo::toolArguments() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, said);
  QFETCH(bool, changes);

  KeepRig rig("a:3:5;n:1", "a:2:1;gone:4");
  const QStringList before = Both(rig);
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  const QStringList after = Both(rig);
  QProcess undo;
  undo.setProcessEnvironment(WithTrashIn(rig.dir.path()));
  undo.start(BQ_UNDO_BINARY,
             arguments + QStringList{"--log-dir", QString::fromStdString(rig.home)});
  QVERIFY(undo.waitForFinished(-1));
  QCOMPARE(undo.exitCode(), exitCode);
  QString output = QString::fromLocal8Bit(undo.readAllStandardOutput());
  output.replace(QString::fromStdString(rig.destination), "DST");
  QVERIFY2(output.contains(said), qPrintable(output));
  QCOMPARE(Both(rig), changes ? before : after);
}

QTEST_APPLESS_MAIN(TestUndo)
#include "test_undo.moc"

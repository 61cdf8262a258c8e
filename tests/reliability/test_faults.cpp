// Faults of the disk and of the process during status runs and copies: a disk that fills,
// files that change between the scan and the copy, directories that vanish or cannot be
// read under a scan, a copy killed at random points, and the log and projects file on a
// full or read-only volume. Real where root can provoke it (a small tmpfs of our own);
// through the fault-injecting file system where it cannot.
#include <QProcess>
#include <QtTest>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "projects/projects_file.h"
#include "projects/projects_messages.h"
#include "support/copy_rig.h"
#include "support/fault_file_system.h"
#include "support/private_trash.h"
#include "support/scratch_volume.h"
#include "support/sync_method_meta_type.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

namespace {

// Removes one directory right after the listing of its parent, as another program
// might between the two calls of a scan.
class RemovingFileSystem : public NarrowCallsWrapper {
 public:
  using NarrowCallsWrapper::NarrowCallsWrapper;
  std::string parent, victim;
  FsStatus Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                     DirIdentity* identity) override {
    FsStatus status = NarrowCallsWrapper::Enumerate(dir, entries, identity);
    if (!victim.empty() && dir == parent)
      fs::remove_all(victim);
    return status;
  }
};

// The bytes of `path` in one bulk read: a copy of many megabytes is compared often.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// `path` with the pair's roots shown as SRC and DST.
QString Shown(const std::string& path, const RunFixture& rig) {
  QString text = QString::fromStdString(path);
  text.replace(QString::fromStdString(rig.destination), "DST");
  return text.replace(QString::fromStdString(rig.source), "SRC");
}

}  // namespace

class TestFaults : public QObject {
  Q_OBJECT

 private slots:
  void diskFillsInTheMiddleOfACopy_data();
  void diskFillsInTheMiddleOfACopy();
  void sourceChangesAfterTheScan_data();
  void sourceChangesAfterTheScan();
  void directoryFaultsUnderAMasterScan_data();
  void directoryFaultsUnderAMasterScan();
  void killedAtRandomPointsThenRunAgain_data();
  void killedAtRandomPointsThenRunAgain();
  void leftoverTemporariesAreNoEntries_data();
  void leftoverTemporariesAreNoEntries();
  void logAndProjectsOnABrokenVolume_data();
  void logAndProjectsOnABrokenVolume();
};

void TestFaults::diskFillsInTheMiddleOfACopy_data() {
  QTest::addColumn<bool>("real");
  QTest::newRow("a full tmpfs") << true;
  QTest::newRow("ENOSPC from the fault-injecting file system") << false;
}

// The row fails, the target stays as it was, and no temporary file is left: not even
// an unnamed one, whose blocks would stay taken.
void TestFaults::diskFillsInTheMiddleOfACopy() {
  QFETCH(bool, real);
  ScratchVolume volume("1m");
  if (real && !volume.mounted)
    QSKIP("no tmpfs can be mounted here; the fault-injecting row covers the case");
  CopyRig rig("big:3145728:5", "");
  if (real) {
    rig.destination = volume.path + "/dst";
  } else {
    rig.fs.failCopy.insert(rig.destination + "/big");
    rig.fs.error = ENOSPC;
  }
  BuildTree(rig.destination, "big:10:1");
  const std::string old = ReadAll(rig.destination + "/big");
  rig.Run(SyncMethodKind::kOneWay);
  QCOMPARE(rig.Rows(), std::vector<std::string>{"big|Newer|3145718"});
  const int64_t freeBefore = volume.FreeBytes();

  rig.window.answers = {BoxAnswer::kIgnore};
  rig.engine.FinishButtonClick();
  QCOMPARE(rig.window.messages.size(), size_t{1});
  QVERIFY(rig.window.messages[0].starts_with("Copying failed!\nSource: " + rig.source + "/big"));
  QVERIFY(rig.window.messages[0].ends_with("\n\nReason: No space left on device"));
  QCOMPARE(rig.Log(), (QStringList{"Session date", "Failed copy : SRC/big => DST/big",
                                   "Total files copied : 0", "Files failed : 1"}));
  QCOMPARE(ReadAll(rig.destination + "/big"), old);
  QCOMPARE(Listing(rig.destination), QStringList{"big"});
  if (real)
    QCOMPARE(volume.FreeBytes(), freeBefore);
}

void TestFaults::sourceChangesAfterTheScan_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("fails");
  QTest::newRow("deleted") << "delete" << true;
  QTest::newRow("grown") << "grow" << false;
  QTest::newRow("truncated") << "truncate" << false;
}

// A file that is gone fails its row and leaves the target; one that changed size is
// copied as it is now, whole, with its own time.
void TestFaults::sourceChangesAfterTheScan() {
  QFETCH(QString, change);
  QFETCH(bool, fails);
  CopyRig rig("f:100:5", "f:10:1");
  const std::string source = rig.source + "/f", target = rig.destination + "/f";
  const std::string old = ReadAll(target);
  rig.Run(SyncMethodKind::kOneWay);
  QCOMPARE(rig.Rows(), std::vector<std::string>{"f|Newer|90"});
  if (change == "delete")
    fs::remove(source);
  else
    WriteFile(source, change == "grow" ? 5000 : 3, kBaseTime + 20, 'n');

  rig.window.answers = {BoxAnswer::kIgnore};
  rig.engine.FinishButtonClick();
  QCOMPARE(rig.window.messages.size(), size_t(fails ? 1 : 0));
  if (fails) {
    QCOMPARE(ReadAll(target), old);
  } else {
    QCOMPARE(ReadAll(target), ReadAll(source));
    rig.VerifyCopiedFiles();
  }
  QCOMPARE(Listing(rig.destination), QStringList{"f"});
}

void TestFaults::directoryFaultsUnderAMasterScan_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<QStringList>("destinationAfter");
  QTest::addColumn<QString>("unreadable");  // the directory the report names
  const QStringList kept{"keep", "new", "sub/", "sub/a", "sub/old"};
  QTest::newRow("a source directory turns unreadable") << "unreadable:sub" << kept << "SRC/sub";
  QTest::newRow("a source directory removed under the scan") << "removed:sub" << kept << "SRC/sub";
  QTest::newRow("the source root turns unreadable")
      << "unreadable:" << QStringList{"gone", "keep", "sub/", "sub/a", "sub/old"} << "SRC";
  QTest::newRow("a destination directory removed under the scan")
      << "removed-destination:sub" << QStringList{"keep", "new", "sub/", "sub/a"} << "DST/sub";
  QTest::newRow("an entry of a source directory cannot be examined")
      << "unexamined:sub/a" << kept << "SRC/sub";
  QTest::newRow("an entry of the source root cannot be examined")
      << "unexamined:sub" << QStringList{"gone", "keep", "new", "sub/", "sub/a", "sub/old"}
      << "SRC";
}

// Master synchronise with "Delete files": below a source directory that could not be
// read nothing is deleted, and the report names the directory.
void TestFaults::directoryFaultsUnderAMasterScan() {
  QFETCH(QString, fault);
  QFETCH(QStringList, destinationAfter);
  QFETCH(QString, unreadable);
  CopyRig rig("keep:1;new:2:5;sub/a:1:5", "keep:1;gone:1;sub/a:1:1;sub/old:1");
  const std::string kind = fault.section(':', 0, 0).toStdString();
  const std::string rel = fault.section(':', 1).toStdString();
  RemovingFileSystem removing(&rig.fs);
  FileSystem* used = &rig.fs;
  if (kind == "unreadable") {
    rig.fs.failEnumerate.insert(rel.empty() ? rig.source : rig.source + "/" + rel);
  } else if (kind == "unexamined") {
    rig.fs.unexamined.insert(rig.source + "/" + rel);
  } else {
    const std::string& root = kind == "removed" ? rig.source : rig.destination;
    removing.parent = root + "/";
    removing.victim = root + "/" + rel;
    used = &removing;
  }
  rig.state.SyncMethod = SyncMethodKind::kMasterSync;
  rig.state.SourcePath = rig.source;
  rig.state.DestinationPath = rig.destination;
  rig.window.SetDirPaths(rig.source, rig.destination);
  rig.state.Busy = true;
  StatusRun(*used, rig.window, rig.state).MutualThingsforProjectsOrSingle();
  QCOMPARE(rig.state.UnreadableDirs.size(), size_t{1});
  QCOMPARE(Shown(rig.state.UnreadableDirs[0], rig), unreadable);

  rig.window.finishEnabled = true;
  rig.engine.FinishButtonClick();
  QCOMPARE(rig.window.messages, std::vector<std::string>{});
  QCOMPARE(Listing(rig.destination), destinationAfter);
}

void TestFaults::killedAtRandomPointsThenRunAgain_data() {
  QTest::addColumn<QString>("threads");    // BRAMBLEQUIST_THREADS of the copy
  QTest::addColumn<bool>("unnamedFiles");  // false: as where the file system has none
  QTest::newRow("one thread") << "1" << true;
  QTest::newRow("pipelined") << "4" << true;
  QTest::newRow("one thread, temporary names") << "1" << false;
  QTest::newRow("pipelined, temporary names") << "4" << false;
}

// The real headless copy, killed again and again at random points of a copy of many
// files, alone or with its workers preparing the files ahead: after each kill every
// target is the old file or the complete new one and no name of the copy's own is
// left; a last run completes the work and takes away every temporary name of the
// killed one.
void TestFaults::killedAtRandomPointsThenRunAgain() {
  QFETCH(QString, threads);
  QFETCH(bool, unnamedFiles);
  const char* seedText = std::getenv("BQ_KILL_SEED");
  const uint64_t seed = seedText != nullptr ? std::strtoull(seedText, nullptr, 10) : 7321;
  std::mt19937_64 random(seed);
  QTemporaryDir dir;
  const std::string source = dir.path().toStdString() + "/src";
  const std::string destination = dir.path().toStdString() + "/dst";
  std::map<std::string, std::string> fresh, old;
  for (int k = 0; k < 120; ++k) {
    const std::string rel =
        (k % 3 != 0 ? "d" + std::to_string(k % 7) + "/" : "") + "f" + std::to_string(k);
    // Mostly small files, and every tenth one large enough to be caught in the middle.
    const size_t size =
        k % 10 == 0 ? (size_t{1} << 19) + random() % (size_t{1} << 19) : random() % 20000;
    fresh[rel] = Pattern(size, static_cast<char>('a' + k % 5));
    Put(source + "/" + rel, fresh[rel], kBaseTime + 10);
    if (random() % 3 != 0)
      old[rel] = std::string(1 + random() % 50, 'o');
  }
  const QStringList arguments{"--log-dir", dir.path(), QString::fromStdString(source),
                              QString::fromStdString(destination)};
  const QString replay = QString(" (replay with BQ_KILL_SEED=%1)").arg(seed);
  auto run = [&](QProcess& child, bool readOutput = false) {
    if (!readOutput)
      child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = WithTrashIn(dir.path());
    environment.insert("BRAMBLEQUIST_THREADS", threads);
    if (!unnamedFiles)
      environment.insert("BRAMBLEQUIST_NO_UNNAMED_FILES", "1");
    child.setProcessEnvironment(environment);
    child.start(BQ_COPY_BINARY, arguments);
    return child.waitForStarted();
  };

  // Eight rounds, and more until one kill has landed while the copy held a target file
  // open: a run that never caught a copy in a file has not tested what it claims.
  int caughtInAFile = 0;
  int round = 0;
  for (; round < 8 || (caughtInAFile == 0 && round < 40); ++round) {
    fs::remove_all(destination);
    fs::create_directories(destination);
    for (const auto& [rel, bytes] : old)
      Put(destination + "/" + rel, bytes, kBaseTime);

    // The point: once the copy has opened a random number of target files, or at once.
    QProcess child;
    QVERIFY(run(child));
    const size_t opened = random() % 6;
    // Taken while the child cannot have been reaped: once QProcess reaps it the id
    // reads 0, and a signal to 0 would reach our whole process group.
    const pid_t pid = static_cast<pid_t>(child.processId());
    QVERIFY(pid > 0);
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    std::set<std::string> targets;
    bool ended = false;
    while (targets.size() < opened && !(ended = child.waitForFinished(0))) {
      std::error_code error;
      for (const auto& fd : fs::directory_iterator(fdDir, error)) {
        const fs::path link = fs::read_symlink(fd.path(), error);
        if (!error && link.string().starts_with(destination + "/"))
          targets.insert(link.string());
      }
    }
    if (!ended) {
      kill(pid, SIGKILL);
      child.waitForFinished();
    }
    caughtInAFile += !ended && !targets.empty() && child.exitStatus() == QProcess::CrashExit;
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
      if (entry.is_directory())
        continue;
      const std::string rel = fs::relative(entry.path(), destination).string();
      // Killed between naming its copy and the rename: the scans leave such a name out.
      if (IsCopyTemporaryName(entry.path().filename().string()))
        continue;
      QVERIFY2(fresh.count(rel),
               qPrintable("a name of the copy's own: " + QString::fromStdString(rel) + replay));
      const std::string now = Contents(entry.path().string());
      QVERIFY2(now == fresh[rel] || (old.count(rel) && now == old[rel]),
               qPrintable("a mixture in " + QString::fromStdString(rel) + replay));
    }

    QProcess second;
    QVERIFY(run(second, true));
    QVERIFY(second.waitForFinished(-1));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    const QByteArray rows = second.readAllStandardOutput();
    QVERIFY(!rows.contains(".bq-") && !rows.contains(".bramblequist-"));
    for (const auto& [rel, bytes] : fresh) {
      QVERIFY2(Contents(destination + "/" + rel) == bytes,
               qPrintable("not completed: " + QString::fromStdString(rel) + replay));
    }
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
      QVERIFY2(!IsCopyTemporaryName(entry.path().filename().string()),
               qPrintable("left behind: " + QString::fromStdString(entry.path()) + replay));
    }
  }
  QVERIFY2(caughtInAFile > 0,
           qPrintable(QString("no kill landed in a file in %1 rounds").arg(round) + replay));
}

void TestFaults::leftoverTemporariesAreNoEntries_data() {
  QTest::addColumn<bq::SyncMethodKind>("method");
  QTest::newRow("one way") << SyncMethodKind::kOneWay;
  QTest::newRow("full synchronise") << SyncMethodKind::kFullSync;
  QTest::newRow("master synchronise") << SyncMethodKind::kMasterSync;
}

// What a killed copy leaves is never listed, so never copied to the other side nor
// deleted; a name of the user's that only looks alike is an ordinary file.
void TestFaults::leftoverTemporariesAreNoEntries() {
  QFETCH(bq::SyncMethodKind, method);
  CopyRig rig(".bq-0123456789abcdef.tmp:4;d/.bq-fedcba9876543210.tmp:4",
              ".bq-00000000000000ff.tmp:4;.bq-0123456789ABCDEF.tmp:4");
  rig.Run(method);
  std::vector<std::string> rows;
  for (const std::string& row : rig.Rows()) {
    if (!row.starts_with("<<"))
      rows.push_back(row);
  }
  const std::vector<std::string> expected =
      method == SyncMethodKind::kOneWay ? std::vector<std::string>{"d/|Missing|0"}
      : method == SyncMethodKind::kFullSync
          ? std::vector<std::string>{"d/|Missing ->|0", ".bq-0123456789abcdef.tmp|<- Missing|4"}
          : std::vector<std::string>{"d/|Missing|0", ".bq-0123456789abcdef.tmp|To delete|4"};
  QCOMPARE(rows, expected);
}

void TestFaults::logAndProjectsOnABrokenVolume_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("volume");  // full, read-only, or fake (no tmpfs needed)
  QTest::newRow("log.txt on a full volume") << "log"
                                            << "full";
  QTest::newRow("log.txt on a read-only volume") << "log"
                                                 << "read-only";
  QTest::newRow("log.txt in a directory that is gone") << "log"
                                                       << "fake";
  QTest::newRow("projects.txt on a full volume") << "projects"
                                                 << "full";
  QTest::newRow("projects.txt on a read-only volume") << "projects"
                                                      << "read-only";
  QTest::newRow("projects.txt, disk full from the fault-injecting storage") << "projects"
                                                                            << "fake";
}

// The two boxes of each file, once; the file as it was; and for the log, the copy done.
void TestFaults::logAndProjectsOnABrokenVolume() {
  QFETCH(QString, file);
  QFETCH(QString, volume);
  ScratchVolume scratch("256k");
  if (volume != "fake" && !scratch.mounted)
    QSKIP("no tmpfs can be mounted here; the fault-injecting row covers the case");
  const std::string home = scratch.path;
  // A whole page, so that a full volume has no room left in the file's last block.
  const std::string before(4096, 'k');

  if (file == "log") {
    if (volume != "fake")
      std::ofstream(home + "/log.txt", std::ios::binary) << before;
    CopyRig rig("a:3:5;b:4:5", "");
    if (volume == "full")
      scratch.Fill();
    if (volume == "read-only")
      QVERIFY(scratch.MakeReadOnly());
    FaultFileSystem logDisk(&rig.fs);
    if (volume == "fake")
      logDisk.appendError = ENOSPC;
    SessionLog log(home, logDisk, rig.window, rig.state);
    CopyEngine engine(rig.state, rig.window, rig.controls, rig.controls, rig.planner.Plan(), rig.fs,
                      log);
    rig.Run(SyncMethodKind::kOneWay);
    engine.FinishButtonClick();
    QCOMPARE(rig.window.messages,
             (std::vector<std::string>{
                 "There was a serious disk error. Attempted to create file " + home + "/log.txt",
                 "Logging has been turned of."}));
    QVERIFY(log.LoggingOff());
    QCOMPARE(engine.FilesCopied(), int64_t{2});
    QCOMPARE(Listing(rig.destination), (QStringList{"a", "b"}));
    if (volume != "fake")
      QCOMPARE(ReadAll(home + "/log.txt"), before);
    return;
  }

  PosixFileSystem posix;
  FaultFileSystem storage(&posix);
  RecordingWindow sink;
  ProjectTree saved;
  saved.AppendPair(saved.AppendProject("Work"), "/a <=> /b", "*.*", "");
  ProjectsFile(home, &saved, &sink, &storage).SaveProjects();
  const std::string old = ReadAll(home + "/projects.txt");
  QVERIFY(!old.empty());
  ProjectTree changed;
  changed.AppendPair(changed.AppendProject("Work"), "/a <=> /b", "*.*", "");
  changed.AppendPair(changed.AppendProject(std::string(3000, 'p')), "/c <=> /d", "*.txt", "*.o");
  if (volume == "full")
    scratch.Fill();
  if (volume == "read-only")
    QVERIFY(scratch.MakeReadOnly());
  if (volume == "fake")
    storage.writeBudget = 100;
  ProjectsFile(home, &changed, &sink, &storage).SaveProjects();
  QCOMPARE(sink.messages, std::vector<std::string>{SaveProjectsErrorMessage(home)});
  QCOMPARE(ReadAll(home + "/projects.txt"), old);
  QStringList left = Listing(home);
  left.removeAll("filler");
  QCOMPARE(left, QStringList{"projects.txt"});
  ProjectTree loaded;
  ProjectsFile(home, &loaded, &sink, &storage).LoadProjects();
  QVERIFY(loaded == saved);
}

QTEST_APPLESS_MAIN(TestFaults)
#include "test_faults.moc"

// Every thread count gives the one-thread outcome where resources run short: a nearly
// full destination, a low descriptor limit for the copy and for the scan, file systems
// without unnamed files (temporary names, left behind by a killed run and swept by the
// next), and a mirror whose directory cannot be removed. Each case runs the real headless
// copy, or the engine, once with one thread and once pipelined, and compares trees, rows,
// log and exit code.
#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "posix/temporary_name.h"
#include "support/copy_rig.h"
#include "support/scratch_volume.h"
#include "support/sync_method_meta_type.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

namespace {

// What a run leaves and says.
struct Outcome {
  int exitCode = -1;
  QStringList rows, log, messages, source, destination;
};

// Every entry below `root` with, for a file, its size, mode and bytes' digest.
QStringList Tree(const std::string& root) {
  QStringList entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    QString line = QString::fromStdString(entry.path().lexically_relative(root).string());
    if (entry.is_directory()) {
      line += "/";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      struct stat st {};
      lstat(entry.path().c_str(), &st);
      line += QString("|%1|%2|%3")
                  .arg(bytes.size())
                  .arg(st.st_mode & 07777, 0, 8)
                  .arg(QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                                QCryptographicHash::Md5)
                           .toHex());
    }
    entries << line;
  }
  entries.sort();
  return entries;
}

// The lines of `text` as a console shows them: a progress figure rewritten in place
// (after "\r") leaves the last text of its line.
QStringList Lines(const QByteArray& text) {
  QStringList lines;
  for (const QString& line : QString::fromUtf8(text).split('\n')) {
    const QString shown = line.section('\r', -1).trimmed();
    if (!shown.isEmpty())
      lines << shown;
  }
  return lines;
}

// A pair of trees made afresh before each run, at the same paths, so that every run
// starts from the same bytes and times.
struct Pair {
  QTemporaryDir dir;
  std::string root = dir.path().toStdString();
  std::string source = root + "/src", destination = root + "/dst", logDir = root + "/log";
  // Fills both sides; called on empty directories.
  std::function<void()> build;
  // Descriptors the copy may open (RLIMIT_NOFILE's soft limit), or 0 for the inherited.
  rlim_t descriptors = 0;
  QStringList arguments;
  QString noUnnamedFiles;  // BRAMBLEQUIST_NO_UNNAMED_FILES of the copy

  void Clear() {
    for (const std::string& side : {source, destination, logDir}) {
      fs::create_directories(side);
      for (const auto& entry : fs::directory_iterator(side))
        fs::remove_all(entry.path());
    }
  }

  Outcome Run(int threads) {
    Clear();
    build();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BRAMBLEQUIST_THREADS", QString::number(threads));
    if (!noUnnamedFiles.isEmpty())
      environment.insert("BRAMBLEQUIST_NO_UNNAMED_FILES", noUnnamedFiles);
    child.setProcessEnvironment(environment);
    const rlim_t limit = descriptors;
    child.setChildProcessModifier([limit] {
      struct rlimit now {};
      if (limit > 0 && getrlimit(RLIMIT_NOFILE, &now) == 0) {
        now.rlim_cur = limit;
        setrlimit(RLIMIT_NOFILE, &now);
      }
    });
    child.start(BQ_COPY_BINARY, arguments + QStringList{"--log-dir", QString::fromStdString(logDir),
                                                        QString::fromStdString(source),
                                                        QString::fromStdString(destination)});
    Outcome outcome;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
      return outcome;
    outcome.exitCode = child.exitCode();
    outcome.rows = Lines(child.readAllStandardOutput());
    outcome.messages = Lines(child.readAllStandardError());
    std::ifstream in(logDir + "/log.txt", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (line.find("ession date: ") == std::string::npos)
        outcome.log << QString::fromStdString(line);
    }
    outcome.source = Tree(source);
    outcome.destination = Tree(destination);
    return outcome;
  }
};

void CompareOutcomes(const Outcome& pipelined, const Outcome& alone) {
  QCOMPARE(pipelined.exitCode, alone.exitCode);
  QCOMPARE(pipelined.rows, alone.rows);
  QCOMPARE(pipelined.messages, alone.messages);
  QCOMPARE(pipelined.log, alone.log);
  QCOMPARE(pipelined.source, alone.source);
  QCOMPARE(pipelined.destination, alone.destination);
}

// A three-way tree `depth` levels deep below `root`, a file in every directory.
void ThreeWay(const std::string& root, int depth) {
  Put(root + "/f", "x", kBaseTime);
  if (depth == 0)
    return;
  for (const char* name : {"a", "b", "c"})
    ThreeWay(root + "/" + name, depth - 1);
}

// The name a killed copy of another boot of this machine leaves: its owner is gone.
std::string NameOfAGoneRun() {
  std::optional<CopyTemporaryOwner> owner = ParseCopyTemporaryName(NewCopyTemporaryName());
  owner->machine.replace(8, 8, owner->machine.substr(8, 8) == "00000000" ? "11111111" : "00000000");
  return CopyTemporaryName(*owner, 0x1234);
}

// The real file system, which cannot tell how much room a volume has: only the retry
// of a row that meets a full disk keeps the copies held ahead from failing it.
class RoomUnknownFileSystem : public PosixFileSystem {
 public:
  int64_t FreeSpace(const std::string&) override { return -1; }
};

// Refuses the first listing of one directory for want of descriptors, as the system
// does while other listings hold them all.
class DescriptorsShortOnce : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  std::string dir;
  int error = EMFILE;
  std::atomic<int> refused{0};

  FsStatus Enumerate(const std::string& path, std::vector<DirEntry>* entries,
                     DirIdentity* identity) override {
    if (path == dir && refused.exchange(1) == 0) {
      entries->clear();
      return FsStatus::FromErrno(error, path);
    }
    return FileSystemWrapper::Enumerate(path, entries, identity);
  }
};

}  // namespace

class TestThreadOutcomes : public QObject {
  Q_OBJECT

 private slots:
  void sameOutcomeAsOneThread_data();
  void sameOutcomeAsOneThread();
  void nearlyFullDiskWithoutFreeSpaceFigures();
  void listingShortOfDescriptors_data();
  void listingShortOfDescriptors();
  void mirrorOfADirectoryThatCannotGo();
};

void TestThreadOutcomes::sameOutcomeAsOneThread_data() {
  QTest::addColumn<QString>("situation");
  QTest::addColumn<int>("threads");
  QTest::newRow("nearly full destination") << "full" << 4;
  QTest::newRow("64 descriptors, a copy of 2,200 files") << "descriptors copy" << 15;
  QTest::newRow("64 descriptors, a scan of two deep trees") << "descriptors scan" << 15;
  QTest::newRow("no unnamed files, leftovers of a killed run swept") << "leftovers" << 4;
}

// The same trees, rows, messages, log and exit code with one thread and pipelined.
void TestThreadOutcomes::sameOutcomeAsOneThread() {
  QFETCH(QString, situation);
  QFETCH(int, threads);
  Pair pair;
  std::optional<ScratchVolume> volume;
  int expectedExit = 0;
  if (situation == "full") {
    // Newer files replace as many older ones of their size, with room for a few at a
    // time: one thread replaces each in turn.
    volume.emplace("16m");
    QVERIFY(volume->mounted);
    pair.destination = volume->path;
    // Kept in the trash, a replaced file would keep its room: the room that copies held
    // ahead take is what this case is about.
    pair.arguments = QStringList{"--no-trash"};
    pair.build = [&] {
      for (int k = 0; k < 40; ++k) {
        const std::string rel = "d" + std::to_string(k % 3) + "/f" + std::to_string(k);
        Put(pair.source + "/" + rel, Pattern(256 << 10, char('a' + k)), kBaseTime + 10);
        Put(pair.destination + "/" + rel, Pattern(256 << 10, char('b' + k)), kBaseTime);
      }
      volume->LeaveFree(int64_t{1} << 20);
    };
  } else if (situation == "descriptors copy") {
    pair.descriptors = 64;
    pair.build = [&] {
      for (int k = 0; k < 2200; ++k)
        Put(pair.source + "/d" + std::to_string(k % 22) + "/f" + std::to_string(k),
            Pattern(100 + k % 50, char('a' + k % 20)), kBaseTime);
    };
  } else if (situation == "descriptors scan") {
    pair.descriptors = 64;
    pair.build = [&] {
      ThreeWay(pair.source, 6);
      ThreeWay(pair.destination, 6);
    };
  } else {
    // A mirror where a killed run of copies under temporary names left some behind, in
    // a directory of their own and beside files; one of a run still alive (this test's
    // own process) stays, and so does its directory.
    pair.noUnnamedFiles = "1";
    pair.arguments = QStringList{"--method", "master"};
    pair.build = [&, live = NewCopyTemporaryName()] {
      Put(pair.source + "/kept/a", "aa", kBaseTime);
      Put(pair.destination + "/kept/a", "old", kBaseTime - 10);
      Put(pair.destination + "/kept/" + NameOfAGoneRun(), "half", kBaseTime);
      Put(pair.destination + "/gone/" + NameOfAGoneRun(), "half", kBaseTime);
      Put(pair.destination + "/busy/" + live, "live", kBaseTime);
      Put(pair.destination + "/busy/x", "x", kBaseTime);
      Put(pair.source + "/new/b", "bb", kBaseTime);
    };
  }

  const Outcome alone = pair.Run(1);
  const Outcome pipelined = pair.Run(threads);
  QCOMPARE(alone.exitCode, expectedExit);
  CompareOutcomes(pipelined, alone);
  if (situation == "full") {
    QVERIFY(alone.log.filter("Copied : ").size() == 40);
  } else if (situation == "descriptors copy") {
    QCOMPARE(alone.log.filter("Copied : ").size(), 2200);
  } else if (situation == "descriptors scan") {
    QCOMPARE(alone.rows, QStringList{});
    QVERIFY(alone.messages.filter("Could not read").isEmpty());
  } else {
    // Nothing of the gone run is left; the live run's file and its directory stay.
    QStringList ours;
    for (const QString& entry : alone.destination) {
      if (IsCopyTemporaryName(fs::path(entry.section('|', 0, 0).toStdString()).filename().string()))
        ours << entry.section('/', 0, 0);
    }
    QCOMPARE(ours, QStringList{"busy"});
    QVERIFY(!alone.destination.contains("gone/"));
    QVERIFY(alone.rows.filter("bramblequist-").isEmpty());
    QVERIFY(alone.log.filter("bramblequist-").isEmpty());
  }
}

// The volume's free space unknown, the workers fill it with copies held ahead: a row
// that meets the full disk at its turn drops them, tries again, and the outcome is the
// one-thread one.
void TestThreadOutcomes::nearlyFullDiskWithoutFreeSpaceFigures() {
  struct Result {
    QStringList log, destination;
    int64_t copied = 0, failed = 0;
    std::vector<std::string> messages;
  };
  auto run = [](int threads) {
    std::string source;
    for (int k = 0; k < 40; ++k)
      source += "d" + std::to_string(k % 3) + "/f" + std::to_string(k) + ":262144:5;";
    CopyRig rig(source, "");
    ScratchVolume volume("16m");
    Result result;
    if (!volume.mounted)
      return result;
    fs::remove_all(rig.destination);
    fs::create_directory_symlink(volume.path, rig.destination);
    for (int k = 0; k < 40; ++k)
      WriteFile(volume.path + "/d" + std::to_string(k % 3) + "/f" + std::to_string(k), 262144,
                kBaseTime, 'o');
    volume.LeaveFree(int64_t{1} << 20);
    RoomUnknownFileSystem real;
    CopyEngine engine{rig.state,          rig.window, rig.controls, rig.controls,
                      rig.planner.Plan(), real,       rig.log};
    rig.state.WorkerThreads = threads;
    rig.Run(SyncMethodKind::kOneWay);
    rig.window.finishEnabled = true;
    engine.FinishButtonClick();
    result.log = rig.Log();
    result.log.replaceInStrings(QString::fromStdString(volume.path), "DST");
    result.destination = Tree(volume.path);
    result.copied = engine.FilesCopied();
    result.failed = engine.RowsFailed();
    result.messages = rig.window.messages;
    return result;
  };
  const Result alone = run(1);
  const Result pipelined = run(4);
  QCOMPARE(alone.copied, int64_t{40});
  QCOMPARE(alone.failed, int64_t{0});
  QCOMPARE(pipelined.messages, alone.messages);
  QCOMPARE(pipelined.copied, alone.copied);
  QCOMPARE(pipelined.failed, alone.failed);
  QCOMPARE(pipelined.log, alone.log);
  QCOMPARE(pipelined.destination, alone.destination);
}

void TestThreadOutcomes::listingShortOfDescriptors_data() {
  QTest::addColumn<int>("threads");
  QTest::addColumn<int>("error");
  QTest::newRow("one thread, EMFILE") << 1 << EMFILE;
  QTest::newRow("one thread, ENFILE") << 1 << ENFILE;
  QTest::newRow("pool, EMFILE") << 4 << EMFILE;
  QTest::newRow("pool, ENFILE") << 4 << ENFILE;
}

// A listing refused for want of descriptors is tried again: the directory is read as
// ever, never reported unreadable, and a mirror deletes what it would have.
void TestThreadOutcomes::listingShortOfDescriptors() {
  QFETCH(int, threads);
  QFETCH(int, error);
  const std::string sourceLayout = "a/b/f:2:3;a/g:2:3;c/h:1";
  const std::string destinationLayout = "a/b/f:2:1;a/old:4;c/h:1;x/y:5";
  RunFixture plain(sourceLayout, destinationLayout);
  plain.state.WorkerThreads = threads;
  plain.Run(SyncMethodKind::kMasterSync);

  RunFixture rig(sourceLayout, destinationLayout);
  rig.state.WorkerThreads = threads;
  DescriptorsShortOnce shortOnce(&rig.fs);
  shortOnce.dir = rig.source + "/a/";
  shortOnce.error = error;
  rig.Prepare(SyncMethodKind::kMasterSync);
  StatusRun(shortOnce, rig.window, rig.state).MutualThingsforProjectsOrSingle();
  QCOMPARE(shortOnce.refused.load(), 1);
  QCOMPARE(rig.state.UnreadableDirs, std::vector<std::string>{});
  QCOMPARE(rig.Rows(), plain.Rows());
}

// A directory a mirror lists to delete that stays is the row's failure: a box with the
// reason, a log line, a failed row (exit 1 unattended).
void TestThreadOutcomes::mirrorOfADirectoryThatCannotGo() {
  CopyRig rig("a:3:5", "a:3:1;gone/");
  rig.fs.failRemoveDir.insert(rig.destination + "/gone");
  rig.fs.error = EBUSY;
  rig.Run(SyncMethodKind::kMasterSync);
  rig.window.answers.push_back(BoxAnswer::kIgnore);
  rig.window.finishEnabled = true;
  rig.engine.FinishButtonClick();
  QCOMPARE(rig.window.messages.size(), size_t{1});
  QVERIFY(rig.window.messages[0].starts_with("Delete failed!\n" + rig.destination + "/gone/"));
  QVERIFY(rig.window.messages[0].find("\n\nReason: ") != std::string::npos);
  QCOMPARE(rig.engine.RowsFailed(), int64_t{1});
  QCOMPARE(rig.Log().filter("Failed delete : DST/gone/").size(), 1);
  QVERIFY(fs::exists(rig.destination + "/gone"));
}

QTEST_APPLESS_MAIN(TestThreadOutcomes)
#include "test_thread_outcomes.moc"

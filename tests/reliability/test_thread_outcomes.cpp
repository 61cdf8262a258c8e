// Every thread count gives the one-thread outcome where resources run short: a nearly
// full destination, a low descriptor limit for the copy and for the scan, file systems
// without unnamed files (temporary names, left behind by a killed run and swept by the
// next), and a mirror whose directory cannot be removed. Each case runs the real headless
// copy, or the engine, once with one thread and once pipelined, and compares trees, rows,
// log and exit code.
#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "copy/path_ops.h"
#include "posix/temporary_name.h"
#include "support/copy_rig.h"
#include "support/narrow_calls_wrapper.h"
#include "support/private_trash.h"
#include "support/scratch_volume.h"
#include "support/sync_method_meta_type.h"
#include "support/unmount_when_gone.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

namespace {

// What a run leaves and says.
struct Outcome {
  int exitCode = -1;
  QStringList rows, log, messages, source, destination, trash;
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
  // The data home of the copy, whose trash keeps what it replaces or deletes.
  std::string data = root + "/data";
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

  // Called after each run, before the next clears the trees.
  std::function<void()> done = [] {};

  Outcome Run(int threads) {
    Clear();
    build();
    Outcome outcome = Copy(threads);
    done();
    return outcome;
  }

  // Runs the copy on the trees as they are.
  Outcome Copy(int threads) {
    // The trash holds what this run kept, and nothing of the run before.
    fs::remove_all(data);
    QProcess child;
    QProcessEnvironment environment = WithTrashIn(QString::fromStdString(root));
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
    outcome.trash = TrashHeld(data + "/Trash", destination);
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
  QCOMPARE(pipelined.trash, alone.trash);
}

// What the engine's one-way copy of a rig's pair leaves and says, over `real`, where
// the destination's files lie below `destination` (shown as DST).
struct EngineOutcome {
  QStringList log, destination;
  int64_t copied = 0, failed = 0, made = 0;
  std::vector<std::string> messages;
};

EngineOutcome CopyOneWay(CopyRig& rig, FileSystem& real, int threads,
                         const std::string& destination) {
  CopyEngine engine{rig.state,          rig.window, rig.controls, rig.controls,
                    rig.planner.Plan(), real,       rig.log};
  rig.state.WorkerThreads = threads;
  rig.Run(SyncMethodKind::kOneWay);
  rig.window.finishEnabled = true;
  engine.FinishButtonClick();
  EngineOutcome outcome;
  outcome.log = rig.Log();
  outcome.log.replaceInStrings(QString::fromStdString(destination), "DST");
  outcome.destination = Tree(destination);
  outcome.copied = engine.FilesCopied();
  outcome.failed = engine.RowsFailed();
  outcome.made = engine.DirectoriesCreated();
  outcome.messages = rig.window.messages;
  return outcome;
}

void CompareOutcomes(const EngineOutcome& pipelined, const EngineOutcome& alone) {
  QCOMPARE(pipelined.messages, alone.messages);
  QCOMPARE(pipelined.copied, alone.copied);
  QCOMPARE(pipelined.failed, alone.failed);
  QCOMPARE(pipelined.made, alone.made);
  QCOMPARE(pipelined.log, alone.log);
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
class DescriptorsShortOnce : public NarrowCallsWrapper {
 public:
  using NarrowCallsWrapper::NarrowCallsWrapper;
  std::string dir;
  int error = EMFILE;
  std::atomic<int> refused{0};

  FsStatus Enumerate(const std::string& path, std::vector<DirEntry>* entries,
                     DirIdentity* identity) override {
    if (path == dir && refused.exchange(1) == 0) {
      entries->clear();
      return FsStatus::FromErrno(error, path);
    }
    return NarrowCallsWrapper::Enumerate(path, entries, identity);
  }
};

// Holds the copies of chosen rows until `act` has run: a worker once it has staged a
// row's copy (complete, under a temporary name or without a name, not named yet), and
// whichever thread copies a row itself, before it starts. `act` runs once, on the thread
// that finds `ready` true of what is held and named, while no staging of a held row is
// under way. Workers and the copy's own thread meet through the gate alone: no wait
// depends on time.
class WorkerGate : public NarrowCallsWrapper {
 public:
  struct Held {
    size_t staged = 0, copying = 0;
    std::set<std::string> named;  // the targets that took their copies
  };
  explicit WorkerGate(FileSystem* real) : NarrowCallsWrapper(real), real_(real) {}
  std::function<bool(const std::string& target)> holds;
  std::function<bool(const Held&)> ready;
  std::function<void()> act;

  bool PreparesCopies() const override { return real_->PreparesCopies(); }
  std::unique_ptr<PreparedCopy> PrepareCopy(const std::string& source, const std::string& target,
                                            const std::string& stagingRoot) override {
    {
      std::lock_guard lock(mutex_);
      if (acted_ || !holds(target))
        return real_->PrepareCopy(source, target, stagingRoot);
      ++staging_;
    }
    std::unique_ptr<PreparedCopy> copy = real_->PrepareCopy(source, target, stagingRoot);
    std::unique_lock lock(mutex_);
    --staging_;
    ++held_.staged;
    Hold(lock);
    return copy;
  }
  FsStatus CopyPrepared(PreparedCopy* prepared, const std::string& source,
                        const std::string& target, const SeenFile& expected) override {
    return Named(target, real_->CopyPrepared(prepared, source, target, expected));
  }
  FsStatus CopyFile(const std::string& source, const std::string& target,
                    const SeenFile& expected) override {
    {
      std::unique_lock lock(mutex_);
      if (!acted_ && holds(target)) {
        ++held_.copying;
        Hold(lock);
      }
    }
    return Named(target, real_->CopyFile(source, target, expected));
  }

 private:
  FsStatus Named(const std::string& target, FsStatus status) {
    if (status.ok()) {
      std::unique_lock lock(mutex_);
      held_.named.insert(target);
      ActIfReady();
    }
    return status;
  }
  void Hold(std::unique_lock<std::mutex>& lock) {
    ActIfReady();
    released_.wait(lock, [&] { return acted_; });
  }
  void ActIfReady() {
    if (acted_ || staging_ > 0 || !ready(held_))
      return;
    act();
    acted_ = true;
    released_.notify_all();
  }

  FileSystem* real_;
  std::mutex mutex_;
  std::condition_variable released_;
  Held held_;
  size_t staging_ = 0;
  bool acted_ = false;
};

// Our names among the entries of a Tree, and the tree without them.
QStringList OursIn(const QStringList& tree) {
  QStringList ours;
  for (const QString& entry : tree) {
    if (IsCopyTemporaryName(fs::path(entry.section('|', 0, 0).toStdString()).filename().string()))
      ours << entry;
  }
  return ours;
}
QStringList WithoutOurs(QStringList tree) {
  for (const QString& entry : OursIn(tree))
    tree.removeAll(entry);
  return tree;
}

}  // namespace

class TestThreadOutcomes : public QObject {
  Q_OBJECT

 private slots:
  void sameOutcomeAsOneThread_data();
  void sameOutcomeAsOneThread();
  void nearlyFullDiskWithoutFreeSpaceFigures();
  void listingShortOfDescriptors_data();
  void listingShortOfDescriptors();
  void mirrorOfADirectoryThatCannotGo_data();
  void mirrorOfADirectoryThatCannotGo();
  void killedWithCopiesUnderTemporaryNames();
  void directoryRemovedBeforeItsTurn_data();
  void directoryRemovedBeforeItsTurn();
};

void TestThreadOutcomes::sameOutcomeAsOneThread_data() {
  QTest::addColumn<QString>("situation");
  QTest::addColumn<int>("threads");
  QTest::newRow("nearly full destination") << "full" << 4;
  QTest::newRow("64 descriptors, a copy of 2,200 files") << "descriptors copy" << 15;
  QTest::newRow("64 descriptors, a scan of two deep trees") << "descriptors scan" << 15;
  QTest::newRow("no unnamed files, leftovers of a killed run swept") << "leftovers" << 4;
  QTest::newRow("a mirror's directory that cannot be removed") << "held" << 4;
  QTest::newRow("64 descriptors, a mirror deleting 2,000 files") << "descriptors mirror" << 15;
  QTest::newRow("64 descriptors, a mirror deleting 2,000 files kept in the trash")
      << "descriptors mirror kept" << 15;
  QTest::newRow("full destination, a mirror that cannot keep what it deletes")
      << "full mirror" << 4;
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
  } else if (situation.startsWith("descriptors mirror")) {
    pair.descriptors = 64;
    pair.arguments = QStringList{"--method", "master"};
    if (!situation.endsWith("kept"))
      pair.arguments << "--no-trash";
    pair.build = [&] {
      for (int k = 0; k < 2000; ++k) {
        const std::string dir = "d" + std::to_string(k % 20);
        Put(pair.destination + "/" + dir + "/f" + std::to_string(k),
            Pattern(10 + k % 50, char('a' + k % 20)), kBaseTime);
        if (k < 20 && k % 2 == 0)  // the source holds half the directories, a file each
          Put(pair.source + "/" + dir + "/kept", "k", kBaseTime);
      }
    };
  } else if (situation == "full mirror") {
    // No room on the volume for what would be kept there: the deletion fails as it
    // would alone, however many the workers tried ahead. Told to stop at the first
    // failure, the run ends there on every thread count.
    volume.emplace("16m");
    QVERIFY(volume->mounted);
    pair.destination = volume->path;
    pair.arguments = QStringList{"--method", "master", "--break-on-errors"};
    expectedExit = 1;
    pair.build = [&] {
      for (int k = 0; k < 60; ++k)
        Put(pair.destination + "/d" + std::to_string(k % 3) + "/f" + std::to_string(k),
            Pattern(100, char('a' + k % 20)), kBaseTime);
      for (const std::string& side : {pair.source, pair.destination})
        Put(side + "/d0/kept", "k", kBaseTime);
      volume->Fill();
    };
  } else if (situation == "held") {
    // A mount point stays whoever asks, root too: the mirror's row to delete it fails.
    // Kept in the mount's own trash, x would leave an info file dated to the second of
    // each run, which two runs need not share.
    pair.arguments = QStringList{"--method", "master", "--no-trash"};
    expectedExit = 1;
    const std::string held = pair.destination + "/held";
    auto watch = std::make_shared<UnmountWhenGone>();
    pair.build = [&pair, held, watch] {
      for (int k = 0; k < 30; ++k)
        Put(pair.source + "/d/f" + std::to_string(k), Pattern(2000, char('a' + k)), kBaseTime);
      fs::create_directories(held);
      if (mount("tmpfs", held.c_str(), "tmpfs", 0, "size=1m") == 0) {
        *watch = UnmountWhenGone(held);
        Put(held + "/x", "x", kBaseTime);
      }
    };
    pair.done = [held, watch] {
      umount2(held.c_str(), MNT_DETACH);
      *watch = UnmountWhenGone();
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
  } else if (situation.startsWith("descriptors mirror")) {
    QCOMPARE(alone.log.filter("Deleted : ").size(), 2000);
    QCOMPARE(alone.trash.size(), situation.endsWith("kept") ? 2000 : 0);
    QCOMPARE(alone.destination.filter(QRegularExpression("^d[0-9]+/$")).size(), 10);
  } else if (situation == "full mirror") {
    // The first failure ends the run; what the workers tried ahead changed nothing.
    QCOMPARE(alone.messages.filter("Delete failed!").size(), 1);
    QCOMPARE(alone.destination.filter(QRegularExpression("/f[0-9]+\\|")).size(), 60);
  } else if (situation == "held") {
    QCOMPARE(alone.log.filter("Copied : ").size(), 30);
    const QString held = QString::fromStdString(pair.destination) + "/held/";
    QCOMPARE(alone.log.filter("Deleted : "), QStringList{"Deleted : " + held + "x\r"});  // CR LF
    QCOMPARE(alone.messages.filter(held), QStringList{held});
    QVERIFY(alone.messages.contains("Reason: Device or resource busy"));
    QVERIFY(alone.destination.contains("held/"));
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
  auto run = [](int threads) {
    std::string source;
    for (int k = 0; k < 40; ++k)
      source += "d" + std::to_string(k % 3) + "/f" + std::to_string(k) + ":262144:5;";
    CopyRig rig(source, "");
    ScratchVolume volume("16m");
    if (!volume.mounted)
      return EngineOutcome{};
    fs::remove_all(rig.destination);
    fs::create_directory_symlink(volume.path, rig.destination);
    for (int k = 0; k < 40; ++k)
      WriteFile(volume.path + "/d" + std::to_string(k % 3) + "/f" + std::to_string(k), 262144,
                kBaseTime, 'o');
    volume.LeaveFree(int64_t{1} << 20);
    RoomUnknownFileSystem real;
    return CopyOneWay(rig, real, threads, volume.path);
  };
  const EngineOutcome alone = run(1);
  const EngineOutcome pipelined = run(4);
  QCOMPARE(alone.copied, int64_t{40});
  QCOMPARE(alone.failed, int64_t{0});
  CompareOutcomes(pipelined, alone);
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

void TestThreadOutcomes::mirrorOfADirectoryThatCannotGo_data() {
  QTest::addColumn<QString>("destination");
  QTest::newRow("the directory's own row") << "a:3:1;gone/";
  QTest::newRow("above a file deleted") << "a:3:1;gone/x:2";
}

// A directory a mirror removes that stays is the row's failure: a box with the reason,
// a log line, a failed row (exit 1 unattended). A Retry tries the directory again, and
// the file it held is deleted once.
void TestThreadOutcomes::mirrorOfADirectoryThatCannotGo() {
  QFETCH(QString, destination);
  CopyRig rig("a:3:5", destination.toStdString());
  rig.fs.failRemoveDir.insert(rig.destination + "/gone");
  rig.fs.error = EBUSY;
  rig.Run(SyncMethodKind::kMasterSync);
  rig.window.answers = {BoxAnswer::kRetry, BoxAnswer::kIgnore};
  rig.window.finishEnabled = true;
  rig.engine.FinishButtonClick();
  QCOMPARE(rig.window.messages.size(), size_t{2});
  for (const std::string& message : rig.window.messages) {
    QVERIFY(message.starts_with("Delete failed!\n" + rig.destination + "/gone/\n"));
    QVERIFY(message.find("\n\nReason: ") != std::string::npos);
  }
  QCOMPARE(rig.engine.RowsFailed(), int64_t{1});
  QStringList deletions = rig.Log().filter("elete");
  QCOMPARE(deletions.takeLast(), QString("Failed delete : DST/gone/"));
  QCOMPARE(deletions,
           destination.contains("/x") ? QStringList{"Deleted : DST/gone/x"} : QStringList{});
  QVERIFY(fs::exists(rig.destination + "/gone"));
}

// Where copies are staged under temporary names, a pipelined run killed (SIGKILL, in a
// forked child) once the rows before the twelfth are copied and workers hold copies of
// later rows staged, not named. Nothing partial took a target's name, and the log names
// only files the destination gained. The next run, from that very tree, with one thread
// or pipelined, lists, copies and logs the same, and leaves nothing of ours.
void TestThreadOutcomes::killedWithCopiesUnderTemporaryNames() {
  constexpr size_t kCopiedBefore = 11;
  Pair pair;
  pair.noUnnamedFiles = "1";
  pair.Clear();
  for (int k = 0; k < 40; ++k) {
    const std::string rel = "d" + std::to_string(k % 4) + "/f" + std::to_string(k);
    Put(pair.source + "/" + rel, Pattern(3000 + k, char('a' + k % 7)), kBaseTime + 10);
    if (k % 4 != 3)
      Put(pair.destination + "/" + rel, "old", kBaseTime);
  }
  const QStringList before = Tree(pair.destination);
  const std::string killedLog = pair.root + "/killed";
  fs::create_directories(killedLog);
  const pid_t child = fork();
  if (child == 0) {
    PosixFileSystem real(false);
    WorkerGate gate(&real);
    RunState state;
    state.WorkerThreads = 4;
    state.SyncMethod = SyncMethodKind::kOneWay;
    state.SourcePath = pair.source;
    state.DestinationPath = pair.destination;
    state.Busy = true;
    RecordingWindow window;
    window.SetDirPaths(pair.source, pair.destination);
    FakeControls controls;
    UpdatePlanner planner{state, window, controls, gate, NumberFormat("", ".", "")};
    SessionLog log{killedLog, gate, window, state};
    CopyEngine engine{state, window, controls, controls, planner.Plan(), gate, log};
    StatusRun(gate, window, state).MutualThingsforProjectsOrSingle();
    // The rows from the twelfth on are held before they take a name; the kill comes once
    // every row before them has its copy and a worker holds one staged.
    std::map<std::string, size_t> rowOf;
    for (const StatusRow& row : state.StatusList) {
      if (!row.IsHeader())
        rowOf.emplace(JoinPath(state.DestinationRoot, row.DestinationRelative()), rowOf.size());
    }
    gate.holds = [&](const std::string& target) {
      const auto found = rowOf.find(target);
      return found != rowOf.end() && found->second >= kCopiedBefore;
    };
    gate.ready = [](const WorkerGate::Held& held) {
      return held.named.size() == kCopiedBefore && held.staged > 0;
    };
    gate.act = [] { raise(SIGKILL); };
    window.finishEnabled = true;
    engine.FinishButtonClick();
    _exit(3);  // the kill never came
  }
  int status = 0;
  waitpid(child, &status, 0);
  QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // Every file is the old one or the source's complete copy; the rows before the held
  // ones are copied, none after them; the held copies lie under our names.
  const QStringList killed = Tree(pair.destination);
  const QStringList source = Tree(pair.source);
  QStringList gained;
  for (const QString& entry : WithoutOurs(killed)) {
    QVERIFY2(before.contains(entry) || source.contains(entry), qPrintable(entry));
    if (!before.contains(entry))
      gained << entry.section('|', 0, 0);
  }
  QCOMPARE(gained.filter("/f").size(), qsizetype{kCopiedBefore});
  QVERIFY2(!OursIn(killed).isEmpty(), qPrintable(killed.join(' ')));
  std::ifstream in(killedLog + "/log.txt", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const size_t arrow = line.find(" => ");
    if (line.starts_with("Copied : ") && arrow != std::string::npos) {
      const fs::path target =
          QString::fromStdString(line.substr(arrow + 4)).trimmed().toStdString();
      QVERIFY2(gained.contains(QString::fromStdString(target.lexically_relative(pair.destination))),
               line.c_str());
    }
  }

  // The next run, from the killed tree each time.
  const std::string kept = pair.root + "/kept";
  QCOMPARE(QProcess::execute("cp", {"-a", QString::fromStdString(pair.destination),
                                    QString::fromStdString(kept)}),
           0);
  auto next = [&](int threads) {
    for (const std::string& side : {pair.destination, pair.logDir})
      fs::remove_all(side);
    fs::create_directories(pair.logDir);
    if (QProcess::execute("cp", {"-a", QString::fromStdString(kept),
                                 QString::fromStdString(pair.destination)}) != 0) {
      return Outcome{};
    }
    return pair.Copy(threads);
  };
  const Outcome alone = next(1);
  const Outcome pipelined = next(4);
  QCOMPARE(alone.exitCode, 0);
  QCOMPARE(alone.log.filter("Copied : ").size(), qsizetype{40 - kCopiedBefore});
  QCOMPARE(alone.destination, source);
  CompareOutcomes(pipelined, alone);
}

void TestThreadOutcomes::directoryRemovedBeforeItsTurn_data() {
  QTest::addColumn<bool>("unnamedFiles");
  QTest::newRow("temporary names") << false;
  QTest::newRow("unnamed files") << true;
}

// The directory of the last rows is removed (with the older file it held) before any of
// them takes its copy: with one thread at the first row's copy, pipelined once a worker
// holds a copy of one of them staged (in that directory, unnamed or under a temporary
// name) and the other workers are held the same before they name any. Each is copied
// afresh into the directory made again, as one thread copies it.
void TestThreadOutcomes::directoryRemovedBeforeItsTurn() {
  QFETCH(bool, unnamedFiles);
  auto run = [&](int threads) {
    // Each directory holds a file the same on both sides, which goes with it.
    CopyRig rig(
        "a/k:9:1;a/f1:3000:5;a/f2:3000:5;a/f3:3000:5;b/k:9:1;b/g1:3000:5;b/g2:3000:5;"
        "b/g3:3000:5",
        "a/k:9:1;b/k:9:1");
    PosixFileSystem real(unnamedFiles);
    WorkerGate gate(&real);
    // The rows come a directory at a time: the last row's directory is the other one.
    auto removed = [&rig] {
      const std::string& last = rig.state.StatusList.back().DestinationRelative();
      return rig.destination + "/" + last.substr(0, last.find('/'));
    };
    gate.holds = [&](const std::string& target) {
      return threads == 1 || target.starts_with(removed() + "/");
    };
    gate.ready = [&](const WorkerGate::Held& held) {
      return threads == 1 ? held.copying > 0 : held.staged > 0;
    };
    gate.act = [&] { fs::remove_all(removed()); };
    const EngineOutcome outcome = CopyOneWay(rig, gate, threads, rig.destination);
    rig.VerifyCopiedFiles();
    rig.VerifyNoTemporaries();
    return outcome;
  };
  const EngineOutcome alone = run(1);
  const EngineOutcome pipelined = run(4);
  QCOMPARE(alone.copied, int64_t{6});
  QCOMPARE(alone.failed, int64_t{0});
  QCOMPARE(alone.made, int64_t{1});
  CompareOutcomes(pipelined, alone);
}

QTEST_APPLESS_MAIN(TestThreadOutcomes)
#include "test_thread_outcomes.moc"

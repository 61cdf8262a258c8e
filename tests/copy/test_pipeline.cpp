// The copy with its pipeline at work: workers copy and name the rows ahead, each row's
// turn reports its own, and everything the operator sees and answers stays in row order.
#include <QtTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "copy/copy_engine.h"
#include "core/thread_count.h"
#include "keep/run_keeper.h"
#include "planning/copy_decision.h"
#include "support/copy_rig.h"
#include "support/gate.h"
#include "support/private_trash.h"
#include "support/sync_method_meta_type.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

namespace {

// The real file system, counting what the pipeline asks of it. A copy named from what
// a worker prepared is told apart from one made afresh.
class CountingFileSystem : public PosixFileSystem {
 public:
  explicit CountingFileSystem(bool unnamedFiles = true) : PosixFileSystem(unnamedFiles) {}

  std::atomic<int> prepared{0};
  std::atomic<int> namedPrepared{0};
  std::atomic<int> madeAfresh{0};

  std::unique_ptr<PreparedCopy> PrepareCopy(const std::string& source, const std::string& target,
                                            const std::string& stagingRoot) override {
    std::unique_ptr<PreparedCopy> copy = PosixFileSystem::PrepareCopy(source, target, stagingRoot);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++prepared;
    }
    preparedMore_.notify_all();
    return copy;
  }
  // Waits until the workers have prepared `count` copies, however long a loaded machine
  // takes; the pipeline's bounds leave them room for that many ahead of the copy's turn.
  void AwaitPrepared(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    preparedMore_.wait(lock, [&] { return prepared >= count; });
  }
  FsStatus CopyPrepared(PreparedCopy* copy, const std::string& source, const std::string& target,
                        const SeenFile& expected) override {
    // Each worker names its own: a copy made afresh on this thread meanwhile is no
    // prepared one.
    const int afreshBefore = afreshHere;
    FsStatus status = PosixFileSystem::CopyPrepared(copy, source, target, expected);
    namedPrepared += status.ok() && afreshHere == afreshBefore;
    return status;
  }
  FsStatus CopyFile(const std::string& source, const std::string& target,
                    const SeenFile& expected) override {
    ++madeAfresh;
    ++afreshHere;
    return PosixFileSystem::CopyFile(source, target, expected);
  }
  // Files taken from their names by workers: deleted, or moved into a trash.
  std::atomic<int> removedAhead{0};
  FsStatus DeleteFile(const std::string& path, const SeenFile& expected) override {
    return Removed(PosixFileSystem::DeleteFile(path, expected));
  }
  FsStatus MoveTo(const std::string& path, const std::string& newPath) override {
    return Removed(PosixFileSystem::MoveTo(path, newPath));
  }
  void AwaitRemovedAhead(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    preparedMore_.wait(lock, [&] { return removedAhead >= count; });
  }

 private:
  FsStatus Removed(FsStatus status) {
    if (status.ok() && std::this_thread::get_id() != made_) {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++removedAhead;
    }
    preparedMore_.notify_all();
    return status;
  }

  const std::thread::id made_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable preparedMore_;
  static thread_local int afreshHere;
};

// A copy rig whose engine works on the real file system itself (the rig's fault wrapper
// never pipelines), with the worker count given.
struct PipelineRig : CopyRig {
  CountingFileSystem real;
  CopyEngine pipelined{state, window, controls, controls, planner.Plan(), real, log};

  PipelineRig(const std::string& sourceLayout, const std::string& destinationLayout, int threads)
      : CopyRig(sourceLayout, destinationLayout) {
    state.WorkerThreads = threads;
  }

  // The target path of row `index` of the list as it is now.
  std::string TargetOf(const StatusRow& row) const {
    return destination + "/" + row.DestinationRelative();
  }
};

// Files in nested directories: some replace older ones, some are equal, and the new
// ones lie in directories that do not exist yet.
std::pair<std::string, std::string> Layouts(int files, bool destinationOnlyFiles) {
  std::string source, destination;
  for (int k = 0; k < files; ++k) {
    const bool known = k % 3 == 0 || k % 4 == 0;
    const std::string path = "a" + std::to_string(k % 5) +
                             (known ? "/b" + std::to_string(k % 4)
                                    : "/n" + std::to_string(k % 4) + "/m" + std::to_string(k % 2)) +
                             "/f" + std::to_string(k);
    const std::string size = std::to_string(1 + k % 17 * 100);
    source += path + ":" + size + ":" + (k % 3 == 0 ? "5" : "3") + ";";
    if (k % 3 == 0)
      destination += path + ":7:1;";  // replaced
    else if (k % 4 == 0)
      destination += path + ":" + size + ":3;";  // equal
    // Beside the source's files and in directories of their own, nested, which go.
    if (destinationOnlyFiles && k % 9 == 0)
      destination += (k % 2 == 0 ? "a" + std::to_string(k % 5)
                                 : "z" + std::to_string(k % 3) + "/y" + std::to_string(k % 4)) +
                     "/g" + std::to_string(k) + ":3:4;";
  }
  return {source, destination};
}

thread_local int CountingFileSystem::afreshHere = 0;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy rig whose workers copy through the fault file system, so that a test can hold
// them back; what is replaced goes to a trash of the rig's own where `keep` says so.
struct GatedRig : CopyRig {
  bool pipelining = (fs.pipelines = true);  // before the keeper looks at it
  RunKeeper keeper{fs, {dir.path().toStdString() + "/data", JournalDirOf(home)}};
  CopyEngine gated{state, window, controls, controls, planner.Plan(), keeper.Disk(), log};

  GatedRig(const std::string& sourceLayout, const std::string& destinationLayout, int threads,
           bool keep)
      : CopyRig(sourceLayout, destinationLayout) {
    state.WorkerThreads = threads;
    state.KeepInTrash = keep;
    gated.UseKeeper(&keeper);
  }
  void Finish() {
    window.finishEnabled = true;
    gated.FinishButtonClick();
  }
  std::string Trashed() const { return dir.path().toStdString() + "/data/Trash/files"; }
  std::string TargetOf(const StatusRow& row) const {
    return destination + "/" + row.DestinationRelative();
  }
};

// A row one way copies: the destination lacks the file or has an older one.
bool Copies(const StatusRow& row) {
  return row.Status == StatusWord::kMissing || row.Status == StatusWord::kNewer;
}

// The log's line for a row copied, with the roots as the rig shows them.
QString CopiedLine(const StatusRow& row) {
  return "Copied : SRC/" + QString::fromStdString(row.SourceRelative()) + " => DST/" +
         QString::fromStdString(row.DestinationRelative());
}

// `count` files in one directory, "d/f00" on; every third replaces an older one.
std::pair<std::string, std::string> OneDirectory(int count) {
  std::string source, destination;
  for (int k = 0; k < count; ++k) {
    const std::string path = "d/f" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    source += path + ":" + std::to_string(100 + k) + ":5;";
    if (k % 3 == 0)
      destination += path + ":7:1;";
  }
  return {source, destination + "d/keep:3:1;"};
}

}  // namespace

class TestPipeline : public QObject {
  Q_OBJECT

 private slots:
  void threadCount_data();
  void threadCount();
  void threadCountFollowsTheAffinityMask();
  void preparedCopy_data();
  void preparedCopy();
  void sameOutcomeAsOneThread_data();
  void sameOutcomeAsOneThread();
  void failedRowInTheMiddle_data();
  void failedRowInTheMiddle();
  void stoppedWhileWorkersPrepare_data();
  void stoppedWhileWorkersPrepare();
  void optionChangedWhileRunning_data();
  void optionChangedWhileRunning();
  void stoppedWhileWorkersAhead_data();
  void stoppedWhileWorkersAhead();
  void failedRowHoldsBackNewRows_data();
  void failedRowHoldsBackNewRows();
  void workersSpreadOverDirectories_data();
  void workersSpreadOverDirectories();
  void stoppedWhileDirectoriesMadeAhead();
};

// -1 in `expected`: the default, the usable cores at most 32.
void TestPipeline::threadCount_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<int>("expected");
  QTest::newRow("one") << QByteArray("1") << 1;
  QTest::newRow("four") << QByteArray("4") << 4;
  QTest::newRow("the most") << QByteArray("64") << 64;
  QTest::newRow("too many") << QByteArray("65") << -1;
  QTest::newRow("far too many") << QByteArray("99999999999999999999") << -1;
  QTest::newRow("zero") << QByteArray("0") << -1;
  QTest::newRow("negative") << QByteArray("-2") << -1;
  QTest::newRow("with a tail") << QByteArray("4x") << -1;
  QTest::newRow("spaced") << QByteArray(" 4") << -1;
  QTest::newRow("empty") << QByteArray("") << -1;
}

void TestPipeline::threadCount() {
  QFETCH(QByteArray, value);
  QFETCH(int, expected);
  const int byDefault = WorkerThreadCount(nullptr);
  QVERIFY(byDefault >= 1 && byDefault <= 32);
  QCOMPARE(WorkerThreadCount(value.constData()), expected == -1 ? byDefault : expected);
}

// `taskset -c 0` must give one worker, that is today's sequential copy.
void TestPipeline::threadCountFollowsTheAffinityMask() {
  cpu_set_t saved;
  QCOMPARE(sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved))
    ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
  const int pinned = WorkerThreadCount(nullptr);
  const int chosen = WorkerThreadCount("3");
  sched_setaffinity(0, sizeof saved, &saved);
  QCOMPARE(pinned, 1);
  QCOMPARE(chosen, 3);
}

// One copy prepared ahead, then something happens before its turn. `fresh`: the turn
// must copy the source as it is now, since what was prepared is no longer it.
void TestPipeline::preparedCopy_data() {
  QTest::addColumn<QString>("between");
  QTest::addColumn<bool>("fresh");
  QTest::newRow("nothing") << "" << false;
  QTest::newRow("target's directory made only at the turn") << "mkdir" << false;
  QTest::newRow("source rewritten, its size and time put back") << "rewrite" << true;
  QTest::newRow("source replaced by another file") << "replace" << true;
  QTest::newRow("source's mode changed") << "chmod" << true;
  QTest::newRow("source replaced by a link") << "link" << true;
  QTest::newRow("temporary name, nothing") << "named" << false;
  QTest::newRow("temporary name, its directory removed and made again") << "rmdir" << true;
  QTest::newRow("its directory removed and made again") << "rmdir unnamed" << false;
}

void TestPipeline::preparedCopy() {
  QFETCH(QString, between);
  QFETCH(bool, fresh);
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  const std::string source = root + "/src/f", destination = root + "/dst";
  WriteFile(source, 5, kBaseTime, 'a');
  fs::create_directories(destination);
  const bool newDir = between == "mkdir";
  // Where the file system has no unnamed files, the copy waits under a temporary name in
  // the target's directory, which goes with the directory.
  const bool named = between == "named" || between == "rmdir";
  const bool removed = between.startsWith("rmdir");
  const std::string target = destination + (newDir ? "/n/m/f" : named || removed ? "/t/f" : "/f");
  if (named || removed)
    fs::create_directories(destination + "/t");
  CountingFileSystem real(!named);

  std::unique_ptr<PreparedCopy> prepared = real.PrepareCopy(source, target, destination);
  QVERIFY(prepared != nullptr);
  // Nothing of it has a name yet, here or anywhere above, but a temporary one.
  QStringList listed = Listing(destination);
  if (named) {
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0], QString("t/"));
    QVERIFY(IsCopyTemporaryName(listed[1].mid(2).toStdString()));
    listed.clear();
  } else if (removed) {
    QCOMPARE(listed, QStringList{"t/"});
    listed.clear();
  }
  QCOMPARE(listed, QStringList{});
  struct stat was {};
  QCOMPARE(stat(source.c_str(), &was), 0);
  if (between == "rewrite") {
    WriteFile(source, 5, kBaseTime, 'b');
  } else if (between == "replace") {
    WriteFile(source + ".new", 5, kBaseTime, 'c');
    QCOMPARE(rename((source + ".new").c_str(), source.c_str()), 0);
  } else if (between == "chmod") {
    QCOMPARE(chmod(source.c_str(), 0600), 0);
  } else if (removed) {
    fs::remove_all(destination + "/t");
  } else if (between == "link") {
    WriteFile(root + "/elsewhere", 5, kBaseTime, 'd');
    QCOMPARE(unlink(source.c_str()), 0);
    QCOMPARE(symlink((root + "/elsewhere").c_str(), source.c_str()), 0);
  }

  if (newDir || removed) {
    // Offered while the directory is missing it stays unspent, as the engine expects.
    QCOMPARE(real.CopyPrepared(prepared.get(), source, target, SeenFile::Absent()).error(), ENOENT);
    fs::create_directories(fs::path(target).parent_path());
  }
  QVERIFY(real.CopyPrepared(prepared.get(), source, target, SeenFile::Absent()).ok());
  QCOMPARE(real.madeAfresh.load(), fresh ? 1 : 0);
  if (between == "link") {
    QCOMPARE(fs::read_symlink(target).string(), root + "/elsewhere");
  } else {
    QCOMPARE(Contents(target), Contents(source));
    struct stat now {
    }, copy{};
    QCOMPARE(stat(source.c_str(), &now), 0);
    QCOMPARE(stat(target.c_str(), &copy), 0);
    QCOMPARE(copy.st_mode, now.st_mode);
    QCOMPARE(copy.st_mtim.tv_sec, now.st_mtim.tv_sec);
  }
  // Spent: offered again it copies afresh rather than name a file twice.
  const int before = real.madeAfresh.load();
  QCOMPARE(real.CopyPrepared(prepared.get(), source, target, SeenFile::Absent()).error(),
           FsStatus::kTargetChanged);
  QCOMPARE(real.madeAfresh.load(), before + 1);
  prepared.reset();
  QCOMPARE(Listing(destination).filter(".bq-"), QStringList{});
  QCOMPARE(Listing(destination).filter(".bramblequist-"), QStringList{});
}

void TestPipeline::sameOutcomeAsOneThread_data() {
  QTest::addColumn<bq::SyncMethodKind>("method");
  QTest::addColumn<int>("option");
  QTest::addColumn<bool>("keep");
  const int newerOrMissing = int(CopyOption::kUpdateNewerOrMissing);
  QTest::newRow("one way") << SyncMethodKind::kOneWay << newerOrMissing << false;
  QTest::newRow("full synchronise")
      << SyncMethodKind::kFullSync << int(CopyOption::kUpdateAll) << false;
  QTest::newRow("master synchronise") << SyncMethodKind::kMasterSync << newerOrMissing << false;
  QTest::newRow("master synchronise, kept in the trash")
      << SyncMethodKind::kMasterSync << newerOrMissing << true;
}

// The same trees, log, window history and counts whatever the worker count: the
// pipeline changes when the work is done, never what is done nor in which order.
void TestPipeline::sameOutcomeAsOneThread() {
  QFETCH(bq::SyncMethodKind, method);
  QFETCH(int, option);
  QFETCH(bool, keep);
  const auto [sourceLayout, destinationLayout] = Layouts(300, true);
  struct Outcome {
    QStringList source, destination, log, tips, memoFirsts, memo1, trash;
    std::vector<int> progress;
    int64_t copied = 0, made = 0;
    int removedAhead = 0;
  };
  auto run = [&, sourceLayout = sourceLayout, destinationLayout = destinationLayout](
                 int threads, Outcome* outcome, int* namedPrepared, int* prepared) {
    PipelineRig rig(sourceLayout, destinationLayout, threads);
    const std::string data = rig.dir.path().toStdString() + "/data";
    RunKeeper keeper{rig.real, {data, JournalDirOf(rig.home)}};
    CopyEngine kept{rig.state,          rig.window,    rig.controls, rig.controls,
                    rig.planner.Plan(), keeper.Disk(), rig.log};
    kept.UseKeeper(&keeper);
    rig.state.KeepInTrash = keep;
    CopyEngine& engine = keep ? kept : rig.pipelined;
    rig.controls.option = CopyOption(option);
    rig.Run(method);
    size_t firstDeletion = 0;  // none: no pump has that number
    for (size_t i = rig.state.StatusList.size(); i-- > 0;) {
      if (IsDeletionRow(method, rig.state.StatusList[i].Status))
        firstDeletion = i;
    }
    if (threads > 1) {
      // The first turn waits for the workers to get ahead, so that some turns surely take
      // what they prepared, however the machine shares its cores out; the first deletion
      // row's turn, for the workers to delete some.
      rig.window.onPump = [&rig, keep, firstDeletion, pumps = size_t{0}]() mutable {
        if (++pumps == 1)
          rig.real.AwaitPrepared(12);
        if (pumps == firstDeletion && !keep)
          rig.real.AwaitRemovedAhead(5);
      };
    }
    rig.window.finishEnabled = true;
    engine.FinishButtonClick();
    rig.VerifyCopiedFiles();
    rig.VerifyNoTemporaries();
    outcome->source = Listing(rig.source);
    outcome->destination = Listing(rig.destination);
    outcome->log = rig.Log();
    for (const std::string& tip : rig.window.trayTips)
      outcome->tips << QString::fromStdString(tip);
    for (const std::string& line : rig.window.memo1Firsts)
      outcome->memoFirsts << QString::fromStdString(line);
    for (const std::string& line : rig.window.memo1)
      outcome->memo1 << QString::fromStdString(line);
    outcome->progress = rig.window.progressValues;
    outcome->copied = engine.FilesCopied();
    outcome->made = engine.DirectoriesCreated();
    outcome->trash = TrashHeld(data + "/Trash", rig.destination);
    outcome->removedAhead = rig.real.removedAhead;
    *namedPrepared = rig.real.namedPrepared;
    *prepared = rig.real.prepared;
  };
  Outcome one, four;
  int namedOne = 0, preparedOne = 0, namedFour = 0, preparedFour = 0;
  run(1, &one, &namedOne, &preparedOne);
  run(4, &four, &namedFour, &preparedFour);
  // One thread is the sequential copy: nothing prepared.
  QCOMPARE(preparedOne, 0);
  QCOMPARE(namedOne, 0);
  QVERIFY(namedFour > 0);
  QVERIFY(one.copied > 150);
  QVERIFY(one.made > 10);
  QCOMPARE(four.source, one.source);
  QCOMPARE(four.destination, one.destination);
  QCOMPARE(four.log, one.log);
  QCOMPARE(four.tips, one.tips);
  QCOMPARE(four.memoFirsts, one.memoFirsts);
  QCOMPARE(four.memo1, one.memo1);
  QCOMPARE(four.progress, one.progress);
  QCOMPARE(four.copied, one.copied);
  QCOMPARE(four.made, one.made);
  QCOMPARE(four.trash, one.trash);
  QCOMPARE(one.removedAhead, 0);
  if (method == SyncMethodKind::kMasterSync) {
    // Every file of the destination's own went, by workers too where nothing is kept;
    // their directories with them, but those the source holds.
    QVERIFY(keep ? four.removedAhead == 0 : four.removedAhead >= 5);
    QCOMPARE(one.log.filter("Deleted : ").size(), 34);
    QCOMPARE(one.trash.filter(QRegularExpression("^(z|a./g)")).size(), keep ? 34 : 0);
    QVERIFY(!one.destination.filter(QRegularExpression("^a[0-4]/$")).isEmpty());
    QVERIFY(one.destination.filter(QRegularExpression("(^z|/g)")).isEmpty());
  }
}

void TestPipeline::failedRowInTheMiddle_data() {
  QTest::addColumn<QString>("cause");
  QTest::addColumn<QList<int>>("answers");
  QTest::addColumn<bool>("mend");    // at the box, the operator puts a file back in place
  QTest::addColumn<int>("outcome");  // 0 failed and left, 1 failed and the rest stopped,
                                     // 2 copied on Retry
  const int retry = int(BoxAnswer::kRetry), ignore = int(BoxAnswer::kIgnore),
            abort = int(BoxAnswer::kAbort), closed = int(BoxAnswer::kOk);
  QTest::newRow("target changed, Abort") << "target" << QList<int>{abort} << false << 1;
  QTest::newRow("target changed, Ignore") << "target" << QList<int>{ignore} << false << 0;
  QTest::newRow("target changed, box closed") << "target" << QList<int>{closed} << false << 0;
  QTest::newRow("target changed, Retry, Ignore")
      << "target" << QList<int>{retry, ignore} << false << 0;
  QTest::newRow("source a FIFO, Abort") << "fifo" << QList<int>{abort} << false << 1;
  QTest::newRow("source a FIFO, Ignore") << "fifo" << QList<int>{ignore} << false << 0;
  QTest::newRow("source a FIFO, mended, Retry") << "fifo" << QList<int>{retry} << true << 2;
}

// A row a third of the way down fails while the workers are at the rows after it: the box
// names that row, the rows before are copied, and the rows after are copied or, on Abort,
// only those the workers had named by then are, each of them in the log; nothing else is
// left behind.
void TestPipeline::failedRowInTheMiddle() {
  QFETCH(QString, cause);
  QFETCH(QList<int>, answers);
  QFETCH(bool, mend);
  QFETCH(int, outcome);
  const auto [sourceLayout, destinationLayout] = Layouts(240, false);
  PipelineRig rig(sourceLayout, destinationLayout, 4);
  rig.Run(SyncMethodKind::kOneWay);
  const StatusRows rows = rig.state.StatusList;
  size_t failing = rows.size() / 3;
  while (rows[failing].Status != StatusWord::kNewer)
    ++failing;
  const std::string source = rig.source + "/" + rows[failing].SourceRelative();
  const std::string target = rig.TargetOf(rows[failing]);
  const std::string sourceBytes = Contents(source);
  if (cause == "target") {
    WriteFile(target, 7, kBaseTime + 40, 'n');  // saved after the scan
  } else {
    QCOMPARE(unlink(source.c_str()), 0);
    QCOMPARE(mkfifo(source.c_str(), 0644), 0);
  }
  const std::string failedTarget = Contents(target);
  std::map<std::string, std::string> before;  // every target's bytes before the copy
  for (const StatusRow& row : rows) {
    if (!row.IsHeader())
      before[rig.TargetOf(row)] = Contents(rig.TargetOf(row));
  }
  for (int answer : answers)
    rig.window.answers.push_back(BoxAnswer(answer));
  rig.window.onBox = [&](const std::string&) {
    // Nothing is awaited here: the failure holds the workers back until this answer, and
    // how far they had come by then is the machine's affair (failedRowHoldsBackNewRows
    // looks at the hold itself).
    if (mend) {
      unlink(source.c_str());
      WriteFile(source, int64_t(sourceBytes.size()), kBaseTime + 10, 'x');
    }
  };
  rig.window.finishEnabled = true;
  rig.pipelined.FinishButtonClick();

  QCOMPARE(int(rig.window.messages.size()), int(answers.size()));
  for (const std::string& box : rig.window.messages)
    QVERIFY(box.starts_with("Copying failed!\nSource: " + source + "\nDestination: " + target));
  QStringList log{"Session date"};
  int copied = 0;
  int namedAfterAbort = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const StatusRow& row = rows[i];
    if (row.IsHeader())
      continue;
    const std::string to = rig.TargetOf(row);
    const QString line = QString::fromStdString(row.SourceRelative());
    if (i == failing) {
      if (outcome == 2) {
        QCOMPARE(Contents(to), Contents(source));
        log << "Copied : SRC/" + line + " => DST/" + line;
        ++copied;
      } else {
        QCOMPARE(Contents(to), failedTarget);
        if (answers.last() == int(BoxAnswer::kIgnore))
          log << "Failed copy : SRC/" + line + " => DST/" + line;
      }
    } else if (i > failing && outcome == 1 && Contents(to) == before[to]) {
      // Abort: later rows not named keep what they held, and those that held nothing
      // stay free.
      QCOMPARE(fs::exists(fs::symlink_status(to)), !before[to].empty());
    } else {
      namedAfterAbort += i > failing && outcome == 1;
      QCOMPARE(Contents(to), Contents(rig.source + "/" + row.SourceRelative()));
      log << "Copied : SRC/" + line + " => DST/" + line;
      ++copied;
    }
  }
  QVERIFY(copied > 0);
  // Workers never run further ahead of the turn than the copies they may hold.
  QVERIFY(namedAfterAbort <= int(CopyPipeline::MostHeld(4)));
  log << "Total files copied : " + QString::number(copied);
  QStringList logged = rig.Log();
  logged.removeIf([](const QString& l) { return l.startsWith("Directories created : "); });
  if (outcome != 2)
    log << "Files failed : 1";
  QCOMPARE(logged, log);
  QCOMPARE(rig.pipelined.FilesCopied(), int64_t{copied});
  QCOMPARE(rig.pipelined.RowsFailed(), int64_t{outcome == 2 ? 0 : 1});
  rig.VerifyNoTemporaries();
  QVERIFY(!rig.state.Busy);
}

void TestPipeline::stoppedWhileWorkersPrepare_data() {
  QTest::addColumn<bool>("closing");  // the application closes rather than Escape
  QTest::newRow("Escape") << false;
  QTest::newRow("application closing") << true;
}

// Stopped a few rows in, with the workers at work on many rows after: the log names every
// row they had named, and only those; nothing else is left.
void TestPipeline::stoppedWhileWorkersPrepare() {
  QFETCH(bool, closing);
  const auto [sourceLayout, destinationLayout] = Layouts(240, false);
  PipelineRig rig(sourceLayout, destinationLayout, 4);
  rig.Run(SyncMethodKind::kOneWay);
  const StatusRows rows = rig.state.StatusList;
  int pumps = 0;
  rig.window.onPump = [&] {
    if (!rig.state.Busy || ++pumps != 5)
      return;
    rig.real.AwaitPrepared(12);
    if (closing)
      rig.window.closing = true;
    else
      rig.state.AbortRequested = true;
  };
  rig.window.finishEnabled = true;
  rig.pipelined.FinishButtonClick();

  const QStringList log = rig.Log();
  if (!closing)
    QCOMPARE(log.last(), QString("The operation was aborted."));
  // Equal files have no rows: the rows' twins are what the copy made, in row order.
  QStringList named;
  for (const StatusRow& row : rows) {
    const std::string to = rig.TargetOf(row);
    if (!row.IsHeader() && fs::exists(to) &&
        Contents(to) == Contents(rig.source + "/" + row.SourceRelative())) {
      const QString line = QString::fromStdString(row.SourceRelative());
      named << "Copied : SRC/" + line + " => DST/" + line;
    }
  }
  QVERIFY(named.size() >= 5);
  QCOMPARE(log.filter("Copied : "), named);
  QCOMPARE(rig.pipelined.FilesCopied(), int64_t(named.size()));
  rig.VerifyNoTemporaries();
  QVERIFY(!rig.state.Busy);
}

void TestPipeline::optionChangedWhileRunning_data() {
  QTest::addColumn<bool>("deletes");
  QTest::newRow("copy option") << false;
  QTest::newRow("Delete files unticked") << true;
}

// The operator narrows the copy option, or unticks "Delete files", while the copy runs:
// rows the workers did under the old choice are reported as done, and those the new one
// leaves out that no worker had done stay as they were.
void TestPipeline::optionChangedWhileRunning() {
  QFETCH(bool, deletes);
  // More rows than the workers may do ahead, so that the change leaves some out.
  const int files = 3 * int(CopyPipeline::MostHeld(4));
  auto [sourceLayout, destinationLayout] = Layouts(files, false);
  if (deletes) {
    sourceLayout = "d/keep:3:1;";
    destinationLayout.clear();
    for (int k = 0; k < files; ++k)
      destinationLayout += "e" + std::to_string(k % 4) + "/f" + std::to_string(k) + ":3:2;";
  }
  PipelineRig rig(sourceLayout, destinationLayout, 4);
  rig.controls.option = CopyOption::kUpdateNewerOrMissing;
  rig.Run(deletes ? SyncMethodKind::kMasterSync : SyncMethodKind::kOneWay);
  const StatusRows rows = rig.state.StatusList;
  int pumps = 0;
  rig.window.onPump = [&] {
    if (++pumps != 3)
      return;
    if (deletes) {
      rig.real.AwaitRemovedAhead(12);
      rig.controls.deleteFiles = false;
    } else {
      rig.real.AwaitPrepared(12);
      rig.controls.option = CopyOption::kUpdateOnlyNewer;
    }
  };
  rig.window.finishEnabled = true;
  rig.pipelined.FinishButtonClick();

  // Rows the change takes out: missing files no longer copied, or files no longer deleted.
  int changedDone = 0, changedLeft = 0;
  const QStringList lines = rig.Log().filter(QRegularExpression("^(Copied|Deleted) : "));
  for (const StatusRow& row : rows) {
    const QString line = QString::fromStdString(row.SourceRelative());
    if (row.Status == StatusWord::kMissing || row.Status == StatusWord::kToDelete) {
      const bool exists = fs::exists(rig.TargetOf(row));
      const bool done = deletes ? !exists : exists;
      QCOMPARE(lines.contains(deletes ? "Deleted : DST/" + line
                                      : "Copied : SRC/" + line + " => DST/" + line),
               done);
      (done ? changedDone : changedLeft) += 1;
    } else if (row.Status == StatusWord::kNewer) {
      QVERIFY(lines.contains("Copied : SRC/" + line + " => DST/" + line));
      QCOMPARE(Contents(rig.TargetOf(row)), Contents(rig.source + "/" + row.SourceRelative()));
    }
  }
  QVERIFY(changedDone <= 3 + int(CopyPipeline::MostHeld(4)));
  QVERIFY(changedLeft > 50);
  rig.VerifyNoTemporaries();
}

void TestPipeline::stoppedWhileWorkersAhead_data() {
  QTest::addColumn<bool>("keep");
  QTest::addColumn<bool>("deletes");
  QTest::newRow("keeping off") << false << false;
  QTest::newRow("replaced files kept in the trash") << true << false;
  QTest::newRow("a mirror's deletions") << false << true;
}

// Escape at the third row's turn, once the workers have named (or deleted) twenty rows
// ahead of it: the log names exactly the rows whose copies the destination gained and
// the files it lost, in row order, each replaced one is in the trash, the
// rows no worker did are as the scan saw them, and no directory a deletion emptied stays
// but those the source holds.
void TestPipeline::stoppedWhileWorkersAhead() {
  QFETCH(bool, keep);
  QFETCH(bool, deletes);
  auto [sourceLayout, destinationLayout] = OneDirectory(60);
  if (deletes) {
    // The source keeps one file of d; the mirror deletes the rest and the e directories,
    // more than the workers may do ahead of a turn.
    sourceLayout = "d/keep:3:1;";
    for (int k = 0; k < 3 * int(CopyPipeline::MostHeld(4)); ++k) {
      destinationLayout += (k % 3 == 0 ? "d/x" : "e" + std::to_string(k % 2) + "/f") +
                           std::to_string(k) + ":" + std::to_string(10 + k) + ":2;";
    }
  }
  GatedRig rig(sourceLayout, destinationLayout, 4, keep);
  rig.Run(deletes ? SyncMethodKind::kMasterSync : SyncMethodKind::kOneWay);
  const StatusRows rows = rig.state.StatusList;
  Gate done;
  rig.fs.onNamed = rig.fs.onRemoved = [&](const std::string&, const FsStatus& outcome) {
    if (outcome.ok())
      done.Count();
  };
  int pumps = 0;
  rig.window.onPump = [&] {
    if (++pumps != 2)
      return;
    done.WaitFor(22);
    rig.state.AbortRequested = true;
  };
  rig.Finish();

  QStringList twins;
  int replacedNamed = 0, deleted = 0;
  for (const StatusRow& row : rows) {
    const std::string to = rig.TargetOf(row);
    if (row.Status == StatusWord::kToDelete) {
      if (!fs::exists(to)) {
        twins << "Deleted : DST/" + QString::fromStdString(row.DestinationRelative());
        ++deleted;
      } else {
        QCOMPARE(int64_t(fs::file_size(to)), row.Target.size);
      }
      continue;
    }
    if (row.IsHeader() || !Copies(row))
      continue;
    const bool replacing = row.Target.Exists();
    if (fs::exists(to) && Contents(to) == Contents(rig.source + "/" + row.SourceRelative())) {
      twins << CopiedLine(row);
      replacedNamed += replacing;
    } else {
      QCOMPARE(fs::exists(to), replacing);
      if (replacing)
        QCOMPARE(int64_t(fs::file_size(to)), row.Target.size);
    }
  }
  QVERIFY(twins.size() >= 22);
  QCOMPARE(rig.Log().filter(QRegularExpression("^(Copied|Deleted) : ")), twins);
  QCOMPARE(rig.gated.FilesCopied(), int64_t(twins.size() - deleted));
  QCOMPARE(rig.Log().last(), QString("The operation was aborted."));
  int kept = 0;
  if (fs::exists(rig.Trashed())) {
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(rig.Trashed()))
      ++kept;
  }
  QCOMPARE(kept, keep ? replacedNamed + deleted : 0);
  QVERIFY(deletes ? deleted >= 22 && deleted < 36 + int(CopyPipeline::MostHeld(4))
                  : replacedNamed > 0);
  for (const auto& entry : fs::recursive_directory_iterator(rig.destination)) {
    const fs::path relative = entry.path().lexically_relative(rig.destination);
    QVERIFY2(
        !entry.is_directory() || !fs::is_empty(entry.path()) || fs::exists(rig.source / relative),
        entry.path().c_str());
  }
  rig.VerifyCopiedFiles();
  rig.VerifyNoTemporaries();
  QVERIFY(!rig.state.Busy);
}

void TestPipeline::failedRowHoldsBackNewRows_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("deletes");
  QTest::newRow("Abort") << int(BoxAnswer::kAbort) << false;
  QTest::newRow("Ignore") << int(BoxAnswer::kIgnore) << false;
  QTest::newRow("Retry, mended") << int(BoxAnswer::kRetry) << false;
  QTest::newRow("a deletion, Abort") << int(BoxAnswer::kAbort) << true;
  QTest::newRow("a deletion, Ignore") << int(BoxAnswer::kIgnore) << true;
  QTest::newRow("a deletion, Retry, mended") << int(BoxAnswer::kRetry) << true;
}

// The eleventh file's row fails on a worker while the other worker is at the next one:
// no worker starts a row from then until the operator has answered the box. Abort then
// starts none at all and reports the next row, which was done; Ignore and Retry go on
// with every row after it. A deletion fails where the file is no longer the one the
// scan saw, which refuses root too.
void TestPipeline::failedRowHoldsBackNewRows() {
  QFETCH(int, answer);
  QFETCH(bool, deletes);
  auto [sourceLayout, destinationLayout] = OneDirectory(40);
  if (deletes) {
    sourceLayout = "d/keep:3:1;";
    destinationLayout = sourceLayout;
    for (int k = 0; k < 40; ++k)
      destinationLayout += "d/f" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ":" +
                           std::to_string(100 + k) + ":2;";
  }
  GatedRig rig(sourceLayout, destinationLayout, 2, false);
  rig.Run(deletes ? SyncMethodKind::kMasterSync : SyncMethodKind::kOneWay);
  std::vector<StatusRow> files;
  for (const StatusRow& row : rig.state.StatusList) {
    if (!row.IsHeader() && (Copies(row) || row.Status == StatusWord::kToDelete))
      files.push_back(row);
  }
  QCOMPARE(int(files.size()), 40);
  const std::string failing = rig.TargetOf(files[10]), next = rig.TargetOf(files[11]);
  struct stat seen {};
  QCOMPARE(lstat(failing.c_str(), &seen), 0);
  auto mend = [&] {
    WriteFile(failing, seen.st_size, seen.st_mtim.tv_sec);
    const struct timespec times[2] = {seen.st_mtim, seen.st_mtim};
    utimensat(AT_FDCWD, failing.c_str(), times, AT_SYMLINK_NOFOLLOW);
  };
  if (deletes)
    WriteFile(failing, 7, kBaseTime + 40, 'n');  // saved after the scan
  else
    rig.fs.failCopy = {failing};
  Gate started, nextStarted, nextDone, nextMayGo;
  // Rows a worker starts: the turn's own deletions are not counted.
  auto onStart = [&, turn = std::this_thread::get_id()](const std::string& target) {
    if (std::this_thread::get_id() == turn)
      return;
    started.Count();
    if (target == next) {
      nextStarted.Count();
      nextMayGo.Pass();
    }
    if (deletes && target == failing)
      nextStarted.WaitFor(1);  // the other worker is at the next row
  };
  rig.fs.onPrepare = rig.fs.onDelete = onStart;
  rig.fs.onNamed = rig.fs.onRemoved = [&](const std::string& target, const FsStatus&) {
    if (target == failing && !deletes)
      nextStarted.WaitFor(1);
    if (target == next)
      nextDone.Count();
  };
  // The turn waits at its first row until the workers are at both rows, so that neither
  // is the turn's own.
  bool waited = false;
  rig.window.onPump = [&] {
    if (!std::exchange(waited, true))
      nextStarted.WaitFor(1);
  };
  int startedAtBox = -1, startedAfterBox = -1;
  rig.window.answers.push_back(BoxAnswer(answer));
  rig.window.onBox = [&](const std::string&) {
    startedAtBox = started.Counted();
    nextMayGo.Open();
    nextDone.WaitFor(1);
    startedAfterBox = started.Counted();
    if (answer == int(BoxAnswer::kRetry))
      deletes ? mend() : rig.fs.failCopy.clear();
  };
  rig.Finish();

  QCOMPARE(int(rig.window.messages.size()), 1);
  QVERIFY(rig.window.messages[0].starts_with(deletes ? "Delete failed!\n" + failing + "\n"
                                                     : "Copying failed!\nSource: " + rig.source +
                                                           "/" + files[10].SourceRelative() +
                                                           "\nDestination: " + failing));
  // The first twelve rows (but those the turn reached before a worker), and nothing more
  // while the box was open.
  QVERIFY(startedAtBox >= 10 && startedAtBox <= 12);
  QCOMPARE(startedAfterBox, startedAtBox);
  QStringList expected;
  for (size_t k = 0; k < files.size(); ++k) {
    const StatusRow& row = files[k];
    const std::string to = rig.TargetOf(row);
    const QString destination = "DST/" + QString::fromStdString(row.DestinationRelative());
    if (answer == int(BoxAnswer::kAbort) && k > 11) {
      QCOMPARE(fs::exists(to), row.Target.Exists());  // never started
      if (deletes)
        QCOMPARE(int64_t(fs::file_size(to)), row.Target.size);
      continue;
    }
    if (k != 10 || answer == int(BoxAnswer::kRetry)) {
      if (deletes) {
        expected << "Deleted : " + destination;
        QVERIFY(!fs::exists(to));
      } else {
        expected << CopiedLine(row);
        QCOMPARE(Contents(to), Contents(rig.source + "/" + row.SourceRelative()));
      }
    } else {
      if (deletes)
        QCOMPARE(int64_t(fs::file_size(to)), int64_t{7});
      if (answer == int(BoxAnswer::kIgnore)) {
        expected << (deletes ? "Failed delete : " + destination
                             : "Failed copy : SRC/" + QString::fromStdString(row.SourceRelative()) +
                                   " => " + destination);
      }
    }
  }
  if (answer == int(BoxAnswer::kAbort))
    QCOMPARE(started.Counted(), startedAtBox);
  QStringList logged =
      rig.Log().filter(QRegularExpression("^(Copied|Failed copy|Deleted|Failed delete) : "));
  QCOMPARE(logged, expected);
  QCOMPARE(rig.gated.RowsFailed(), int64_t{answer == int(BoxAnswer::kRetry) ? 0 : 1});
  rig.VerifyNoTemporaries();
}

void TestPipeline::workersSpreadOverDirectories_data() {
  QTest::addColumn<int>("directories");
  QTest::addColumn<int>("secondStarts");
  QTest::newRow("two directories: the other one") << 2 << 5;
  QTest::newRow("one directory: shared") << 1 << 1;
}

// While one worker is at a directory's first file, the other starts the next directory
// rather than the same one's next file (the kernel would make them take turns), but
// shares a directory that is all there is. Every result still comes to its own row.
void TestPipeline::workersSpreadOverDirectories() {
  QFETCH(int, directories);
  QFETCH(int, secondStarts);
  std::vector<PipelineJob> jobs;
  for (size_t k = 0; k < 10; ++k)
    jobs.push_back({k, 0, 0, static_cast<uint32_t>(k * directories / 10)});
  Gate secondStarted;
  std::atomic<int> second{-1};
  CopyPipeline pipeline(std::move(jobs),
                        [&](const PipelineJob& job, PipelineWork&) -> std::unique_ptr<RowOutcome> {
                          int none = -1;
                          if (job.row == 0)
                            secondStarted.WaitFor(1);
                          else if (second.compare_exchange_strong(none, int(job.row)))
                            secondStarted.Count();
                          // The row's number stands in the outcome's source, so that it tells its
                          // row.
                          auto result = std::make_unique<RowOutcome>();
                          result->source = std::to_string(job.row);
                          return result;
                        },
                        {2, 16, 1 << 20});
  secondStarted.WaitFor(1);  // else the turn may reach rows before any worker
  for (size_t k = 0; k < 10; ++k) {
    // A row no worker had started yet is the turn's own: nullptr.
    const std::unique_ptr<RowOutcome> taken = pipeline.Take(k);
    if (taken != nullptr)
      QCOMPARE(taken->source, std::to_string(k));
  }
  QCOMPARE(second.load(), secondStarts);
}

// Escape once directories are made ahead of the rows: those of rows never reached go
// again, so that the destination holds no directory the run made but did not fill, and
// every one it keeps is counted. (However far the workers got meanwhile, that holds.)
void TestPipeline::stoppedWhileDirectoriesMadeAhead() {
  std::string sourceLayout;
  for (int d = 0; d < 40; ++d) {
    for (int f = 0; f < 3; ++f)
      sourceLayout += "p" + std::to_string(d) + "/q/f" + std::to_string(f) + ":5:5;";
  }
  GatedRig rig(sourceLayout, "", 4, false);
  rig.Run(SyncMethodKind::kOneWay);
  Gate named, made;
  rig.fs.onNamed = [&](const std::string&, const FsStatus& outcome) {
    if (outcome.ok())
      named.Count();
  };
  rig.fs.onMadeDir = [&](const std::string&, const FsStatus& outcome) {
    if (outcome.ok())
      made.Count();
  };
  int pumps = 0;
  rig.window.onPump = [&] {
    if (++pumps != 2)
      return;
    named.WaitFor(3);
    made.WaitFor(40);
    rig.state.AbortRequested = true;
  };
  rig.Finish();

  int directories = 0;
  for (const auto& entry : fs::recursive_directory_iterator(rig.destination)) {
    if (!entry.is_directory())
      continue;
    ++directories;
    QVERIFY2(!fs::is_empty(entry.path()), entry.path().c_str());
  }
  QVERIFY(directories >= 2);
  QCOMPARE(rig.gated.DirectoriesCreated(), int64_t{directories});
  QCOMPARE(rig.Log().last(), QString("The operation was aborted."));
  rig.VerifyCopiedFiles();
  rig.VerifyNoTemporaries();
}

QTEST_APPLESS_MAIN(TestPipeline)
#include "test_pipeline.moc"

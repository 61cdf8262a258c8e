// The copy's workers onto a drive that a FUSE process serves (exFAT through exfat-fuse on
// a real image): at most four by default, however many cores the run was given, and the
// count the user chose where there is one.
#include <QtTest>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "support/copy_rig.h"
#include "support/drive_image.h"

using namespace bq;
using namespace bq::testing;

namespace {

// Holds each worker at its first PrepareCopy until `expected` distinct threads have come,
// so that every worker the pipeline started is seen before any goes on; counts them all.
// A pipeline with fewer workers never opens it: the guard then lets them go, and the
// count tells the fault.
class Workers {
 public:
  explicit Workers(size_t expected) : expected_(expected) {}
  void Arrive() {
    std::unique_lock lock(mutex_);
    if (!seen_.insert(std::this_thread::get_id()).second)
      return;
    met_.notify_all();
    met_.wait_for(lock, std::chrono::minutes(2), [&] { return seen_.size() >= expected_; });
  }
  size_t Seen() {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }

 private:
  const size_t expected_;
  std::mutex mutex_;
  std::condition_variable met_;
  std::set<std::thread::id> seen_;
};

}  // namespace

class TestDriveThreads : public QObject {
  Q_OBJECT
 private slots:
  void workersOntoFuse_data();
  void workersOntoFuse();
};

void TestDriveThreads::workersOntoFuse_data() {
  QTest::addColumn<int>("threads");
  QTest::addColumn<bool>("chosen");
  QTest::addColumn<int>("workers");
  QTest::newRow("16 cores, no count chosen") << 16 << false << 8;
  QTest::newRow("2 cores, no count chosen") << 2 << false << 2;
  QTest::newRow("12 chosen") << 12 << true << 12;
}

void TestDriveThreads::workersOntoFuse() {
  QFETCH(int, threads);
  QFETCH(bool, chosen);
  QFETCH(int, workers);
  DriveImage drive(DriveKind::kExfat);
  QVERIFY2(drive.Mounted(), drive.failure.c_str());
  std::string files;
  for (int k = 0; k < 200; ++k)
    files += "d/f" + std::to_string(k) + ":" + std::to_string(100 + k) + ":5;";
  CopyRig rig(files, "");
  rig.fs.pipelines = true;
  rig.state.WorkerThreads = threads;
  rig.state.WorkerThreadsChosen = chosen;
  Workers seen(static_cast<size_t>(workers));
  rig.fs.onPrepare = [&seen](const std::string&) { seen.Arrive(); };
  const std::string target = drive.path() + "/dst";
  QVERIFY(std::filesystem::create_directory(target));
  rig.Run(SyncMethodKind::kOneWay, rig.source, target);
  rig.window.finishEnabled = true;
  rig.engine.FinishButtonClick();

  QCOMPARE(rig.engine.FilesCopied(), int64_t{200});
  QCOMPARE(ReadAll(target + "/d/f199"), ReadAll(rig.source + "/d/f199"));
  QCOMPARE(seen.Seen(), static_cast<size_t>(workers));
}

QTEST_GUILESS_MAIN(TestDriveThreads)
#include "test_drive_threads.moc"

// The memory of a pair knows its disks: two ext4 images taken in turns on one loop device
// at one mount point give the same device and inode numbers, and the remembered run on
// the disk it has not seen deletes nothing. Needs root (mount, losetup), as CI has.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "memory_rig.h"
#include "posix/posix_file_system.h"
#include "support/private_trash.h"
#include "support/unmount_when_gone.h"

using bq::testing::Tree;

namespace {

// Runs `program` with `arguments`; its standard output, or nothing when it failed.
QString Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return {};
  return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The birth time of `path`, as the file system keeps it.
struct timespec BornAt(const std::string& path) {
  struct statx sx {};
  statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx);
  return {sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
}

// Waits until the clock that stamps new files has passed `time`: two directories made
// within one tick of it are born at the same nanosecond.
void PassTime(const struct timespec& time) {
  struct timespec now {};
  do {
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (now.tv_sec < time.tv_sec || (now.tv_sec == time.tv_sec && now.tv_nsec <= time.tv_nsec));
}

// One loop device and one mount point for a test's images, each taken in turn; whatever
// is mounted or attached is let go when it goes, the test passed or not. The device stays
// attached to a scratch file of its own from the first image on: an image is written onto
// it through the device when inserted and read back into its file when ejected, as a disk
// taken in turns comes back on the same device, and no other program can take the
// device meanwhile.
class Drive {
 public:
  explicit Drive(std::string mountPoint) : mountPoint_(std::move(mountPoint)) {
    std::filesystem::create_directories(mountPoint_);
  }
  ~Drive() {
    Eject();
    if (!device_.empty())
      QProcess::execute("losetup", {"-d", QString::fromStdString(device_)});
  }

  // Puts `image` on the device (attached, at the first image, to a copy of it) and mounts it.
  bool Insert(const std::string& image) {
    if (device_.empty()) {
      const std::string backing = image + ".device";
      std::filesystem::copy_file(image, backing);
      device_ = Run("losetup", {"--find", "--show", QString::fromStdString(backing)}).toStdString();
      if (!device_.empty())
        watch_ = bq::testing::UnmountWhenGone(mountPoint_, device_);
    }
    if (device_.empty() || !Copy(image, device_))
      return false;
    inserted_ = image;
    mounted_ = mount(device_.c_str(), mountPoint_.c_str(), "ext4", 0, nullptr) == 0;
    return mounted_;
  }
  // Unmounts, and keeps what the disk holds now in its image.
  void Eject() {
    if (mounted_)
      umount(mountPoint_.c_str());
    if (mounted_ && !inserted_.empty())
      Copy(device_, inserted_);
    mounted_ = false;
  }

 private:
  // Through the device, so that its own cache holds what was written and nothing of the
  // image before is read back.
  static bool Copy(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::in | std::ios::out);
    if (!in || !out)
      return false;
    out << in.rdbuf();
    out.flush();
    return static_cast<bool>(out);
  }

  std::string mountPoint_;
  std::string device_;
  std::string inserted_;
  bool mounted_ = false;
  bq::testing::UnmountWhenGone watch_;
};

}  // namespace

class TestMemoryDisks : public QObject {
  Q_OBJECT

 private slots:
  void AnotherDiskInTheSamePlace_data();
  void AnotherDiskInTheSamePlace();
};

void TestMemoryDisks::AnotherDiskInTheSamePlace_data() {
  QTest::addColumn<bool>("sameUuid");
  QTest::newRow("another file system") << false;
  // A disk cloned once and used apart since: only the birth time of the root tells.
  QTest::newRow("the same UUID, another root directory") << true;
}

void TestMemoryDisks::AnotherDiskInTheSamePlace() {
  QFETCH(bool, sameUuid);
  QTemporaryDir dir;
  const std::string work = dir.path().toStdString();
  const std::string source = work + "/work";
  const std::string backup = work + "/mnt/backup";
  const QString uuid = "4f1c2d3e-5a6b-4c7d-8e9f-0a1b2c3d4e5f";
  for (const char* image : {"/a.img", "/b.img"}) {
    std::ofstream(work + image, std::ios::binary).put('\0');
    std::filesystem::resize_file(work + image, 8 << 20);
    QStringList arguments{"-q", "-F"};
    if (sameUuid)
      arguments << "-U" << uuid;
    QCOMPARE(QProcess::execute("mkfs.ext4", arguments << QString::fromStdString(work + image)), 0);
  }
  Drive drive(work + "/mnt");
  bq::PosixFileSystem fs;
  // Disk B holds an old draft of doc1 and a file of its own.
  QVERIFY(drive.Insert(work + "/b.img"));
  std::filesystem::create_directory(backup);
  bq::testing::Put(backup + "/doc1", "draft", 1546300800);
  bq::testing::Put(backup + "/other", "other", 1546300800);
  bq::DirIdentity onB;
  QVERIFY(fs.Identify(backup, &onB).ok());
  const struct timespec bornOnB = BornAt(backup);
  drive.Eject();

  std::filesystem::create_directories(source);
  for (const char* name : {"doc1", "doc2", "doc3", "doc4", "doc5"})
    bq::testing::Put(source + "/" + name, std::string("current ") + name, 1767225600);
  QVERIFY(drive.Insert(work + "/a.img"));
  PassTime(bornOnB);
  std::filesystem::create_directory(backup);
  bq::DirIdentity onA;
  QVERIFY(fs.Identify(backup, &onA).ok());
  // The case at hand: nothing but the file system tells the two backups apart.
  QVERIFY(onA == onB);

  const QString home = QString::fromStdString(work + "/home");
  std::filesystem::create_directory(work + "/home");
  QString told;
  const auto remembered = [&] {
    QProcess tool;
    tool.setProcessEnvironment(bq::testing::WithTrashIn(dir.path()));
    tool.start(BQ_COPY_BINARY, {"--method", "full", "--remember-last-run", "--log-dir", home,
                                QString::fromStdString(source), QString::fromStdString(backup)});
    const bool ended = tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit;
    told = QString::fromLocal8Bit(tool.readAllStandardError());
    return ended ? tool.exitCode() : -1;
  };
  QCOMPARE(remembered(), 0);
  const QString synced = "doc1:12;doc2:12;doc3:12;doc4:12;doc5:12";
  QCOMPARE(Tree(backup).remove(QRegularExpression("lost\\+found/;")), synced);
  drive.Eject();

  QVERIFY(drive.Insert(work + "/b.img"));
  QCOMPARE(remembered(), 0);
  // The rules without a memory: nothing deleted, the newer doc1 kept, B's own file taken.
  const QString whole = "doc1:12;doc2:12;doc3:12;doc4:12;doc5:12;other:5";
  QCOMPARE(Tree(source), whole);
  QCOMPARE(Tree(backup).remove(QRegularExpression("lost\\+found/;")), whole);
  QCOMPARE(bq::testing::ReadAll(source + "/doc1"), std::string("current doc1"));
  QVERIFY2(told.contains(QString::fromStdString(
               "Nothing deleted, the memory of the last run is of other directories: " + source +
               " <=> " + backup)),
           qPrintable(told));
}

QTEST_APPLESS_MAIN(TestMemoryDisks)
#include "test_memory_disks.moc"

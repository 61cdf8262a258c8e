// The sticks and disks users plug in, mounted for real: a FAT, an exFAT and an NTFS
// image, each copied onto by the real headless copy and listed again by the real status
// run, and what their file systems refuse to keep told apart from real failures.
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "posix/posix_fd.h"
#include "posix/storable_attributes.h"
#include "support/drive_image.h"
#include "support/private_trash.h"
#include "support/scratch_volume.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(bq::testing::DriveKind)

namespace {

struct Entry {
  const char* path;
  mode_t mode;
  const char* bytes;  // nullptr for a directory
};

// A small tree with the modes users' trees have, the setuid and sticky bits among them,
// which exfat-fuse refuses even where it takes every other mode.
const std::vector<Entry> kTree = {
    {"notes.txt", 0644, "notes\n"},
    {"run.sh", 0755, "#!/bin/sh\n"},
    {"private", 0700, nullptr},
    {"private/key", 0600, "secret\n"},
    {"tools", 0750, nullptr},
    {"tools/helper", 04755, "helper\n"},
    {"tools/shared", 01664, "shared\n"},
    {"tools/empty", 0444, ""},
};

constexpr time_t kPastTime = 1591012801;  // 2020-06-01 12:00:01 UTC

void BuildTree(const std::string& root) {
  fs::create_directories(root);
  for (const Entry& entry : kTree) {
    const std::string path = root + "/" + entry.path;
    if (entry.bytes == nullptr)
      fs::create_directories(path);
    else
      std::ofstream(path, std::ios::binary) << entry.bytes;
    QCOMPARE(chmod(path.c_str(), entry.mode), 0);
    // A time of the past, between two seconds and in an odd one: no copy made now may
    // look like it, and each drive must round it as it does.
    const struct timespec times[2] = {{kPastTime, 500000000}, {kPastTime, 500000000}};
    QCOMPARE(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
}

// Every file below `root` with its bytes, by relative path.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

struct ToolRun {
  int exitCode = -1;  // -1 where the tool did not end by itself
  QString out;
  QString err;
};

// Runs a headless tool with its data and trash in `home`.
ToolRun RunTool(const char* binary, const QStringList& arguments, const QString& home) {
  QProcess child;
  child.setProcessEnvironment(WithTrashIn(home));
  child.start(binary, arguments);
  ToolRun run;
  if (child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit)
    run.exitCode = child.exitCode();
  run.out = QString::fromLocal8Bit(child.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(child.readAllStandardError());
  return run;
}

// Opens a new file `path`, private as every copy is made, for the attribute checks.
int NewPrivateFile(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

}  // namespace

class TestDrives : public QObject {
  Q_OBJECT

 private slots:
  void copyLandsEveryFile_data();
  void copyLandsEveryFile();
  void onlyADriveWithoutAttributesExcusesTheirErrors_data();
  void onlyADriveWithoutAttributesExcusesTheirErrors();
  void aDeviceNumberGivenAgainIsLearntAgain();
  void deletionKeptOnTheDriveAndUndone_data();
  void deletionKeptOnTheDriveAndUndone();
};

void TestDrives::copyLandsEveryFile_data() {
  QTest::addColumn<DriveKind>("kind");
  QTest::addColumn<bool>("link");       // the tree holds a symbolic link, which only NTFS can
  QTest::addColumn<bool>("modesKept");  // every file has its source's mode there
  QTest::newRow("fat") << DriveKind::kFat << false << false;
  QTest::newRow("exfat") << DriveKind::kExfat << false << false;
  QTest::newRow("ntfs") << DriveKind::kNtfs << true << false;
  QTest::newRow("ntfs with modes") << DriveKind::kNtfsWithModes << true << true;
}

// A one-way copy onto the drive carries every file with its bytes, though the drive
// keeps no mode (FAT answers ENOSYS or EPERM to each) or not the setuid and sticky bits
// (exFAT), and the next status run finds nothing left to do.
void TestDrives::copyLandsEveryFile() {
  QFETCH(DriveKind, kind);
  QFETCH(bool, link);
  QFETCH(bool, modesKept);
  QTemporaryDir home;
  const std::string source = home.path().toStdString() + "/source";
  BuildTree(source);
  if (link) {
    const std::string path = source + "/tools/latest";
    QCOMPARE(symlink("helper", path.c_str()), 0);
    const struct timespec times[2] = {{kPastTime, 0}, {kPastTime, 0}};
    QCOMPARE(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  DriveImage drive(kind);
  QVERIFY2(drive.Mounted(), drive.failure.c_str());
  const std::string destination = drive.path() + "/copy";
  QVERIFY(fs::create_directory(destination));
  const QStringList pair = {QString::fromStdString(source), QString::fromStdString(destination)};

  const ToolRun copy =
      RunTool(BQ_COPY_BINARY, QStringList{"--log-dir", home.path()} + pair, home.path());
  QVERIFY2(copy.exitCode == 0, qPrintable(copy.err));
  QVERIFY(Files(destination) == Files(source));
  if (link)
    QCOMPARE(fs::read_symlink(destination + "/tools/latest").string(), std::string("helper"));
  for (const Entry& entry : kTree) {
    struct stat st {};
    QCOMPARE(lstat((destination + "/" + entry.path).c_str(), &st), 0);
    if (modesKept)
      QCOMPARE(st.st_mode & 07777, entry.mode);
  }

  const ToolRun status = RunTool(BQ_STATUS_BINARY, pair, home.path());
  QCOMPARE(status.exitCode, 0);
  if (drive.driver == "fusefat") {
    QEXPECT_FAIL("fat", "fusefat gives a file the time of its rename, so every row is Older",
                 Continue);
  }
  QCOMPARE(status.out, QString());
}

void TestDrives::deletionKeptOnTheDriveAndUndone_data() {
  QTest::addColumn<DriveKind>("kind");
  QTest::newRow("fat") << DriveKind::kFat;
  QTest::newRow("exfat") << DriveKind::kExfat;
  QTest::newRow("ntfs") << DriveKind::kNtfs;
}

// A mirror onto the drive keeps what it deletes in the drive's own trash at its top
// (made there as the mount allows: no modes, no hard links), and the undo puts it back.
void TestDrives::deletionKeptOnTheDriveAndUndone() {
  QFETCH(DriveKind, kind);
  QTemporaryDir home;
  // Only the deletion to do: a directory matches a directory whatever the drive's times.
  const std::string source = home.path().toStdString() + "/source";
  QVERIFY(fs::create_directories(source + "/d"));
  DriveImage drive(kind);
  QVERIFY2(drive.Mounted(), drive.failure.c_str());
  const std::string destination = drive.path() + "/copy";
  QVERIFY(fs::create_directories(destination + "/d"));
  std::ofstream(destination + "/extra.txt", std::ios::binary) << "only here\n";
  const QStringList pair = {QString::fromStdString(source), QString::fromStdString(destination)};
  const QStringList dataDir = {"--log-dir", home.path()};

  const ToolRun mirror =
      RunTool(BQ_COPY_BINARY, dataDir + QStringList{"--method", "master"} + pair, home.path());
  QVERIFY2(mirror.exitCode == 0, qPrintable(mirror.err));
  QVERIFY(!fs::exists(destination + "/extra.txt"));
  const std::string trash = drive.path() + "/.Trash-" + std::to_string(getuid());
  QVERIFY2(fs::exists(trash + "/files/extra.txt"), trash.c_str());
  QVERIFY(fs::exists(trash + "/info/extra.txt.trashinfo"));

  const ToolRun undo = RunTool(BQ_UNDO_BINARY, dataDir, home.path());
  QVERIFY2(undo.exitCode == 0, qPrintable(undo.out + undo.err));
  QCOMPARE(Files(destination).at("extra.txt"), std::string("only here\n"));
  QVERIFY(!fs::exists(trash + "/files/extra.txt"));
}

void TestDrives::onlyADriveWithoutAttributesExcusesTheirErrors_data() {
  QTest::addColumn<int>("kind");  // a DriveKind, or -1 for the test's temporary directory
  QTest::addColumn<bool>("excused");
  QTest::newRow("fat") << int(DriveKind::kFat) << true;
  QTest::newRow("exfat") << int(DriveKind::kExfat) << true;
  QTest::newRow("ntfs") << int(DriveKind::kNtfs) << true;
  QTest::newRow("ntfs with modes") << int(DriveKind::kNtfsWithModes) << false;
  QTest::newRow("local disk") << -1 << false;
}

// EPERM, ENOSYS and EOPNOTSUPP from setting a mode, owner or time are the drive's nature
// on FAT, exFAT and NTFS, and a failure everywhere else, on an NTFS that keeps modes too;
// no other error is ever excused.
void TestDrives::onlyADriveWithoutAttributesExcusesTheirErrors() {
  QFETCH(int, kind);
  QFETCH(bool, excused);
  QTemporaryDir home;
  std::unique_ptr<DriveImage> drive;
  std::string dir = home.path().toStdString();
  if (kind >= 0) {
    drive = std::make_unique<DriveImage>(static_cast<DriveKind>(kind));
    QVERIFY2(drive->Mounted(), drive->failure.c_str());
    dir = drive->path();
  }
  const Fd file(NewPrivateFile(dir + "/made"));
  QVERIFY(file.get() >= 0);
  for (int error : {EPERM, ENOSYS, EOPNOTSUPP})
    QCOMPARE(AttributeNotStorable(file.get(), error), excused);
  for (int error : {EIO, EACCES, EROFS, ENOSPC})
    QVERIFY(!AttributeNotStorable(file.get(), error));
}

// A device number goes to the next mount once its file system is gone: what was learnt
// of the FAT drive must not excuse a failure on the disk mounted after it, which gets
// the same number where it is the first free one.
void TestDrives::aDeviceNumberGivenAgainIsLearntAgain() {
  std::string top;
  {
    DriveImage fat(DriveKind::kFat);
    QVERIFY2(fat.Mounted(), fat.failure.c_str());
    top = fat.path();
    const Fd file(NewPrivateFile(top + "/made"));
    QVERIFY(file.get() >= 0);
    QVERIFY(AttributeNotStorable(file.get(), EPERM));
  }
  std::ifstream table("/proc/self/mountinfo");
  const std::string mounts{std::istreambuf_iterator<char>(table), std::istreambuf_iterator<char>()};
  QVERIFY2(mounts.find(" " + top + " ") == std::string::npos, "the drive stayed mounted");
  ScratchVolume volume("1M");
  QVERIFY2(volume.mounted, "no tmpfs could be mounted");
  const Fd file(NewPrivateFile(volume.path + "/made"));
  QVERIFY(file.get() >= 0);
  QVERIFY(!AttributeNotStorable(file.get(), EPERM));
}

QTEST_APPLESS_MAIN(TestDrives)
#include "test_drives.moc"

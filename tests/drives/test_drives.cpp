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

#include "drives/drive_runs.h"
#include "posix/drive_reasons.h"
#include "posix/posix_fd.h"
#include "posix/storable_attributes.h"
#include "support/drive_image.h"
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

// Opens a new file `path`, private as every copy is made, for the attribute checks.
int NewPrivateFile(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// The names of a user's tree that some drive cannot hold, and what fails there.
struct Refused {
  std::string path;
  std::string reason;
};

constexpr char kNameReason[] = "The destination's file system cannot hold this name";
constexpr char kLinkReason[] = "The destination's file system cannot hold a symbolic link";
constexpr char kSizeReason[] = "The destination's file system cannot hold a file this large";
constexpr char kCaseReason[] =
    "The destination's file system holds another file of this name in another case: ";

// A tree of names FAT and exFAT refuse (ntfs-3g holds all but bytes that are not UTF-8),
// a link, two names in two cases in a directory on both sides and in one that is new, and,
// where `large`, a sparse file past FAT's 4 GiB.
void BuildAwkwardTree(const std::string& root, bool large) {
  fs::create_directories(root + "/d:x");
  fs::create_directories(root + "/new");
  for (const char* name :
       {"ok.txt", "what?.txt", "a:b.txt", "q\"uote.txt", "d:x/in.txt", "bad\xff.txt", "Report.txt",
        "report.txt", "new/Case.txt", "new/case.txt"}) {
    std::ofstream(root + "/" + name, std::ios::binary) << "bytes of " << name << "\n";
  }
  QCOMPARE(symlink("ok.txt", (root + "/link").c_str()), 0);
  if (large) {
    std::ofstream(root + "/big.bin", std::ios::binary).put('x');
    fs::resize_file(root + "/big.bin", int64_t(5) << 30);
  }
}

// The rows of `listing` (the tools' "CAPTION\tWORD\tSIZE" lines) by caption.
std::map<QString, QString> RowsOf(const QString& listing) {
  std::map<QString, QString> rows;
  for (const QString& line : listing.split('\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split('\t');
    rows[fields.at(0)] = fields.size() > 1 ? fields.at(1) : QString();
  }
  return rows;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Refused>)

class TestDrives : public QObject {
  Q_OBJECT

 private slots:
  void copyLandsEveryFile_data();
  void copyLandsEveryFile();
  void onlyADriveWithoutAttributesExcusesTheirErrors_data();
  void onlyADriveWithoutAttributesExcusesTheirErrors();
  void aDeviceNumberGivenAgainIsLearntAgain();
  void whatTheDriveCannotHoldFailsWithItsReason_data();
  void whatTheDriveCannotHoldFailsWithItsReason();
  void namesTheDrivesRefuse_data();
  void namesTheDrivesRefuse();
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
// (exFAT), and the next status run finds nothing left to do, also on fusefat, which gives
// a file the time of its rename.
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
  QCOMPARE(status.out, QString());
}

void TestDrives::whatTheDriveCannotHoldFailsWithItsReason_data() {
  QTest::addColumn<DriveKind>("kind");
  QTest::addColumn<QString>("method");
  QTest::addColumn<bool>("remember");
  QTest::addColumn<bool>("foldsCase");
  QTest::addColumn<std::vector<Refused>>("refused");  // the case twin's apart
  const std::vector<Refused> onFat = {{"what?.txt", kNameReason},   {"a:b.txt", kNameReason},
                                      {"q\"uote.txt", kNameReason}, {"d:x/in.txt", kNameReason},
                                      {"bad\xff.txt", kNameReason}, {"link", kLinkReason}};
  std::vector<Refused> onFatWithSize = onFat;
  onFatWithSize.push_back({"big.bin", kSizeReason});
  const std::vector<Refused> onNtfs = {{"bad\xff.txt", kNameReason}};
  const struct {
    const char* name;
    const char* method;
    bool remember;
  } runs[] = {{"one way", "oneway", false},
              {"master", "master", false},
              {"full", "full", false},
              {"full remembered", "full", true}};
  for (const auto& run : runs) {
    QTest::addRow("fat, %s", run.name)
        << DriveKind::kFat << run.method << run.remember << true << onFatWithSize;
    QTest::addRow("exfat, %s", run.name)
        << DriveKind::kExfat << run.method << run.remember << true << onFat;
    QTest::addRow("ntfs, %s", run.name)
        << DriveKind::kNtfs << run.method << run.remember << false << onNtfs;
  }
}

// A row the drive cannot hold fails with the reason the user can act on, in the box's
// text and in its log line, and the copy goes on with the rest. Of two names that differ
// only in case, on a drive that folds case, the first listed is copied and the second
// fails, with any number of threads; nothing is overwritten. The next status run, by
// the same method, with or without the memory, lists those rows and nothing else.
void TestDrives::whatTheDriveCannotHoldFailsWithItsReason() {
  QFETCH(DriveKind, kind);
  QFETCH(QString, method);
  QFETCH(bool, remember);
  QFETCH(bool, foldsCase);
  QFETCH(std::vector<Refused>, refused);
  QTemporaryDir home;
  const std::string source = home.path().toStdString() + "/source";
  // QDir cannot remove a name that is not UTF-8: the tree goes by its bytes, whatever the
  // outcome.
  const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(
      &source, [](const std::string* tree) {
        std::error_code ignored;
        fs::remove_all(*tree, ignored);
      });
  BuildAwkwardTree(source, kind == DriveKind::kFat);
  DriveImage drive(kind);
  QVERIFY2(drive.Mounted(), drive.failure.c_str());
  const std::string destination = drive.path() + "/copy";
  QVERIFY(fs::create_directory(destination));
  const QStringList pair = {QString::fromStdString(source), QString::fromStdString(destination)};
  QStringList options = {"--method", method};
  if (remember)
    options << "--remember-last-run";
  const QStringList dataDir = {"--log-dir", home.path()};

  const ToolRun copy = RunTool(BQ_COPY_BINARY, dataDir + options + pair, home.path());
  QCOMPARE(copy.exitCode, 1);
  // The twin listed first is the one the drive gets.
  const QStringList listed = copy.out.split('\n');
  for (const auto& [upper, lower] :
       {std::pair{"Report.txt", "report.txt"}, std::pair{"new/Case.txt", "new/case.txt"}}) {
    const bool upperFirst = listed.indexOf(QRegularExpression(QString("^%1\t.*").arg(upper))) <
                            listed.indexOf(QRegularExpression(QString("^%1\t.*").arg(lower)));
    const std::string first = fs::path(upperFirst ? upper : lower).filename().string();
    if (foldsCase)
      refused.push_back({upperFirst ? lower : upper, kCaseReason + first});
  }
  std::ifstream logFile(home.path().toStdString() + "/log.txt", std::ios::binary);
  const std::string log{std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>()};
  std::map<QString, QString> expected;
  for (const Refused& row : refused) {
    const std::string& reason = row.reason;
    const std::string line = "Failed copy : " + source + "/" + row.path + " => " + destination +
                             "/" + row.path + " (" + reason + ")";
    QVERIFY2(log.find(line) != std::string::npos, line.c_str());
    QVERIFY2(copy.err.contains(QString::fromStdString("Reason: " + reason)), reason.c_str());
    std::error_code none;
    QVERIFY(foldsCase || !fs::exists(fs::symlink_status(destination + "/" + row.path, none)));
    expected[QString::fromLocal8Bit(row.path.c_str())] =
        method == "full" ? "Missing ->" : "Missing";
  }
  std::map<std::string, std::string> landed = Files(source);
  for (const Refused& row : refused)
    landed.erase(row.path);
  landed.erase("link");
  std::map<std::string, std::string> onDrive = Files(destination);
  if (kind == DriveKind::kNtfs)
    QCOMPARE(fs::read_symlink(destination + "/link").string(), std::string("ok.txt"));
  QVERIFY(onDrive == landed);

  const ToolRun status = RunTool(BQ_STATUS_BINARY, dataDir + options + pair, home.path());
  QCOMPARE(status.exitCode, 0);
  if (method == "full")
    expected["<< Directory: " + pair.at(0)] = QString();
  QCOMPARE(RowsOf(status.out), expected);
}

void TestDrives::namesTheDrivesRefuse_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<bool>("refused");
  QTest::newRow("plain") << QByteArray("report.txt") << false;
  QTest::newRow("spaces and dots inside") << QByteArray(" a b.c.d") << false;
  QTest::newRow("dot files") << QByteArray(".hidden") << false;
  QTest::newRow("UTF-8") << QByteArray("\xc3\x84rger \xe6\x97\xa5.txt") << false;
  QTest::newRow("255 UTF-16 units") << QByteArray(255, 'n') << false;
  QTest::newRow("256 UTF-16 units")
      << QByteArray("\xf0\x9f\x98\x80") + QByteArray(254, 'n') << true;
  for (const char c : {'"', '*', ':', '<', '>', '?', '\\', '|', '\x01', '\x1f', '\x7f'})
    QTest::addRow("0x%02x", c) << QByteArray("a") + c + "b" << true;
  QTest::newRow("a trailing dot") << QByteArray("name.") << true;
  QTest::newRow("a trailing space") << QByteArray("name ") << true;
  QTest::newRow("not UTF-8") << QByteArray("bad\xff") << true;
  QTest::newRow("cut UTF-8") << QByteArray("cut\xe2\x82") << true;
}

// Judged by the name alone, for a failure that the drive gave: what FAT, exFAT and NTFS
// refuse, and nothing that they hold.
void TestDrives::namesTheDrivesRefuse() {
  QFETCH(QByteArray, name);
  QFETCH(bool, refused);
  QCOMPARE(NameForeignDrivesRefuse(std::string_view(name.constData(), size_t(name.size()))),
           refused);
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

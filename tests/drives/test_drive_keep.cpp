// What a run keeps on the sticks and disks users plug in, and its undo there: the kept
// files in the drive's own trash at its top, read by trash-cli as a desktop's trash would,
// and the drive put back by the real bramblequist-undo as it was.
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "drives/drive_runs.h"
#include "support/drive_image.h"
#include "support/trash_client.h"

using namespace bq::testing;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(bq::testing::DriveKind)

namespace {

constexpr time_t kPastTime = 1591012801;  // 2020-06-01 12:00:01 UTC

// Writes `path` with `bytes` and the time `sec`.`nsec`, which the drive rounds as it does.
void Write(const std::string& path, const char* bytes, time_t sec, long nsec) {
  std::ofstream(path, std::ios::binary) << bytes;
  const struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
  QCOMPARE(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Every entry below `root` by relative path: a file by its bytes and modification time
// as the drive shows them, a directory as such (its own time moves with its entries).
std::map<std::string, std::string> State(const std::string& root) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string& what = state[fs::relative(entry.path(), root).string()];
    struct stat st {};
    if (entry.is_directory() || lstat(entry.path().c_str(), &st) != 0) {
      what = entry.is_directory() ? "a directory" : "unreadable";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    what = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) +
           " at " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return state;
}

void AddDrives() {
  QTest::addColumn<DriveKind>("kind");
  QTest::newRow("fat") << DriveKind::kFat;
  QTest::newRow("exfat") << DriveKind::kExfat;
  QTest::newRow("ntfs") << DriveKind::kNtfs;
}

// What an undo that put everything back must not say.
void VerifyNothingLeft(const ToolRun& undo) {
  QVERIFY2(undo.exitCode == 0, qPrintable(undo.out + undo.err));
  for (const char* left : {"changed since the run", "Left as it was", "Not known", "Not undone"})
    QVERIFY2(!undo.out.contains(left) && !undo.err.contains(left), qPrintable(undo.out));
}

// What happens between the run and its undo.
enum class Meanwhile {
  kNothing,
  kCopyChanged,   // the user rewrites a copy
  kPluggedAgain,  // the drive is unmounted and mounted again: FUSE drivers number anew
};

}  // namespace

Q_DECLARE_METATYPE(Meanwhile)

class TestDriveKeep : public QObject {
  Q_OBJECT

 private slots:
  void deletionKeptOnTheDriveAndUndone_data() { AddDrives(); }
  void deletionKeptOnTheDriveAndUndone();
  void copyOntoTheDriveUndone_data();
  void copyOntoTheDriveUndone();
};

// A mirror onto the drive keeps what it deletes in the drive's own trash at its top
// (made there as the mount allows: no modes, no hard links), where trash-cli lists it
// by its original path, and the undo puts it back with its bytes and its time. The file
// has a time of the past, which no rename made now can give it: fusefat gives what it
// renames the time of the rename.
void TestDriveKeep::deletionKeptOnTheDriveAndUndone() {
  QFETCH(DriveKind, kind);
  QTemporaryDir home;
  // Only the deletion to do: a directory matches a directory whatever the drive's times.
  const std::string source = home.path().toStdString() + "/source";
  QVERIFY(fs::create_directories(source + "/d"));
  DriveImage drive(kind);
  QVERIFY2(drive.Mounted(), drive.failure.c_str());
  const std::string destination = drive.path() + "/copy";
  QVERIFY(fs::create_directories(destination + "/d"));
  Write(destination + "/extra.txt", "only here\n", kPastTime, 500000000);
  const std::map<std::string, std::string> before = State(destination);
  const QStringList pair = {QString::fromStdString(source), QString::fromStdString(destination)};
  const QStringList dataDir = {"--log-dir", home.path()};

  const ToolRun mirror =
      RunTool(BQ_COPY_BINARY, dataDir + QStringList{"--method", "master"} + pair, home.path());
  QVERIFY2(mirror.exitCode == 0, qPrintable(mirror.err));
  QVERIFY(!fs::exists(destination + "/extra.txt"));
  const std::string trash = drive.path() + "/.Trash-" + std::to_string(getuid());
  QVERIFY2(fs::exists(trash + "/files/extra.txt"), trash.c_str());
  QVERIFY(fs::exists(trash + "/info/extra.txt.trashinfo"));

  // trash-cli finds the drive's trash among the mounts (FUSE ones too) as the same user.
  const QStringList client = TrashClientCommand("trash-list", {}, drive.path());
  const ToolRun listed = RunTool(qPrintable(client.first()), client.mid(1), home.path());
  QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
  const QString original = " " + QString::fromStdString(destination + "/extra.txt");
  QVERIFY2(
      listed.out.split('\n')
              .filter(QRegularExpression("^\\S+ \\S+" + QRegularExpression::escape(original) + "$"))
              .size() == 1,
      qPrintable(listed.out + listed.err));

  const ToolRun undo = RunTool(BQ_UNDO_BINARY, dataDir, home.path());
  VerifyNothingLeft(undo);
  QCOMPARE(bq::testing::Files(destination)["extra.txt"], std::string("only here\n"));
  QVERIFY(State(destination) == before);
  QVERIFY(!fs::exists(trash + "/files/extra.txt"));
}

void TestDriveKeep::copyOntoTheDriveUndone_data() {
  QTest::addColumn<DriveKind>("kind");
  QTest::addColumn<Meanwhile>("meanwhile");
  for (const auto& [name, kind] :
       {std::pair{"fat", DriveKind::kFat}, std::pair{"exfat", DriveKind::kExfat},
        std::pair{"ntfs", DriveKind::kNtfs}}) {
    QTest::addRow("%s", name) << kind << Meanwhile::kNothing;
    QTest::addRow("%s, a copy changed after the run", name) << kind << Meanwhile::kCopyChanged;
    QTest::addRow("%s, plugged in again", name) << kind << Meanwhile::kPluggedAgain;
  }
}

// A one-way copy onto the drive with keeping on, replacing a file (kept in the trash by
// a rename, the drive having no hard links, or by a second name on NTFS) and adding
// files and a directory, is undone with nothing found changed since the run: what the
// journal recorded of each copy is what the drive keeps of it (FAT's 2-second times,
// exFAT's 10 ms, NTFS's 100 ns), and the drive is back as it was, bytes and times. A
// copy the user rewrote since is still told apart and left as it is; a drive plugged out
// and in meanwhile is undone as well, though FUSE drivers give its files other numbers.
void TestDriveKeep::copyOntoTheDriveUndone() {
  QFETCH(DriveKind, kind);
  QFETCH(Meanwhile, meanwhile);
  QTemporaryDir home;
  const std::string source = home.path().toStdString() + "/source";
  QVERIFY(fs::create_directories(source + "/sub"));
  // Times no drive here keeps to the nanosecond.
  Write(source + "/old.txt", "the new bytes, longer\n", kPastTime + 601, 123456789);
  Write(source + "/new.txt", "added\n", kPastTime + 3, 987654321);
  Write(source + "/sub/deep.txt", "added below\n", kPastTime + 5, 555555555);
  DriveImage drive(kind);
  QVERIFY2(drive.Mounted(), drive.failure.c_str());
  const std::string destination = drive.path() + "/copy";
  QVERIFY(fs::create_directories(destination));
  Write(destination + "/old.txt", "old bytes\n", kPastTime, 500000000);
  Write(destination + "/other.txt", "only on the drive\n", kPastTime, 0);
  const std::map<std::string, std::string> before = State(destination);
  const QStringList pair = {QString::fromStdString(source), QString::fromStdString(destination)};
  const QStringList dataDir = {"--log-dir", home.path()};

  const ToolRun copy = RunTool(BQ_COPY_BINARY, dataDir + pair, home.path());
  QVERIFY2(copy.exitCode == 0, qPrintable(copy.err));
  std::map<std::string, std::string> copied = bq::testing::Files(source);
  copied["other.txt"] = "only on the drive\n";
  QVERIFY(bq::testing::Files(destination) == copied);

  std::map<std::string, std::string> expected = before;
  if (meanwhile == Meanwhile::kPluggedAgain)
    QVERIFY2(drive.Remount(), drive.failure.c_str());
  if (meanwhile == Meanwhile::kCopyChanged) {
    // Longer: fusefat gives a file it writes no new time, and the size alone tells.
    std::ofstream(destination + "/new.txt", std::ios::binary) << "added by the user\n";
    expected["new.txt"] = State(destination).at("new.txt");
  }

  const ToolRun undo = RunTool(BQ_UNDO_BINARY, dataDir, home.path());
  QVERIFY(undo.out.contains("Restored : 1"));
  if (meanwhile == Meanwhile::kCopyChanged) {
    QCOMPARE(undo.exitCode, 1);
    const QString left = QString::fromStdString(destination + "/new.txt");
    QVERIFY2(undo.out.contains("Left as it was: " + left + " (changed since the run)"),
             qPrintable(undo.out));
    QVERIFY(undo.out.contains("Left as they were : 1"));
  } else {
    VerifyNothingLeft(undo);
  }
  QVERIFY(State(destination) == expected);
}

QTEST_APPLESS_MAIN(TestDriveKeep)
#include "test_drive_keep.moc"

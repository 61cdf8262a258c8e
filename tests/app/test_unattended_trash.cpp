// End to end: an unattended mirror of the real bramblequist binary onto a drive's root
// (a tmpfs, as root) from a tree that holds the data home: neither trash is part of it.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/mount_guard.h"
#include "support/scheduled_run.h"
#include "support/tree_builder.h"

namespace fs = std::filesystem;

namespace {

// Every entry below `root`, relative to it, sorted.
QStringList Entries(const std::string& root) {
  QStringList entries;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    entries << QString::fromStdString(entry.path().lexically_relative(root).string());
  entries.sort();
  return entries;
}

}  // namespace

class UnattendedTrashTest : public QObject {
  Q_OBJECT

 private slots:
  void mirrorOntoADriveLeavesBothTrashesOut();
};

// Two master runs: the first fills the drive, the second deletes one file there. The
// drive's own trash keeps exactly the two files the runs deleted, another user's trash
// there and the home trash in the source stay as they are, and no trash crosses over.
void UnattendedTrashTest::mirrorOntoADriveLeavesBothTrashesOut() {
  if (geteuid() != 0)
    QSKIP("mounts need root");
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const std::string source = base + "/src";
  const bq::testing::MountGuard drive = bq::testing::MountGuard::Tmpfs(base + "/drive");
  QVERIFY2(drive.mounted, drive.error.c_str());
  bq::testing::BuildTree(source,
                         "share/Trash/files/old;share/Trash/info/old.trashinfo;"
                         "share/kept;a;b");
  bq::testing::BuildTree(drive.path, ".Trash-1000/files/theirs;stale");
  bq::testing::BuildTree(base + "/home", "");
  const QByteArray pair = QFile::encodeName(QString::fromStdString(source + " <=> " + drive.path));
  QFile projects(QString::fromStdString(base + "/home/projects.txt"));
  QVERIFY(projects.open(QIODevice::WriteOnly));
  projects.write("[Total Entries - 3.0 Beta 2]\r\n2\r\nDrive\r\n1\r\n" + pair + "\r\n*.*\r\n\r\n");
  projects.close();
  const QMap<QString, QString> variables{{"BRAMBLEQUIST_HOME", dir.path() + "/home"},
                                         {"XDG_DATA_HOME", dir.path() + "/src/share"},
                                         {"XDG_CONFIG_HOME", dir.path()},
                                         {"HOME", dir.path()}};
  const QStringList arguments{"mastersynchronize", "item", "0"};

  bq::testing::ScheduledOutcome outcome =
      bq::testing::RunScheduled(BQ_PROGRAM_BINARY, arguments, variables);
  QVERIFY2(outcome.ending == bq::testing::Exit(0), qPrintable(outcome.errors));
  fs::remove(source + "/a");
  outcome = bq::testing::RunScheduled(BQ_PROGRAM_BINARY, arguments, variables);
  QVERIFY2(outcome.ending == bq::testing::Exit(0), qPrintable(outcome.errors));

  const std::string ours = ".Trash-" + std::to_string(getuid());
  const QStringList expected{
      QString::fromStdString(ours),
      QString::fromStdString(ours + "/files"),
      QString::fromStdString(ours + "/files/a"),
      QString::fromStdString(ours + "/files/stale"),
      QString::fromStdString(ours + "/info"),
      QString::fromStdString(ours + "/info/a.trashinfo"),
      QString::fromStdString(ours + "/info/stale.trashinfo"),
      ".Trash-1000",
      ".Trash-1000/files",
      ".Trash-1000/files/theirs",
      "b",
      "share",
      "share/kept",
  };
  QCOMPARE(Entries(drive.path), expected);
  QCOMPARE(Entries(source + "/share/Trash"),
           (QStringList{"files", "files/old", "info", "info/old.trashinfo"}));
}

QTEST_GUILESS_MAIN(UnattendedTrashTest)
#include "test_unattended_trash.moc"

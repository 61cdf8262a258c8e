// What a copy leaves on the side that receives it: a file changed there since the scan
// or protected from writing stays as it is, and directories the copy creates are no more
// open than their source directories.
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/copy_rig.h"
#include "support/sync_method_meta_type.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

namespace {

// Carries out one change on a side of the rig: "save:SIDE/REL:SIZE" writes SIZE bytes of
// 'm' with a later time; "touch:SIDE/REL:SIZE" does the same but keeps the second the
// scan saw, changing only its nanoseconds; "chmod:SIDE/REL:MODE" sets the mode (octal).
void Change(const CopyRig& rig, const QString& change) {
  // An empty change does nothing, which lets a row leave its before or after step blank.
  if (change.isEmpty())
    return;
  // The string has to hold all three parts, since they are indexed without a check:
  // "save:dst/new:3" splits into "save", "dst/new" and "3". A colon inside the path would shift
  // the size or mode.
  const QStringList parts = change.split(':');
  const QString where = parts[1];
  // Only the first component picks the side, and the rest may itself contain slashes. Anything
  // that does not start with "src/" is taken as the destination.
  const std::string path = (where.startsWith("src/") ? rig.source : rig.destination) + "/" +
                           where.section('/', 1).toStdString();
  const QString kind = parts[0];
  if (kind == "chmod") {
    // When this check fails it leaves only this helper; the calling test goes on to its next
    // statement with the failure recorded.
    QVERIFY(chmod(path.c_str(), parts[2].toUInt(nullptr, 8)) == 0);
    return;
  }
  // The times have to be read before the write below, which replaces them.
  struct stat before {};
  const bool existed = stat(path.c_str(), &before) == 0;
  WriteFile(path, parts[2].toLongLong(), kBaseTime + 500, 'm');
  if (kind == "touch") {
    QVERIFY(existed);
    // The first entry is the access time and the second the modification time. The latter keeps
    // the old second and sets 999 nanoseconds, so a comparison by whole seconds sees no change.
    const struct timespec times[2] = {before.st_mtim, {before.st_mtim.tv_sec, 999}};
    QVERIFY(utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
  }
}

// Uses lstat, so a symbolic link is described itself and not its target. A path that cannot be
// read yields mode 0, which fails a directory check and differs from any real file's mode.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0)
    st.st_mode = 0;
  return st;
}

}  // namespace

// Qt Test runs each slot once per row of the matching _data slot, and once where there is none.
// Every run builds its own CopyRig, so no state passes between rows.
class TestReceivingSide : public QObject {
  Q_OBJECT

 private slots:
  void keptTargets_data();
  void keptTargets();
  void createdDirectories_data();
  void createdDirectories();
  void copiesKeepOwnerAndSpecialBits();
};

void TestReceivingSide::keptTargets_data() {
  // The values streamed into each row must follow this column order and these types, and the names
  // must match those fetched in keptTargets.
  QTest::addColumn<bq::SyncMethodKind>("method");
  QTest::addColumn<QString>("sourceLayout");
  QTest::addColumn<QString>("destinationLayout");
  QTest::addColumn<QString>("before");  // a change made before the status run
  QTest::addColumn<QString>("after");   // a change made between the status run and Finish
  QTest::addColumn<bool>("automated");
  QTest::addColumn<QStringList>("log");
  QTest::addColumn<QString>("kept");  // "SIDE/REL=TEXT": what that file holds afterwards

  QTest::newRow("full: the destination saved after the scan")
      << SyncMethodKind::kFullSync << "report.txt:5:3"
      << "report.txt:5:1"
      << ""
      << "save:dst/report.txt:7" << false
      << QStringList{"Failed copy : SRC/report.txt => DST/report.txt"} << "dst/report.txt=mmmmmmm";
  QTest::newRow("unattended: logged, no box")
      << SyncMethodKind::kFullSync << "report.txt:5:3"
      << "report.txt:5:1"
      << ""
      << "save:dst/report.txt:7" << true
      << QStringList{"Failed copy : SRC/report.txt => DST/report.txt"} << "dst/report.txt=mmmmmmm";
  // The scan saw five bytes and the new file also has five, in the same second. Only the
  // nanoseconds can reveal the change.
  QTest::newRow("one way: same size and second, other nanoseconds")
      << SyncMethodKind::kOneWay << "a:5:3"
      << "a:5:1"
      << ""
      << "touch:dst/a:5" << false << QStringList{"Failed copy : SRC/a => DST/a"} << "dst/a=mmmmm";
  QTest::newRow("one way: a file saved where the scan saw none")
      << SyncMethodKind::kOneWay << "new:5"
      << ""
      << ""
      << "save:dst/new:3" << false << QStringList{"Failed copy : SRC/new => DST/new"}
      << "dst/new=mmm";
  // Here the destination has the higher time field, 3 against 1, so the copy runs from DST to SRC
  // and the source is the receiving side.
  QTest::newRow("full: the source saved before a copy comes back")
      << SyncMethodKind::kFullSync << "r:5:1"
      << "r:5:3"
      << ""
      << "save:src/r:2" << false << QStringList{"Failed copy : DST/r => SRC/r"} << "src/r=mm";
  QTest::newRow("full: a file saved in the source where one comes back")
      << SyncMethodKind::kFullSync << ""
      << "back:4"
      << ""
      << "save:src/back:2" << false << QStringList{"Failed copy : DST/back => SRC/back"}
      << "src/back=mm";
  QTest::newRow("master: a file to delete saved after the scan")
      << SyncMethodKind::kMasterSync << "keep"
      << "keep;old:4"
      << ""
      << "save:dst/old:6" << false << QStringList{"Failed delete : DST/old"} << "dst/old=mmmmmm";
  QTest::newRow("one way: a read-only destination file")
      << SyncMethodKind::kOneWay << "a:5:3"
      << "a:5:1"
      << "chmod:dst/a:444"
      << "" << false << QStringList{"Failed copy : SRC/a => DST/a"} << "dst/a=xxxxx";
  // The file is still writable during the status run, so the protection can be noticed only when
  // Finish carries out the copy.
  QTest::newRow("one way: write-protected after the scan")
      << SyncMethodKind::kOneWay << "a:5:3"
      << "a:5:1"
      << ""
      << "chmod:dst/a:400" << false << QStringList{"Failed copy : SRC/a => DST/a"} << "dst/a=xxxxx";
  // Mode 464 denies writing to the owner but grants it to the group. The copy succeeds, so the
  // "xxxxx" text is not compared; the test checks against the source's content instead.
  QTest::newRow("one way: writable by its group only is not protected")
      << SyncMethodKind::kOneWay << "a:5:3"
      << "a:5:1"
      << "chmod:dst/a:464"
      << "" << false << QStringList{"Copied : SRC/a => DST/a"} << "dst/a=xxxxx";
  // Unlinking needs write permission on the directory, not on the file. The empty last column
  // skips the content check, as no file is left to read.
  QTest::newRow("master: a read-only file is still deleted, as unlink allows")
      << SyncMethodKind::kMasterSync << "keep"
      << "keep;old:4"
      << "chmod:dst/old:444"
      << "" << false << QStringList{"Deleted : DST/old"} << "";
}

void TestReceivingSide::keptTargets() {
  QFETCH(bq::SyncMethodKind, method);
  QFETCH(QString, sourceLayout);
  QFETCH(QString, destinationLayout);
  QFETCH(QString, before);
  QFETCH(QString, after);
  QFETCH(bool, automated);
  QFETCH(QStringList, log);
  QFETCH(QString, kept);

  CopyRig rig(sourceLayout.toStdString(), destinationLayout.toStdString());
  // This change comes before the status run, so the scan takes it into account; the one after Run
  // makes the disk differ from what was scanned.
  Change(rig, before);
  rig.Run(method);
  Change(rig, after);
  rig.state.Automated = automated;
  // Queues one answer for the message box that a failure opens when not automated.
  rig.window.answers = {BoxAnswer::kIgnore};
  rig.engine.FinishButtonClick();

  // The first expected log line decides the outcome for the whole row, so the log column must not
  // be empty.
  const bool failed = log.front().startsWith("Failed");
  QCOMPARE(int(rig.window.messages.size()), failed && !automated ? 1 : 0);
  // Other log lines are dropped, leaving the actions to match in number and order.
  QStringList actions = rig.Log().filter(QRegularExpression("^(Copied|Failed|Deleted)"));
  QCOMPARE(actions, log);
  if (!kept.isEmpty()) {
    const QString where = kept.section('=', 0, 0);
    const std::string path = (where.startsWith("src/") ? rig.source : rig.destination) + "/" +
                             where.section('/', 1).toStdString();
    if (!failed)
      QCOMPARE(ReadAll(path), ReadAll(rig.source + "/" + where.section('/', 1).toStdString()));
    else
      QCOMPARE(QString::fromStdString(ReadAll(path)), kept.section('=', 1));
  }
  rig.VerifyCopiedFiles();
  rig.VerifyNoTemporaries();
}

void TestReceivingSide::createdDirectories_data() {
  QTest::addColumn<QString>("sourceLayout");
  // "REL=MODE" or "REL=MODE:UID" per source directory, set before the run; the copy
  // must give its mirror the same.
  QTest::addColumn<QStringList>("directories");

  QTest::newRow("a private directory") << "private/a" << QStringList{"private=700"};
  QTest::newRow("readable by the group only") << "g/a" << QStringList{"g=750"};
  QTest::newRow("each level its own")
      << "outer/inner/a" << QStringList{"outer=711", "outer/inner=700"};
  // The trailing slash gives a directory with no file in it, so it has to be created for its own
  // sake and not on the way to a file.
  QTest::newRow("an empty directory row") << "empty/" << QStringList{"empty=700"};
  QTest::newRow("another owner, setgid kept with it")
      << "shared/a" << QStringList{"shared=2770:4321"};
}

void TestReceivingSide::createdDirectories() {
  QFETCH(QString, sourceLayout);
  QFETCH(QStringList, directories);
  if (geteuid() != 0)
    QSKIP("owners and exact modes are kept only when run as root");

  CopyRig rig(sourceLayout.toStdString(), "");
  for (const QString& entry : directories) {
    const std::string path = rig.source + "/" + entry.section('=', 0, 0).toStdString();
    const QString rights = entry.section('=', 1);
    if (rights.contains(':')) {
      const uid_t owner = rights.section(':', 1).toUInt();
      QVERIFY(chown(path.c_str(), owner, owner) == 0);
    }
    // The mode is set after the owner because chown may clear the setuid and setgid bits. For
    // "shared=2770:4321", user and group become 4321 first, then the mode becomes 02770.
    QVERIFY(chmod(path.c_str(), rights.section(':', 0, 0).toUInt(nullptr, 8)) == 0);
  }
  // The destination starts empty, so every mirror directory checked below is one the run had to
  // create.
  rig.Run(SyncMethodKind::kOneWay);
  rig.engine.FinishButtonClick();

  QVERIFY(rig.window.messages.empty());
  for (const QString& entry : directories) {
    const std::string rel = entry.section('=', 0, 0).toStdString();
    const struct stat from = StatOf(rig.source + "/" + rel);
    const struct stat to = StatOf(rig.destination + "/" + rel);
    QVERIFY2(S_ISDIR(to.st_mode), rel.c_str());
    // The mask 07777 keeps the permission bits with setuid, setgid and sticky, and leaves out the
    // file type.
    QCOMPARE(to.st_mode & 07777, from.st_mode & 07777);
    QCOMPARE(to.st_uid, from.st_uid);
    QCOMPARE(to.st_gid, from.st_gid);
  }
}

// Run as root, a copy belongs to the source's owner and group, so its setuid and setgid
// bits mean what they meant in the source.
void TestReceivingSide::copiesKeepOwnerAndSpecialBits() {
  if (geteuid() != 0)
    QSKIP("another owner can be given only when run as root");
  CopyRig rig("tool:5;plain:3", "");
  const std::string tool = rig.source + "/tool", plain = rig.source + "/plain";
  // User and group get different numbers, so a copy that mixed them up would fail the comparison.
  QVERIFY(chown(tool.c_str(), 4321, 4322) == 0);
  // 06750 is setuid (04000) plus setgid (02000) plus 0750, set after chown so that the change of
  // owner cannot clear the special bits.
  QVERIFY(chmod(tool.c_str(), 06750) == 0);
  // Only the group is foreign here, as user 0 is already the one running the test.
  QVERIFY(chown(plain.c_str(), 0, 4322) == 0);
  rig.Run(SyncMethodKind::kOneWay);
  rig.engine.FinishButtonClick();

  QCOMPARE(rig.engine.FilesCopied(), int64_t{2});
  for (const std::string& name : {std::string("tool"), std::string("plain")}) {
    const struct stat from = StatOf(rig.source + "/" + name);
    const struct stat to = StatOf(rig.destination + "/" + name);
    QCOMPARE(to.st_uid, from.st_uid);
    QCOMPARE(to.st_gid, from.st_gid);
    QCOMPARE(to.st_mode & 07777, from.st_mode & 07777);
  }
  rig.VerifyCopiedFiles();
}

// No application object is created. The class is declared in this source file, so its moc output
// has to be included after it.
QTEST_APPLESS_MAIN(TestReceivingSide)
#include "test_receiving_side.moc"

// Keeping what a copy replaces or deletes in the trash of its file system.

#include <QProcess>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "keep/keep_rig.h"
#include "planning/size_text.h"
#include "support/mount_guard.h"
#include "support/sync_method_meta_type.h"
#include "support/trash_client.h"

using namespace bq;
using namespace bq::testing;

class TestKeep : public QObject {
  Q_OBJECT

 private slots:
  void keepsWhatACopyReplacesOrDeletes_data();
  void keepsWhatACopyReplacesOrDeletes();
  void keepingOffIsTheCopyAsItWas();
  void everyWayToCopyKeeps_data();
  void everyWayToCopyKeeps();
  void trashOfAnotherFileSystem();
  void sharedTrashAtTheTop_data();
  void sharedTrashAtTheTop();
  void trashClientReadsWhatWeKept();
  void noUsableTrashFailsTheRow_data();
  void noUsableTrashFailsTheRow();
  void noTrashOnItsOwnFileSystem();
  void changedSinceTheScanStays();
  void keptDeletionsFreeNoSpace();
  void expiryTakesOutOnlyOurOldEntries();
  void percentEncoding();
};

namespace {

// The root of a side as the rows name it: "DST/x" or "SRC/x".
std::string OnSide(const KeepRig& rig, const QString& name) {
  const std::string rest = name.mid(4).toStdString();
  return (name.startsWith("SRC/") ? rig.source : rig.destination) + "/" + rest;
}

// A tmpfs of its own at `path`, unmounted with the test (CI runs as root).
struct Tmpfs {
  explicit Tmpfs(std::string at)
      : guard(MountGuard::Tmpfs(at)), path(std::move(at)), mounted(guard.mounted) {}
  MountGuard guard;
  std::string path;
  bool mounted = false;
};

QProcessEnvironment ClientEnvironment(const KeepRig& rig) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", rig.dir.path());
  environment.insert("XDG_DATA_HOME", QString::fromStdString(rig.dataHome));
  return environment;
}

// What trash-list says: its lines, each "DATE TIME PATH".
QString TrashList(const KeepRig& rig) {
  QProcess list;
  list.setProcessEnvironment(ClientEnvironment(rig));
  const QStringList client = TrashClientCommand("trash-list", {}, rig.dir.path().toStdString());
  list.start(client.first(), client.mid(1));
  if (!list.waitForFinished(60000) || list.exitCode() != 0)
    return "trash-list failed: " + QString::fromUtf8(list.readAllStandardError());
  return QString::fromUtf8(list.readAllStandardOutput());
}

std::string Today() {
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
  return today;
}

bool Lists(const QString& listed, const std::string& path) {
  return listed.contains(
      QRegularExpression("^" + QString::fromStdString(Today()) + " \\d\\d:\\d\\d:\\d\\d " +
                             QRegularExpression::escape(QString::fromStdString(path)) + "$",
                         QRegularExpression::MultilineOption));
}

}  // namespace

void TestKeep::keepsWhatACopyReplacesOrDeletes_data() {
  QTest::addColumn<SyncMethodKind>("method");
  QTest::addColumn<QString>("sourceLayout");
  QTest::addColumn<QString>("destinationLayout");
  QTest::addColumn<QString>("sourceLinks");
  QTest::addColumn<QString>("destinationLinks");
  QTest::addColumn<bool>("noHardLinks");
  QTest::addColumn<QStringList>("kept");

  QTest::newRow("one way replaces a file and a link")
      << SyncMethodKind::kOneWay << "new:3;newer:4:5;sub/deep:2:3"
      << "newer:2:1;old:1"
      << "ln>new@5"
      << "ln>old@1" << false << QStringList{"DST/ln", "DST/newer"};
  QTest::newRow("master deletes files, a link and directories")
      << SyncMethodKind::kMasterSync << "keep:2:3"
      << "keep:2:1;gone:5;dir/inner:1;dir/sub/x:1"
      << ""
      << "lnx>t@1" << false
      << QStringList{"DST/dir/inner", "DST/dir/sub/x", "DST/gone", "DST/keep", "DST/lnx"};
  QTest::newRow("full synchronise replaces on both sides")
      << SyncMethodKind::kFullSync << "a:3:5;b:1:1;s-only:1"
      << "a:2:1;b:4:6;d-only:1"
      << ""
      << "" << false << QStringList{"DST/a", "SRC/b"};
  QTest::newRow("without hard links a replaced file is renamed away")
      << SyncMethodKind::kMasterSync << "a:3:5"
      << "a:2:1;b:1"
      << ""
      << "" << true << QStringList{"DST/a", "DST/b"};
}

// Every file or link a run replaces or deletes is in the home trash afterwards, as it
// was: bytes, mode and time, under its original path and today's date; nothing else is.
void TestKeep::keepsWhatACopyReplacesOrDeletes() {
  QFETCH(SyncMethodKind, method);
  QFETCH(QString, sourceLayout);
  QFETCH(QString, destinationLayout);
  QFETCH(QString, sourceLinks);
  QFETCH(QString, destinationLinks);
  QFETCH(bool, noHardLinks);
  QFETCH(QStringList, kept);

  KeepRig rig(sourceLayout.toStdString(), destinationLayout.toStdString());
  MakeLinks(rig.source, sourceLinks);
  MakeLinks(rig.destination, destinationLinks);
  rig.fs.noHardLinks = noHardLinks;
  std::map<std::string, std::string> before;
  for (const QString& name : kept)
    before[OnSide(rig, name)] = Describe(OnSide(rig, name));
  rig.Run(method);
  rig.Finish();

  QVERIFY(rig.window.messages.empty());
  QCOMPARE(rig.keepingEngine.RowsFailed(), 0);
  const std::map<std::string, TrashEntry> trash = TrashContents(rig.homeTrash);
  std::set<std::string> names;
  for (const auto& [path, entry] : trash)
    names.insert(path);
  std::set<std::string> expected;
  for (const auto& [path, described] : before)
    expected.insert(path);
  QCOMPARE(names, expected);
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
  for (const auto& [path, described] : before) {
    QCOMPARE(trash.at(path).described, described);
    QVERIFY2(trash.at(path).date.starts_with(today), trash.at(path).date.c_str());
  }
  // The home trash is private, as the desktop makes it.
  struct stat st {};
  QVERIFY(stat(rig.homeTrash.c_str(), &st) == 0);
  QCOMPARE(st.st_mode & 0777, 0700u);
  rig.VerifyCopiedFiles();
  rig.VerifyNoTemporaries();
}

// With keeping off the copy is today's: the same log and trees, and nothing kept.
void TestKeep::keepingOffIsTheCopyAsItWas() {
  const std::string source = "a:3:5;n:1";
  const std::string destination = "a:2:1;gone:1";
  KeepRig kept(source, destination);
  kept.state.KeepInTrash = false;
  kept.Run(SyncMethodKind::kMasterSync);
  kept.Finish();
  CopyRig plain(source, destination);
  plain.Run(SyncMethodKind::kMasterSync);
  plain.state.Busy = false;
  plain.engine.FinishButtonClick();

  QCOMPARE(kept.Log(), plain.Log());
  QCOMPARE(Listing(kept.destination), Listing(plain.destination));
  QVERIFY(!std::filesystem::exists(kept.homeTrash));
  QCOMPARE(kept.window.memo1, plain.window.memo1);
}

// The keeper's file system forwards what it does not change; each way to copy that it
// does change keeps the file it replaces.
void TestKeep::everyWayToCopyKeeps_data() {
  QTest::addColumn<QString>("way");
  QTest::newRow("copy") << "copy";
  QTest::newRow("copy that tells") << "telling";
  QTest::newRow("copy made ahead") << "prepared";
}
void TestKeep::everyWayToCopyKeeps() {
  QFETCH(QString, way);
  KeepRig rig("a:3:5", "a:2:1", /*workers=*/2);
  const std::string source = rig.source + "/a", target = rig.destination + "/a";
  const std::string old = Describe(target);
  FileFacts seen;
  QVERIFY(rig.posix.Examine(target, &seen).ok());
  rig.keeper.BeginRun(/*keep=*/true, 0, "Work");
  FileSystem& disk = rig.keeper.Disk();
  FileFacts made;
  FsStatus status;
  if (way == "copy") {
    status = disk.CopyFile(source, target, seen.Seen());
  } else if (way == "telling") {
    status = disk.CopyFileTelling(source, target, seen.Seen(), &made);
    QCOMPARE(made.size, int64_t(3));
  } else {
    QVERIFY(disk.PreparesCopies());
    std::unique_ptr<PreparedCopy> ahead = disk.PrepareCopy(source, target, rig.destination);
    status = disk.CopyPrepared(ahead.get(), source, target, seen.Seen());
  }
  rig.keeper.EndRun();
  QVERIFY(status.ok());
  QCOMPARE(Describe(target), Describe(source));
  const auto trash = TrashContents(rig.homeTrash);
  QCOMPARE(trash.size(), size_t(1));
  QCOMPARE(trash.begin()->second.described, old);
}

// A destination on a file system of its own keeps in .Trash-0 at that file system's top:
// the same inode as before the run, never a copy in the home trash.
void TestKeep::trashOfAnotherFileSystem() {
  KeepRig rig("a:3:5", "");
  const Tmpfs tmpfs(rig.dir.path().toStdString() + "/mnt");
  QVERIFY2(tmpfs.mounted, std::strerror(errno));
  const std::string& mount = tmpfs.path;
  const std::string destination = mount + "/deep/dst";
  BuildTree(destination, "a:2:1;gone:4");
  struct stat replaced {
  }, deleted{}, top{};
  QVERIFY(lstat((destination + "/a").c_str(), &replaced) == 0);
  QVERIFY(lstat((destination + "/gone").c_str(), &deleted) == 0);
  QVERIFY(stat(mount.c_str(), &top) == 0);

  rig.Run(SyncMethodKind::kMasterSync, rig.source, destination);
  rig.Finish();

  QVERIFY(rig.window.messages.empty());
  const std::string trashDir = mount + "/.Trash-" + std::to_string(getuid());
  const std::map<std::string, TrashEntry> trash = TrashContents(trashDir);
  QCOMPARE(trash.size(), size_t{2});
  // Relative to the top directory, as a trash there takes them.
  for (const auto& [path, inode] :
       {std::pair{"deep/dst/a", replaced.st_ino}, std::pair{"deep/dst/gone", deleted.st_ino}}) {
    QVERIFY2(trash.count(path), path);
    struct stat kept {};
    QVERIFY(lstat(trash.at(path).file.c_str(), &kept) == 0);
    QCOMPARE(kept.st_ino, inode);
    QCOMPARE(kept.st_dev, top.st_dev);
  }
  struct stat trashStat {};
  QVERIFY(stat(trashDir.c_str(), &trashStat) == 0);
  QCOMPARE(trashStat.st_mode & 0777, 0700u);
  QVERIFY(!std::filesystem::exists(rig.homeTrash));
  QCOMPARE(ReadAll(destination + "/a"), std::string(3, 'x'));
  // A desktop's client finds them there under their full paths.
  const QString listed = TrashList(rig);
  for (const char* name : {"/a", "/gone"})
    QVERIFY2(Lists(listed, destination + name), qPrintable(listed));
}

void TestKeep::sharedTrashAtTheTop_data() {
  QTest::addColumn<QString>("shared");
  QTest::addColumn<QString>("used");
  QTest::newRow("a sticky .Trash holds ours as .Trash/UID") << "sticky"
                                                            << ".Trash/UID";
  QTest::newRow("without the sticky bit it is passed over") << "plain"
                                                            << ".Trash-UID";
  QTest::newRow("a link named .Trash is passed over") << "link"
                                                      << ".Trash-UID";
}

// A top directory's shared .Trash is used only as the desktop's rules trust it: a real
// directory with the sticky bit, so that no other user can take our entries.
void TestKeep::sharedTrashAtTheTop() {
  QFETCH(QString, shared);
  QFETCH(QString, used);
  KeepRig rig("", "");
  const Tmpfs tmpfs(rig.dir.path().toStdString() + "/mnt");
  QVERIFY2(tmpfs.mounted, std::strerror(errno));
  const std::string top = tmpfs.path;
  const std::string elsewhere = top + "/sticky-elsewhere";
  std::filesystem::create_directories(elsewhere);
  QVERIFY(chmod(elsewhere.c_str(), 01777) == 0);
  if (shared == "link") {
    QVERIFY(symlink(elsewhere.c_str(), (top + "/.Trash").c_str()) == 0);
  } else {
    std::filesystem::create_directories(top + "/.Trash");
    QVERIFY(chmod((top + "/.Trash").c_str(), shared == "sticky" ? 01777 : 0777) == 0);
  }
  const std::string destination = top + "/dst";
  BuildTree(destination, "gone:4");
  rig.Run(SyncMethodKind::kMasterSync, rig.source, destination);
  rig.Finish();

  QCOMPARE(rig.keepingEngine.RowsFailed(), 0);
  const std::string uid = std::to_string(getuid());
  const std::string dir =
      top + "/" + used.replace("UID", QString::fromStdString(uid)).toStdString();
  QVERIFY2(TrashContents(dir).count("dst/gone"), dir.c_str());
  QCOMPARE(TrashContents(dir).at("dst/gone").described,
           std::string("file 420 ") + std::to_string(kBaseTime) + ".0 xxxx");
  QVERIFY(!std::filesystem::exists(elsewhere + "/" + uid));
}

// A file system whose top directory cannot hold a trash (its .Trash-0 is a file) keeps
// nothing anywhere else: each row fails naming that trash, and nothing is deleted.
void TestKeep::noTrashOnItsOwnFileSystem() {
  KeepRig rig("a:3:5", "");
  const Tmpfs tmpfs(rig.dir.path().toStdString() + "/mnt");
  QVERIFY2(tmpfs.mounted, std::strerror(errno));
  const std::string trashDir = tmpfs.path + "/.Trash-" + std::to_string(getuid());
  WriteFile(trashDir, 1, kBaseTime);
  const std::string destination = tmpfs.path + "/dst";
  BuildTree(destination, "a:2:1;gone:4");
  const QStringList before = Snapshot(destination);
  rig.state.Automated = true;
  rig.Run(SyncMethodKind::kMasterSync, rig.source, destination);
  rig.Finish();

  QCOMPARE(Snapshot(destination), before);
  QCOMPARE(rig.keepingEngine.RowsFailed(), 2);
  const QString reason = QString::fromStdString(" (No trash to keep the old file in (" + trashDir +
                                                ": Operation not permitted))");
  const QStringList log = rig.Log();
  QVERIFY2(
      log.contains("Failed copy : SRC/a => " + QString::fromStdString(destination) + "/a" + reason),
      qPrintable(log.join('\n')));
  QVERIFY2(
      log.contains("Failed delete : " + QString::fromStdString(destination) + "/gone" + reason),
      qPrintable(log.join('\n')));
  QVERIFY(!std::filesystem::exists(rig.homeTrash));
}

// trash-cli lists each kept file under its original path and date, and puts one back.
void TestKeep::trashClientReadsWhatWeKept() {
  KeepRig rig("a:3:5;b:2:5", "a:2:1;b:1:1;gone:4");
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  QVERIFY(rig.window.messages.empty());

  const QString listed = TrashList(rig);
  for (const char* name : {"/a", "/b", "/gone"})
    QVERIFY2(Lists(listed, rig.destination + name), qPrintable(listed));

  QProcess restore;
  restore.setProcessEnvironment(ClientEnvironment(rig));
  restore.setWorkingDirectory(QString::fromStdString(rig.destination));
  const QStringList client =
      TrashClientCommand("trash-restore", {QString::fromStdString(rig.destination + "/gone")},
                         rig.dir.path().toStdString());
  restore.start(client.first(), client.mid(1));
  QVERIFY(restore.waitForStarted());
  restore.write("0\n");
  restore.closeWriteChannel();
  QVERIFY(restore.waitForFinished(-1));
  QCOMPARE(ReadAll(rig.destination + "/gone"), std::string(4, 'x'));
  QVERIFY(!TrashContents(rig.homeTrash).count(rig.destination + "/gone"));
}

void TestKeep::noUsableTrashFailsTheRow_data() {
  QTest::addColumn<QString>("sourceLayout");
  QTest::addColumn<QString>("destinationLayout");
  QTest::addColumn<QString>("logLine");
  QTest::newRow("a replaced file") << "a:3:5"
                                   << "a:2:1"
                                   << "Failed copy : SRC/a => DST/a (No trash to keep the old "
                                      "file in (DATA/Trash: Read-only file system))";
  QTest::newRow("a deleted file") << ""
                                  << "gone:2:1"
                                  << "Failed delete : DST/gone (No trash to keep the old file "
                                     "in (DATA/Trash: Read-only file system))";
}

// Where nothing can keep the old file, the row fails like a failed copy, naming why, and
// the file stays as it was.
void TestKeep::noUsableTrashFailsTheRow() {
  QFETCH(QString, sourceLayout);
  QFETCH(QString, destinationLayout);
  QFETCH(QString, logLine);

  KeepRig rig(sourceLayout.toStdString(), destinationLayout.toStdString());
  rig.fs.failKeepBelow = {rig.dataHome};
  rig.fs.error = EROFS;
  rig.state.Automated = true;  // Ignore, and the log line
  const QStringList before = Snapshot(rig.destination);
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();

  QCOMPARE(Snapshot(rig.destination), before);
  QCOMPARE(rig.keepingEngine.RowsFailed(), 1);
  QStringList log = rig.Log();
  log.replaceInStrings(QString::fromStdString(rig.dataHome), "DATA");
  QVERIFY2(log.contains(logLine), qPrintable(log.join('\n')));

  // Attended, the box names the reason.
  KeepRig attended(sourceLayout.toStdString(), destinationLayout.toStdString());
  attended.fs.failKeepBelow = {attended.dataHome};
  attended.fs.error = EROFS;
  attended.window.answers = {BoxAnswer::kIgnore};
  attended.Run(SyncMethodKind::kMasterSync);
  attended.Finish();
  QCOMPARE(attended.window.messages.size(), size_t{1});
  QVERIFY2(attended.window.messages[0].find("Reason: No trash to keep the old file in (" +
                                            attended.dataHome + "/Trash: Read-only file system)") !=
               std::string::npos,
           attended.window.messages[0].c_str());
}

// What goes to the trash is the file the scan saw: one changed since stays, its row fails.
void TestKeep::changedSinceTheScanStays() {
  KeepRig rig("a:3:5", "a:2:1;gone:1");
  rig.state.Automated = true;
  rig.Run(SyncMethodKind::kMasterSync);
  WriteFile(rig.destination + "/a", 7, kBaseTime + 2);
  WriteFile(rig.destination + "/gone", 9, kBaseTime);
  const QStringList before = Snapshot(rig.destination);
  rig.Finish();
  QCOMPARE(rig.keepingEngine.RowsFailed(), 2);
  QCOMPARE(Snapshot(rig.destination), before);
  QVERIFY(TrashContents(rig.homeTrash).empty());
}

// A deletion whose file is kept frees nothing on its volume: the plan needs what the
// copies take, with nothing taken off for the deletions.
void TestKeep::keptDeletionsFreeNoSpace() {
  for (const bool keep : {false, true}) {
    KeepRig rig("n:1000", "gone:5000");
    rig.state.KeepInTrash = keep;
    rig.Run(SyncMethodKind::kMasterSync);
    rig.planner.UpdateSizeRequired();
    const std::vector<std::string>& memo = rig.window.memo1;
    const auto needed = std::find(memo.begin(), memo.end(), "Approx. extra space needed : ");
    QVERIFY(needed != memo.end() && needed + 1 != memo.end());
    QCOMPARE(needed[1], SizeText(keep ? 1000 : -4000, NumberFormat("", ".", "")));
  }
}

// Our runs' kept files leave the trash once older than the days set, and nothing else
// does: another program's entry, and a name of ours that now holds another file, stay.
void TestKeep::expiryTakesOutOnlyOurOldEntries() {
  KeepRig rig("a:3:5;b:3:5", "a:2:1;b:2:1;gone:4");
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  const std::map<std::string, TrashEntry> kept = TrashContents(rig.homeTrash);
  QCOMPARE(kept.size(), size_t{3});
  WriteFile(rig.homeTrash + "/files/foreign", 2, kBaseTime);
  {
    std::ofstream info(rig.homeTrash + "/info/foreign.trashinfo");
    info << "[Trash Info]\nPath=/elsewhere/foreign\nDeletionDate=2001-01-01T00:00:00\n";
  }
  // "b" was put back by hand and another file trashed under its name.
  const std::string reused = kept.at(rig.destination + "/b").file;
  std::filesystem::remove(reused);
  WriteFile(reused, 2, kBaseTime + 100);

  const std::string journals = JournalDirOf(rig.home);
  const std::time_t now = std::time(nullptr);
  QCOMPARE(ExpireKept(rig.posix, journals, now + 29 * 86400, 30), int64_t{0});
  QCOMPARE(TrashContents(rig.homeTrash).size(), size_t{4});
  QCOMPARE(ExpireKept(rig.posix, journals, now + 31 * 86400, 0), int64_t{0});
  QCOMPARE(ExpireKept(rig.posix, journals, now + 31 * 86400, 30), int64_t{2});
  const std::map<std::string, TrashEntry> left = TrashContents(rig.homeTrash);
  QCOMPARE(left.size(), size_t{2});
  QVERIFY(left.count("/elsewhere/foreign"));
  QVERIFY(left.count(rig.destination + "/b"));
  QVERIFY(std::filesystem::exists(reused));
  // The journal went with them: that run can no longer be undone.
  QVERIFY(rig.Journals().empty());
}

void TestKeep::percentEncoding() {
  const std::string path = std::string("/a b/%x\n\t\xff") + "ä~-_.";
  const std::string encoded = PercentEncode(path);
  QCOMPARE(QString::fromStdString(encoded), QString("/a%20b/%25x%0A%09%FF%C3%A4~-_."));
  QCOMPARE(PercentDecode(encoded), path);
}

QTEST_APPLESS_MAIN(TestKeep)
#include "test_keep.moc"

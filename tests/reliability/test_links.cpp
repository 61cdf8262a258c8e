// Symbolic links inside a pair's trees, and entries that cannot be examined, carried
// through the real scan, comparison and copy on real temporary directories.
#include <QProcess>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/copy_rig.h"
#include "support/private_trash.h"
#include "support/sync_method_meta_type.h"
#include "support/unprivileged.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

namespace {

std::string LinkText(const std::string& path) {
  std::error_code error;
  const fs::path text = fs::read_symlink(path, error);
  return error ? std::string("(no link)") : text.string();
}

// Sets a link's own time, not that of what it names.
void StampLink(const std::string& path, int64_t mtime) {
  const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  QCOMPARE(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The name the system lists last in `dir`.
std::string LastListed(const std::string& dir) {
  std::string last;
  DIR* stream = opendir(dir.c_str());
  while (struct dirent* found = readdir(stream))
    last = found->d_name;
  closedir(stream);
  return last;
}

QStringList RowList(const CopyRig& rig) {
  QStringList rows;
  for (const std::string& row : rig.Rows())
    rows << QString::fromStdString(row);
  return rows;
}

// Makes an entry in `dir` with `make`, under the first of the names stem-0, stem-1, ...
// that the system lists last; its name, or "" when none came last.
std::string MakeListedLast(const std::string& dir, const std::string& stem,
                           const std::function<void(const std::string&)>& make) {
  for (int k = 0; k < 200; ++k) {
    const std::string name = stem + "-" + std::to_string(k);
    make(dir + "/" + name);
    if (LastListed(dir) == name)
      return name;
    fs::remove_all(dir + "/" + name);
  }
  return {};
}

// Runs `method` with the copy option that copies everything and Finish, answering
// every box with Ignore.
void Synchronise(CopyRig& rig, SyncMethodKind method) {
  rig.controls.option = CopyOption::kUpdateAll;
  rig.window.answers.assign(20, BoxAnswer::kIgnore);
  rig.Run(method);
  rig.window.finishEnabled = true;
  rig.engine.FinishButtonClick();
}

}  // namespace

class TestLinks : public QObject {
  Q_OBJECT

 private slots:
  // The same through the real headless copy: the rows it prints, its exit code, and
  // nothing outside changed.
  void headlessMasterDeletesTheLinkAlone() {
    CopyRig rig("keep.txt", "sub/old.txt");
    const std::string outside = rig.dir.path().toStdString() + "/out";
    BuildTree(outside, "precious.doc;empty/");
    QCOMPARE(symlink(outside.c_str(), (rig.destination + "/link-out").c_str()), 0);
    QCOMPARE(symlink(outside.c_str(), (rig.destination + "/sub/deeper").c_str()), 0);
    QProcess child;
    child.setProcessEnvironment(WithTrashIn(rig.dir.path()));
    child.start(BQ_COPY_BINARY,
                {"--method", "master", "--log-dir", QString::fromStdString(rig.home),
                 QString::fromStdString(rig.source), QString::fromStdString(rig.destination)});
    QVERIFY(child.waitForFinished(-1));
    QCOMPARE(child.exitCode(), 0);
    QStringList rows =
        QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(Sorted(rows), Sorted({"keep.txt\tMissing\t1",
                                   "link-out\tTo delete\t" + QString::number(outside.size()),
                                   "sub/deeper\tTo delete\t" + QString::number(outside.size()),
                                   "sub/old.txt\tTo delete\t1"}));
    QCOMPARE(Listing(outside), QStringList({"empty/", "precious.doc"}));
    QCOMPARE(Listing(rig.destination), QStringList({"keep.txt"}));
  }

  // A link in the destination that the source lacks is one entry "To delete", and the
  // deletion removes the link alone, wherever it leads.
  void masterDeletesADestinationLinkNotWhatItNames_data() {
    QTest::addColumn<QString>("target");  // "OUT" is outside both trees, "SRC" the source
    QTest::newRow("to a directory outside") << "OUT";
    QTest::newRow("to an empty directory outside") << "OUT/empty";
    QTest::newRow("to a file outside") << "OUT/precious.doc";
    QTest::newRow("into the source") << "SRC/keep";
  }
  void masterDeletesADestinationLinkNotWhatItNames() {
    QFETCH(QString, target);
    CopyRig rig("keep/precious.doc", "");
    const std::string outside = rig.dir.path().toStdString() + "/out";
    BuildTree(outside, "precious.doc;empty/");
    std::string text = target.toStdString();
    text.replace(0, 3, text.starts_with("OUT") ? outside : rig.source);
    const std::string link = rig.destination + "/link-out";
    QCOMPARE(symlink(text.c_str(), link.c_str()), 0);
    const QStringList outsideBefore = Listing(outside), sourceBefore = Listing(rig.source);

    Synchronise(rig, SyncMethodKind::kMasterSync);
    QCOMPARE(Sorted(RowList(rig)), Sorted({"keep/precious.doc|Missing|1",
                                           "link-out|To delete|" + QString::number(text.size())}));
    QVERIFY(rig.window.messages.empty());
    QCOMPARE(Listing(outside), outsideBefore);
    QCOMPARE(ReadAll(outside + "/precious.doc"), std::string("x"));
    QCOMPARE(Listing(rig.source), sourceBefore);
    QCOMPARE(Listing(rig.destination), QStringList({"keep/", "keep/precious.doc"}));
  }

  // A link matches a file of its name, never a directory: against a directory the two
  // are unrelated entries, each listed on its own side.
  void aLinkMatchesAFileNeverADirectory() {
    CopyRig rig("", "d/f;x:1:1");
    QCOMPARE(symlink("elsewhere", (rig.source + "/d").c_str()), 0);
    QCOMPARE(symlink("elsewhere", (rig.source + "/x").c_str()), 0);
    StampLink(rig.source + "/d", kBaseTime);
    StampLink(rig.source + "/x", kBaseTime);
    rig.Run(SyncMethodKind::kMasterSync);
    QCOMPARE(Sorted(RowList(rig)), Sorted({"d|Missing|9", "d/f|To delete|1", "x|Older|8"}));
  }

  // A source link arrives as a link (same text, its own time), replacing a file or a
  // link; a file arriving over a link replaces the link, not what it names.
  void linksAreCopiedAsLinks_data() {
    QTest::addColumn<bool>("sourceIsLink");
    QTest::addColumn<bool>("destinationIsLink");
    QTest::newRow("link where nothing was") << true << false;
    QTest::newRow("link over an older file") << true << false;
    QTest::newRow("link over an older link") << true << true;
    QTest::newRow("file over an older link") << false << true;
  }
  void linksAreCopiedAsLinks() {
    QFETCH(bool, sourceIsLink);
    QFETCH(bool, destinationIsLink);
    const bool missing = QByteArray(QTest::currentDataTag()).startsWith("link where");
    CopyRig rig("", "");
    const std::string outside = rig.dir.path().toStdString() + "/out";
    BuildTree(outside, "secret.key:6");
    const std::string source = rig.source + "/entry", target = rig.destination + "/entry";
    if (sourceIsLink)
      QCOMPARE(symlink("../out/secret.key", source.c_str()), 0);
    else
      WriteFile(source, 3, kBaseTime + 10, 's');
    if (destinationIsLink)
      QCOMPARE(symlink((outside + "/secret.key").c_str(), target.c_str()), 0);
    else if (!missing)
      WriteFile(target, 4, kBaseTime, 'd');
    StampLink(source, kBaseTime + 10);
    if (!missing)
      StampLink(target, kBaseTime);

    Synchronise(rig, SyncMethodKind::kOneWay);
    QVERIFY(rig.window.messages.empty());
    struct stat st {};
    QCOMPARE(lstat(target.c_str(), &st), 0);
    QCOMPARE(S_ISLNK(st.st_mode), sourceIsLink);
    QCOMPARE(st.st_mtim.tv_sec, time_t{kBaseTime + 10});
    if (sourceIsLink)
      QCOMPARE(LinkText(target), std::string("../out/secret.key"));
    else
      QCOMPARE(ReadAll(target), std::string("sss"));
    QCOMPARE(ReadAll(outside + "/secret.key"), std::string(6, 'x'));
    rig.VerifyNoTemporaries();
  }

  // A full synchronise brings a destination link back as a link: what it names
  // outside (a key file) never lands in the source.
  void fullSynchroniseNeverCopiesALinksTargetIntoTheSource() {
    CopyRig rig("a.txt", "");
    const std::string outside = rig.dir.path().toStdString() + "/out";
    BuildTree(outside, "secret.key:6;keys/id:4");
    QCOMPARE(symlink((outside + "/secret.key").c_str(), (rig.destination + "/key").c_str()), 0);
    QCOMPARE(symlink((outside + "/keys").c_str(), (rig.destination + "/keys").c_str()), 0);
    Synchronise(rig, SyncMethodKind::kFullSync);
    QVERIFY(rig.window.messages.empty());
    QCOMPARE(LinkText(rig.source + "/key"), outside + "/secret.key");
    QCOMPARE(LinkText(rig.source + "/keys"), outside + "/keys");
    QCOMPARE(Listing(rig.source), QStringList({"a.txt", "key", "keys"}));
    QCOMPARE(Listing(outside), QStringList({"keys/", "keys/id", "secret.key"}));
  }

  // Two links per level to the next level, twenty levels: followed, the tree doubles at
  // every level; as entries of their own it is sixty rows.
  void doublingLinksScanInBoundedRows() {
    CopyRig rig("", "");
    const int levels = 20;
    for (int level = 0; level < levels; ++level) {
      const std::string dir = rig.source + "/l" + std::to_string(level);
      BuildTree(dir, "file");
      const std::string next = "../l" + std::to_string(level + 1);
      QCOMPARE(symlink(next.c_str(), (dir + "/a").c_str()), 0);
      QCOMPARE(symlink(next.c_str(), (dir + "/b").c_str()), 0);
    }
    Synchronise(rig, SyncMethodKind::kOneWay);
    QCOMPARE(rig.state.StatusList.size(), size_t{3 * levels});
    QVERIFY(rig.window.messages.empty());
    QCOMPARE(LinkText(rig.destination + "/l7/b"), std::string("../l8"));
    QCOMPARE(Listing(rig.destination).size(), 4 * levels);
  }

  // A directory of the destination swapped for a link after the scan: the deletion and
  // the copy into it fail their rows, and nothing outside changes.
  void aLinkSwappedInAfterTheScanRedirectsNothing() {
    CopyRig rig("sub/new.txt", "sub/old.txt");
    const std::string outside = rig.dir.path().toStdString() + "/out";
    BuildTree(outside, "old.txt");
    rig.controls.option = CopyOption::kUpdateAll;
    rig.Run(SyncMethodKind::kMasterSync);
    QCOMPARE(Sorted(RowList(rig)), Sorted({"sub/new.txt|Missing|1", "sub/old.txt|To delete|1"}));
    fs::remove_all(rig.destination + "/sub");
    QCOMPARE(symlink(outside.c_str(), (rig.destination + "/sub").c_str()), 0);
    rig.window.answers.assign(4, BoxAnswer::kIgnore);
    rig.window.finishEnabled = true;
    rig.engine.FinishButtonClick();
    QCOMPARE(rig.engine.RowsFailed(), int64_t{2});
    QCOMPARE(Listing(outside), QStringList({"old.txt"}));
    QCOMPARE(LinkText(rig.destination + "/sub"), outside);
  }

  // Below a root, every call of the file system refuses a link on its way, the last
  // component included, and changes nothing through it.
  void callsBelowARootRefuseLinksOnTheWay_data() {
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("path");  // below the destination; "in" is a link to "out"
    QTest::newRow("delete through") << 0 << "in/file";
    QTest::newRow("create through") << 1 << "in/new";
    QTest::newRow("remove through") << 2 << "in/empty";
    QTest::newRow("copy into") << 3 << "in/file";
    QTest::newRow("copy from") << 4 << "in/file";
    QTest::newRow("list through") << 5 << "in/empty";
    QTest::newRow("list the link") << 5 << "in";
    QTest::newRow("remove the link as a directory") << 2 << "in";
    QTest::newRow("identify the link") << 6 << "in";
  }
  void callsBelowARootRefuseLinksOnTheWay() {
    QFETCH(int, call);
    QFETCH(QString, path);
    CopyRig rig("file", "");
    const std::string outside = rig.dir.path().toStdString() + "/out";
    BuildTree(outside, "file:3;empty/");
    QCOMPARE(symlink(outside.c_str(), (rig.destination + "/in").c_str()), 0);
    const std::string below = rig.destination + "/" + path.toStdString();
    const std::string file = rig.source + "/file";
    std::vector<DirEntry> entries;
    DirIdentity identity;
    FsStatus status;
    switch (call) {
      case 0:
        status = rig.posix.DeleteFile(below, SeenFile{});
        break;
      case 1:
        status = rig.posix.CreateDir(below, rig.source);
        break;
      case 2:
        status = rig.posix.RemoveDir(below);
        break;
      case 3:
        status = rig.posix.CopyFile(file, below, SeenFile{});
        break;
      case 4:
        status = rig.posix.CopyFile(below, rig.source + "/copy", SeenFile{});
        break;
      case 5:
        status = rig.posix.Enumerate(below, &entries, &identity);
        break;
      default:
        status = rig.posix.Identify(below, &identity);
        break;
    }
    QVERIFY(!status.ok());
    QVERIFY2(status.error() == ELOOP || status.error() == ENOTDIR,
             qPrintable(QString::number(status.error())));
    QCOMPARE(Listing(outside), QStringList({"empty/", "file"}));
    QCOMPARE(ReadAll(outside + "/file"), std::string("xxx"));
    QCOMPARE(Listing(rig.source), QStringList({"file"}));
  }

  // The roots themselves may be links: the user chose them.
  void rootsMayBeLinks() {
    CopyRig rig("a/b.txt", "");
    const std::string top = rig.dir.path().toStdString();
    QCOMPARE(symlink(rig.source.c_str(), (top + "/src-link").c_str()), 0);
    QCOMPARE(symlink("dst", (top + "/dst-link").c_str()), 0);
    rig.controls.option = CopyOption::kUpdateAll;
    rig.Run(SyncMethodKind::kOneWay, top + "/src-link", top + "/dst-link/");
    rig.window.finishEnabled = true;
    rig.engine.FinishButtonClick();
    QVERIFY(rig.window.messages.empty());
    QCOMPARE(Listing(rig.destination), QStringList({"a/", "a/b.txt"}));
  }

  // Names listed whose entries cannot be examined leave their directory not fully
  // read: nothing of theirs is copied, replaced or deleted, no deletion is derived
  // from the directory, and the directory is named.
  void unexaminableEntriesDeleteNothing_data() {
    QTest::addColumn<bq::SyncMethodKind>("method");
    QTest::addColumn<QString>("unexamined");  // relative to the source
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("master, below the root")
        << SyncMethodKind::kMasterSync << "dir/a.txt"
        << QStringList({"dir/new.txt|Missing|1", "top.txt|To delete|1"});
    QTest::newRow("master, in the root")
        << SyncMethodKind::kMasterSync << "dir" << QStringList({"top.txt|Missing|1"});
    QTest::newRow("full, below the root")
        << SyncMethodKind::kFullSync << "dir/a.txt"
        << QStringList({"dir/new.txt|Missing ->|1", "<< Directory: SRC", "dir/c.txt|<- Missing|1",
                        "top.txt|<- Missing|1"});
  }
  void unexaminableEntriesDeleteNothing() {
    QFETCH(bq::SyncMethodKind, method);
    QFETCH(QString, unexamined);
    QFETCH(QStringList, rows);
    CopyRig rig("dir/a.txt:1:1;dir/b.txt;dir/new.txt", "dir/a.txt;dir/b.txt;dir/c.txt;top.txt");
    if (method == SyncMethodKind::kMasterSync && unexamined == "dir")
      std::rename((rig.destination + "/top.txt").c_str(), (rig.source + "/top.txt").c_str());
    rig.fs.unexamined.insert(rig.source + "/" + unexamined.toStdString());
    Synchronise(rig, method);
    QCOMPARE(Sorted(RowList(rig)), Sorted(rows));
    const std::string named = unexamined.contains('/') ? rig.source + "/dir" : rig.source;
    QCOMPARE(rig.state.UnreadableDirs, std::vector<std::string>{named});
    for (const char* name : {"/dir/a.txt", "/dir/b.txt", "/dir/c.txt"})
      QVERIFY2(fs::exists(rig.destination + name), name);
    QCOMPARE(ReadAll(rig.source + "/dir/a.txt"), std::string("x"));
  }

  // The real slip (chmod -R 644 on a source directory), run by an unprivileged child
  // when the test runs as root, who may search anything: the names are listed, none can
  // be examined, and the destination's copies of them stay.
  void masterSynchroniseBelowADirectoryWithoutSearchPermission() {
    CopyRig rig("locked/a.txt:1:1;locked/b.txt;open.txt:1:1",
                "locked/a.txt;locked/b.txt;locked/c.txt;open.txt");
    QCOMPARE(chmod(rig.dir.path().toLocal8Bit().constData(), 0755), 0);
    for (const std::string& side : {rig.destination, rig.home}) {
      QCOMPARE(lchown(side.c_str(), 65534, 65534), 0);
      for (const auto& item : fs::recursive_directory_iterator(side))
        QCOMPARE(lchown(item.path().c_str(), 65534, 65534), 0);
    }
    for (const auto& item : fs::recursive_directory_iterator(rig.source))
      QCOMPARE(chmod(item.path().c_str(), item.is_directory() ? 0755 : 0644), 0);
    const std::string locked = rig.source + "/locked";
    // Listed last, a directory would once have hidden the failed stats before it.
    const std::string sub =
        MakeListedLast(locked, "sub", [](const std::string& path) { fs::create_directory(path); });
    QVERIFY(!sub.empty());
    QCOMPARE(chmod(locked.c_str(), 0644), 0);
    auto run = [&] {
      Synchronise(rig, SyncMethodKind::kMasterSync);
      const bool kept = fs::exists(rig.destination + "/locked/a.txt") &&
                        fs::exists(rig.destination + "/locked/c.txt");
      const bool named =
          rig.state.UnreadableDirs == std::vector<std::string>{locked, locked + "/" + sub};
      struct stat st {};
      const bool copied = stat((rig.destination + "/open.txt").c_str(), &st) == 0 &&
                          st.st_mtim.tv_sec == kBaseTime + 2;
      return (kept ? 0 : 1) | (named ? 0 : 2) | (copied ? 0 : 4);
    };
    const int result = RunUnprivileged(run);
    chmod(locked.c_str(), 0755);
    QCOMPARE(result, 0);
  }

  // A dangling link listed last is an entry like the others; its directory is read.
  void danglingEntryListedLast() {
    CopyRig rig("dir/one.txt;dir/two.txt;dir/three.txt", "");
    const std::string name =
        MakeListedLast(rig.source + "/dir", "dangling", [](const std::string& path) {
          QVERIFY(symlink("/nonexistent/target", path.c_str()) == 0);
        });
    QVERIFY(!name.empty());
    Synchronise(rig, SyncMethodKind::kOneWay);
    QVERIFY(rig.state.UnreadableDirs.empty());
    QCOMPARE(Listing(rig.destination).size(), 5);
    QCOMPARE(LinkText(rig.destination + "/dir/" + name), std::string("/nonexistent/target"));
  }
};

QTEST_APPLESS_MAIN(TestLinks)
#include "test_links.moc"

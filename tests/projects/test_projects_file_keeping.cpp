// What a save leaves of the projects.txt on disk: a file that could not be read whole
// is kept (as it is, or beside the new one as projects.txt.bak), an unchanged tree is
// not written at close, and a symbolic link is written through (by saves and by the
// conversion of an old layout) and stays a link.
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "projects/projects_messages.h"

using namespace bq::testing;

namespace {

const QByteArray kReadError = bq::kReadProjectsErrorMessage;

// Work with one pair, as the window would have saved it.
const std::string kWork = Crlf({kHeader, "2", "Work", "1", "/w/s <=> /w/d", "*.*", ""});

// Gives the text stored in the link, unresolved, or an empty string if the path is not a link.
// readlink adds no terminating zero, so the string is built from the returned length.
std::string LinkTarget(const std::string& path) {
  char buffer[4096];
  ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
  return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

// lstat looks at the link itself; stat would follow it and describe the target. A missing path
// gives false.
bool IsLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// SaveChangedProjects() plays the close of the program and writes only if TreeChanged();
// SaveProjects() plays a save the user asks for. FileDamaged() tells whether the file on disk must
// first be kept as projects.txt.bak.
class ProjectsFileKeepingTest : public QObject {
  Q_OBJECT

 private slots:
  void damagedFileIsKept_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("readError");
    // The expected tree after the load, one line per node: its depth, then its caption. What was
    // read before the damage stays in the tree.
    QTest::addColumn<TreeLines>("read");
    // A pair count that is no number: Work is read, Home is not.
    QTest::newRow("count not a number")
        << B(Crlf({kHeader, "4", "Work", "1", "/w/s <=> /w/d", "*.*", "", "Home", "one",
                   "/h/s <=> /h/d", "*", ""}))
        << 0 << TreeLines{"0 Work", "1 /w/s <=> /w/d", "2 Filter (*.*)", "2 Exclude ()", "0 Home"};
    // 999999 entries are claimed and one is there. Work is kept and no entries are invented to
    // reach the count.
    QTest::newRow("count that needs too much made up")
        << B(Crlf({kHeader, "999999", "Work", "0"})) << 0 << TreeLines{"0 Work"};
    QTest::newRow("unreadable (EIO)") << B(kWork) << EIO << TreeLines{};
  }
  void damagedFileIsKept() {
    QFETCH(QByteArray, file);
    QFETCH(int, readError);
    QFETCH(TreeLines, read);
    FileFixture f;
    f.WriteProjects(S(file));
    f.fault.readError = readError;
    f.file.LoadProjects();
    // From here on the disk works, so what follows depends only on what f.file remembers of the
    // load.
    f.fault.Reset();
    QCOMPARE(f.sink.Messages(), QList<QByteArray>{kReadError});
    QCOMPARE(Dump(f.tree), read);
    QVERIFY(f.file.FileDamaged());

    // Closed without a change: the file stays as it is.
    f.file.SaveChangedProjects();
    QCOMPARE(B(f.ProjectsBytes()), file);
    QCOMPARE(DirEntries(f.dir), QStringList{"projects.txt"});

    // Changed by the user: the old file is kept beside the new one, once.
    f.tree.AppendProject("New");
    f.file.SaveChangedProjects();
    // Still only the message from the load: making the backup is silent.
    QCOMPARE(f.sink.Messages(), QList<QByteArray>{kReadError});
    QCOMPARE(DirEntries(f.dir), (QStringList{"projects.txt", "projects.txt.bak"}));
    QCOMPARE(B(ReadBytes(f.dir + "/projects.txt.bak")), file);
    // Once the backup exists the file counts as sound. The next save therefore makes no new
    // backup, which would overwrite the user's original with the version holding "New".
    QVERIFY(!f.file.FileDamaged());
    f.tree.AppendProject("Newer");
    f.file.SaveProjects();
    QCOMPARE(B(ReadBytes(f.dir + "/projects.txt.bak")), file);
    bq::ProjectTree reread;
    // A separate ProjectsFile on the plain POSIX storage reads the result back, so the check does
    // not lean on state held by f.file.
    bq::ProjectsFile(f.dir, &reread, &f.sink, &f.posix).LoadProjects();
    QVERIFY(reread == f.tree);
  }

  void damagedFileThatCannotBeKeptIsNotReplaced() {
    FileFixture f;
    const std::string damaged = Crlf({kHeader, "2", "Work", "x"});
    f.WriteProjects(damaged);
    f.file.LoadProjects();
    f.tree.AppendProject("New");
    // Only the making of the backup fails. The save has to stop there, since going on would
    // destroy the sole copy of the damaged file.
    f.fault.keepError = ENOSPC;
    f.file.SaveProjects();
    QCOMPARE(f.sink.Messages(),
             (QList<QByteArray>{kReadError, B(bq::SaveProjectsErrorMessage(f.dir))}));
    QCOMPARE(B(f.ProjectsBytes()), B(damaged));
    QCOMPARE(DirEntries(f.dir), QStringList{"projects.txt"});
    // The mark stays set after the failure, so the next save tries the backup again.
    QVERIFY(f.file.FileDamaged());
    // The disk works again: the close keeps the old file and saves.
    f.fault.Reset();
    f.file.SaveChangedProjects();
    QCOMPARE(B(ReadBytes(f.dir + "/projects.txt.bak")), B(damaged));
  }

  void backupKeepsTheFilesMode() {
    FileFixture f;
    // The pair count "x" makes the file damaged, without which the save would make no backup.
    f.WriteProjects(Crlf({kHeader, "2", "Work", "x"}));
    // A file only its owner may read must not become readable to others through its backup.
    QVERIFY(::chmod(f.ProjectsTxt().c_str(), 0600) == 0);
    f.file.LoadProjects();
    f.tree.AppendProject("New");
    f.file.SaveProjects();
    struct stat info;
    QVERIFY(::stat((f.dir + "/projects.txt.bak").c_str(), &info) == 0);
    QCOMPARE(int(info.st_mode & 07777), 0600);
  }

  void closeWritesOnlyAChangedTree_data() {
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<bool>("written");
    QTest::newRow("nothing") << B("") << false;
    // The captions differ in case and in the closing bracket, but the mask in both is *.*, so the
    // saved text would be the same and the tree counts as unchanged.
    QTest::newRow("mask caption edited to the same mask text") << B("same mask") << false;
    QTest::newRow("project renamed") << B("rename") << true;
    QTest::newRow("mask edited") << B("mask") << true;
  }
  void closeWritesOnlyAChangedTree() {
    QFETCH(QByteArray, change);
    QFETCH(bool, written);
    FileFixture f;
    f.WriteProjects(kWork);
    f.file.LoadProjects();
    QVERIFY(!f.file.TreeChanged());
    // Another window saves meanwhile; a run that changed nothing must not revert it.
    const std::string other = Crlf({kHeader, "1", "Saved elsewhere", "0"});
    f.WriteProjects(other);
    // The first project, its first pair, and that pair's Filter node; Exclude is the second child.
    bq::ProjectNode* mask = f.tree.Project(0)->Child(0)->Child(0);
    if (change == "same mask")
      mask->SetCaption("filter (*.*]");
    if (change == "rename")
      f.tree.Project(0)->SetCaption("Work 2");
    if (change == "mask")
      mask->SetCaption("Filter (*.txt)");
    QCOMPARE(f.file.TreeChanged(), written);
    f.file.SaveChangedProjects();
    QVERIFY(f.sink.messages.empty());
    // The file now holds "Saved elsewhere", so a write of the tree, even an unchanged one, would
    // show as a difference.
    QCOMPARE(f.ProjectsBytes() != other, written);
    // After a save the written tree becomes the new point of comparison, so this holds for the
    // changed rows as well.
    QVERIFY(!f.file.TreeChanged());
  }

  void closeCreatesAMissingFile() {
    FileFixture f;
    f.file.LoadProjects();
    // With no file on disk even an empty tree counts as changed, so the close creates a file with
    // the header and a count of 0.
    QVERIFY(f.file.TreeChanged());
    f.file.SaveChangedProjects();
    QCOMPARE(B(f.ProjectsBytes()), B(Crlf({kHeader, "0"})));
  }

  void saveThroughSymbolicLink_data() {
    QTest::addColumn<QByteArray>("link");    // what projects.txt points to
    QTest::addColumn<QByteArray>("target");  // the file that must receive the save
    // The @ stands for the fixture's directory, which is not known until the test itself runs.
    QTest::newRow("absolute link") << B("@/real/projects.txt") << B("real/projects.txt");
    QTest::newRow("relative link") << B("real/projects.txt") << B("real/projects.txt");
    QTest::newRow("chain of links") << B("real/second") << B("real/projects.txt");
    QTest::newRow("dangling link: the target is created") << B("real/new.txt") << B("real/new.txt");
  }
  void saveThroughSymbolicLink() {
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, target);
    FileFixture f;
    QVERIFY(::mkdir((f.dir + "/real").c_str(), 0755) == 0);
    WriteBytes(f.dir + "/real/projects.txt", kWork);
    QVERIFY(::chmod((f.dir + "/real/projects.txt").c_str(), 0640) == 0);
    // The text of this link is relative to real/, where the link lies. Resolved against f.dir it
    // would lead back to the projects.txt link and go round in a loop.
    QVERIFY(::symlink("projects.txt", (f.dir + "/real/second").c_str()) == 0);
    const std::string linkText = link.startsWith('@') ? f.dir + S(link.mid(1)) : S(link);
    QVERIFY(::symlink(linkText.c_str(), f.ProjectsTxt().c_str()) == 0);
    f.file.LoadProjects();
    f.tree.AppendProject("Home");
    f.file.SaveProjects();
    QVERIFY(f.sink.messages.empty());
    QVERIFY(IsLink(f.ProjectsTxt()));
    // The link keeps its own text; a relative link may not come back as an absolute one.
    QCOMPARE(LinkTarget(f.ProjectsTxt()), linkText);
    const std::string saved = ReadBytes(f.dir + "/" + S(target));
    // Home is the last project in each row: after Work where the load found a file, alone where
    // the link was dangling. Checking the end of the file fits both.
    QVERIFY2(saved.ends_with(Crlf({"Home", "0"})), saved.c_str());
    QCOMPARE(DirEntries(f.dir), (QStringList{"projects.txt", "real"}));
    // Nothing left beside the target; a replaced target keeps its mode.
    QStringList real{"projects.txt", "second"};
    if (target == "real/new.txt") {
      // The lists are compared in order, and new.txt sorts before projects.txt.
      real.prepend("new.txt");
    } else {
      struct stat info;
      QVERIFY(::stat((f.dir + "/" + S(target)).c_str(), &info) == 0);
      QCOMPARE(int(info.st_mode & 07777), 0640);
    }
    QCOMPARE(DirEntries(f.dir + "/real"), real);
  }

  void conversionThroughSymbolicLink_data() {
    QTest::addColumn<int>("renameError");
    QTest::newRow("target on the same file system") << 0;
    // EXDEV is what rename gives across file systems, so the fault stands in for a second disk.
    // The conversion must still get its result into the target, whereas the same error makes a
    // plain save fail in saveFails.
    QTest::newRow("target on another file system") << EXDEV;
  }
  void conversionThroughSymbolicLink() {
    QFETCH(int, renameError);
    FileFixture f;
    QVERIFY(::mkdir((f.dir + "/real").c_str(), 0755) == 0);
    WriteBytes(f.dir + "/real/projects.txt", Crlf({"old", "2", "Work", "1", "/a <=> /b"}));
    QVERIFY(::symlink("real/projects.txt", f.ProjectsTxt().c_str()) == 0);
    f.fault.renameError = renameError;
    f.file.LoadProjects();
    QCOMPARE(f.sink.Messages(), QList<QByteArray>{B(bq::kUpdateProjectsFileMessage)});
    QCOMPARE(Dump(f.tree), (TreeLines{"0 Work", "1 /a <=> /b", "2 Filter (*.*)", "2 Exclude ()"}));
    QVERIFY(IsLink(f.ProjectsTxt()));
    // The conversion adds two lines after the pair: *.* for Filter and an empty one for Exclude.
    QCOMPARE(B(ReadBytes(f.dir + "/real/projects.txt")),
             B(Crlf({kHeader, "2", "Work", "1", "/a <=> /b", "*.*", ""})));
    QCOMPARE(DirEntries(f.dir), (QStringList{"projects.txt", "real"}));
    QCOMPARE(DirEntries(f.dir + "/real"), QStringList{"projects.txt"});
  }

  void linkLoopIsADiskError() {
    FileFixture f;
    // The link names itself, so following it never reaches a file. The save has to report that and
    // may not put a plain file in the link's place.
    QVERIFY(::symlink("projects.txt", f.ProjectsTxt().c_str()) == 0);
    f.tree.AppendProject("Home");
    f.file.SaveProjects();
    QVERIFY(f.sink.Messages().contains(B(bq::SaveProjectsErrorMessage(f.dir))));
    QVERIFY(IsLink(f.ProjectsTxt()));
  }
};

int RunProjectsFileKeepingTest(int argc, char** argv) {
  ProjectsFileKeepingTest test;
  // The result is the number of failed tests, 0 if there were none.
  return QTest::qExec(&test, argc, argv);
}

#include "test_projects_file_keeping.moc"

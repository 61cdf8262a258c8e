// projects.txt saved by another window while this one had it open: nothing of either
// tree is lost, and the user is told.
#include <QTest>

#include <cstdio>
#include <functional>
#include <thread>

#include "fixture.h"
#include "projects/projects_messages.h"
#include "projects/tree_merge.h"
#include "support/gate.h"

using namespace bq::testing;

namespace {

const std::string kWork = Crlf({kHeader, "2", "Work", "1", "/w/s <=> /w/d", "*.*", ""});

// Runs a hook as a window's save begins its new file, or asks for the lock, then goes on.
class HookedFileSystem : public bq::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  std::function<void()> onNewFile, onLock;
  bq::FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<bq::WritableFile>* file,
                                 std::string* tempPath) override {
    if (onNewFile)
      std::exchange(onNewFile, nullptr)();
    return FileSystemWrapper::NewTempFileBeside(target, file, tempPath);
  }
  bq::FsStatus LockFile(const std::string& path, std::unique_ptr<bq::FileLock>* lock) override {
    if (onLock)
      onLock();
    return FileSystemWrapper::LockFile(path, lock);
  }
};

// A window of its own on the data directory: its tree, boxes and view of the disk.
struct Window {
  explicit Window(const std::string& dir, bq::FileSystem* disk) : file(dir, &tree, &sink, disk) {
    file.WatchOtherWindows({});
    file.LoadProjects();
  }
  bq::ProjectTree tree;
  RecordingSink sink;
  bq::ProjectsFile file;
};

}  // namespace

class OtherWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void saveKeepsBothTrees_data() {
    QTest::addColumn<QByteArray>("saved");  // what the other window left; "-": removed
    QTest::addColumn<bool>("told");
    QTest::addColumn<TreeLines>("tree");
    const TreeLines workPair = {"0 Work", "1 /w/s <=> /w/d", "2 Filter (*.*)", "2 Exclude ()"};
    const TreeLines play = {"0 Play", "1 /p/s <=> /p/d", "2 Filter (*)", "2 Exclude ()"};
    QTest::newRow("unchanged") << B(kWork) << false << workPair + play;
    QTest::newRow("removed") << B("-") << false << workPair + play;
    QTest::newRow("a project added there")
        << B(Crlf({kHeader, "4", "Work", "1", "/w/s <=> /w/d", "*.*", "", "Home", "1",
                   "/h/s <=> /h/d", "*", "*.tmp"}))
        << true
        << workPair + play +
               TreeLines{"0 Home", "1 /h/s <=> /h/d", "2 Filter (*)", "2 Exclude (*.tmp)"};
    QTest::newRow("a pair added there, a mask changed there")
        << B(Crlf(
               {kHeader, "3", "Work", "2", "/w/s <=> /w/d", "*.txt", "", "/x/s <=> /x/d", "*", ""}))
        << true << workPair + TreeLines{"1 /x/s <=> /x/d", "2 Filter (*)", "2 Exclude ()"} + play;
    QTest::newRow("the project deleted there")
        << B(Crlf({kHeader, "0"})) << true << workPair + play;
    // A file that cannot be read whole is the damaged file's case, as before.
    QTest::newRow("damaged there") << B(Crlf({kHeader, "x", "Home"})) << false << workPair + play;
  }
  void saveKeepsBothTrees() {
    QFETCH(QByteArray, saved);
    QFETCH(bool, told);
    QFETCH(TreeLines, tree);
    FileFixture f;
    int extended = 0;
    f.file.WatchOtherWindows([&] { ++extended; });
    f.WriteProjects(kWork);
    f.file.LoadProjects();
    if (saved == "-")
      QVERIFY(std::remove(f.ProjectsTxt().c_str()) == 0);
    else if (saved != B(kWork))
      f.WriteProjects(S(saved));
    bq::ProjectNode* play = f.tree.AppendProject("Play");
    f.tree.AppendPair(play, "/p/s <=> /p/d", "*", "");
    f.file.SaveProjects();

    QCOMPARE(Dump(f.tree), tree);
    const QList<QByteArray> box = {B(bq::kProjectsChangedMessage)};
    QCOMPARE(f.sink.Messages(), told ? box : QList<QByteArray>{});
    // The window's view takes in the nodes that were added, and only those.
    QCOMPARE(extended, tree.size() > 8 ? 1 : 0);
    // The file holds the whole tree, and the next save has nothing more to take in.
    FileFixture reread(f.dir);
    reread.file.LoadProjects();
    QCOMPARE(Dump(reread.tree), tree);
    f.file.SaveProjects();
    QCOMPARE(f.sink.Messages().size(), told ? 1 : 0);
  }

  // A node deleted here that the other window kept as it was stays deleted: only what the
  // other window added or changed is taken in.
  void deletedHereStaysDeleted_data() {
    QTest::addColumn<bool>("pairOnly");  // a pair of Work deleted here, else the project Home
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<TreeLines>("tree");
    const TreeLines work = {"0 Work", "1 /w/s <=> /w/d", "2 Filter (*.*)", "2 Exclude ()"};
    const TreeLines x = {"1 /x/s <=> /x/d", "2 Filter (*)", "2 Exclude ()"};
    const TreeLines other = {"0 Other", "1 /o/s <=> /o/d", "2 Filter (*)", "2 Exclude ()"};
    const TreeLines home = {"0 Home", "1 /h/s <=> /h/d", "2 Filter (*)", "2 Exclude ()"};
    const std::vector<std::string> workLines = {
        "Work", "2", "/w/s <=> /w/d", "*.*", "", "/x/s <=> /x/d", "*", ""};
    const std::vector<std::string> homeLines = {"Home", "1", "/h/s <=> /h/d", "*", ""};
    const std::vector<std::string> otherLines = {"Other", "1", "/o/s <=> /o/d", "*", ""};
    auto file = [](const std::string& count, std::vector<std::vector<std::string>> parts) {
      std::string text = std::string(kHeader) + "\r\n" + count + "\r\n";
      for (const auto& part : parts) {
        for (const std::string& line : part)
          text += line + "\r\n";
      }
      return B(text);
    };
    QTest::newRow("a project, and the other window added one")
        << false << file("7", {workLines, homeLines, otherLines}) << work + x + other;
    QTest::newRow("a project that the other window changed")
        << false
        << file("6", {workLines, {"Home", "2", "/h/s <=> /h/d", "*", "", "/g/s <=> /g/d", "*", ""}})
        << work + x + home + TreeLines{"1 /g/s <=> /g/d", "2 Filter (*)", "2 Exclude ()"};
    QTest::newRow("a pair, and the other window added a project")
        << true << file("7", {workLines, homeLines, otherLines}) << work + home + other;
  }
  void deletedHereStaysDeleted() {
    QFETCH(bool, pairOnly);
    QFETCH(QByteArray, saved);
    QFETCH(TreeLines, tree);
    FileFixture f;
    f.file.WatchOtherWindows({});
    f.WriteProjects(Crlf({kHeader, "5", "Work", "2", "/w/s <=> /w/d", "*.*", "", "/x/s <=> /x/d",
                          "*", "", "Home", "1", "/h/s <=> /h/d", "*", ""}));
    f.file.LoadProjects();
    f.WriteProjects(S(saved));
    QVERIFY(f.tree.Delete(pairOnly ? f.tree.Project(0)->Child(1) : f.tree.Project(1)));
    f.file.SaveProjects();
    QCOMPARE(Dump(f.tree), tree);
  }

  // Window A has looked at the file and is about to write when window B saves: B's save
  // waits for A's to end and takes in what A wrote, so that the file ends with both.
  void savesAtOnceLoseNothing() {
    FileFixture f;
    f.WriteProjects(kWork);
    HookedFileSystem diskA(&f.posix), diskB(&f.posix);
    Window a(f.dir, &diskA), b(f.dir, &diskB);
    a.tree.AppendPair(a.tree.AppendProject("Play"), "/p/s <=> /p/d", "*", "");
    b.tree.AppendPair(b.tree.AppendProject("Home"), "/h/s <=> /h/d", "*", "");
    Gate aLooked, bTried;  // bTried: B asked for the lock, or B's save ended
    diskA.onNewFile = [&] {
      aLooked.Count();
      bTried.WaitFor(1);
    };
    diskB.onLock = [&] { bTried.Count(); };
    std::thread saveA([&] { a.file.SaveProjects(); });
    aLooked.WaitFor(1);
    b.file.SaveProjects();
    bTried.Count();
    saveA.join();

    FileFixture reread(f.dir);
    reread.file.LoadProjects();
    const TreeLines work = {"0 Work", "1 /w/s <=> /w/d", "2 Filter (*.*)", "2 Exclude ()"};
    const TreeLines play = {"0 Play", "1 /p/s <=> /p/d", "2 Filter (*)", "2 Exclude ()"};
    const TreeLines home = {"0 Home", "1 /h/s <=> /h/d", "2 Filter (*)", "2 Exclude ()"};
    QCOMPARE(Dump(reread.tree), work + home + play);
    QCOMPARE(Dump(b.tree), work + home + play);
    QCOMPARE(b.sink.Messages(), QList<QByteArray>{B(bq::kProjectsChangedMessage)});
    QVERIFY(a.sink.Messages().isEmpty());
  }

  void withoutWatchingASaveReplacesTheFile() {
    FileFixture f;
    f.WriteProjects(kWork);
    f.file.LoadProjects();
    f.WriteProjects(Crlf({kHeader, "1", "Home", "0"}));
    f.file.SaveProjects();
    QVERIFY(f.sink.Messages().isEmpty());
    QCOMPARE(B(f.ProjectsBytes()), B(kWork));
  }

  void addMissingNodesKeepsTheNodesOfTheTree() {
    bq::ProjectTree into;
    bq::ProjectTree from;
    QVERIFY(BuildTree({"0 Work", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()"}, &into));
    QVERIFY(BuildTree({"0 Work", "1 /c <=> /d", "2 Filter (*)", "2 Exclude ()", "0 Home"}, &from));
    const bq::ProjectNode* pair = into.Project(0)->Child(0);
    QVERIFY(bq::AddMissingNodes(into, from));
    QVERIFY(into.Contains(pair));
    QCOMPARE(Dump(into), (TreeLines{"0 Work", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()",
                                    "1 /c <=> /d", "2 Filter (*)", "2 Exclude ()", "0 Home"}));
    QVERIFY(!bq::AddMissingNodes(into, from));
  }
};

int RunOtherWindowsTest(int argc, char** argv) {
  OtherWindowsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_other_windows.moc"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include "core/text.h"

#include "filters/mask_list.h"
#include "posix/posix_file_system.h"
#include "scan/scanner.h"
#include "support/fault_file_system.h"
#include "support/recording_window.h"
#include "support/tree_builder.h"
#include "support/unprivileged.h"

using namespace bq;
using namespace bq::testing;

namespace {

const DirStruct* Find(const FileTree& level, const std::string& name) {
  for (size_t i = 0; i < level.Slots(); ++i) {
    if (!level.Removed(i) && level.At(i).Name == name)
      return &level.At(i);
  }
  return nullptr;
}

struct ScanFixture {
  QTemporaryDir dir;
  std::string root = dir.path().toStdString();
  PosixFileSystem posix;
  FaultFileSystem fs{&posix};
  RecordingWindow window;
  RunState state;
  MaskList include = ConvertFilterMasks("*.*").Masks;
  MaskList exclude = ConvertFilterMasks("").Masks;
  FileTree tree;

  bool Scan(const std::string& excludeText = "") {
    exclude = ConvertFilterMasks(excludeText).Masks;
    Scanner scanner(fs, window, state, include, exclude);
    return scanner.ReadDirNew(root + "/", tree);
  }
};

}  // namespace

class TestScan : public QObject {
  Q_OBJECT

 private slots:
  void keepsEveryKindAndAppliesMasksToFilesOnly() {
    ScanFixture f;
    BuildTree(f.root, "ReadMe.TXT;.hidden;old.bak/x.bak;old.bak/y.txt;empty/;only.bak/z.bak");
    mkfifo((f.root + "/pipe").c_str(), 0600);
    symlink("/nonexistent/target", (f.root + "/dangling").c_str());
    symlink((f.root + "/ReadMe.TXT").c_str(), (f.root + "/link.txt").c_str());
    chmod((f.root + "/.hidden").c_str(), 0400);

    QVERIFY(f.Scan("*.bak"));
    QCOMPARE(f.tree.Count(), size_t{7});
    const DirStruct* readme = Find(f.tree, "readme.txt");
    QVERIFY(readme && !readme->IsDirectory);
    QCOMPARE(readme->StoredName(), std::string("ReadMe.TXT"));
    QVERIFY(Find(f.tree, ".hidden"));
    QVERIFY(Find(f.tree, "link.txt"));
    QVERIFY(!Find(f.tree, "pipe"));
    QVERIFY(Find(f.tree, "dangling"));
    const DirStruct* old = Find(f.tree, "old.bak");
    QVERIFY(old && old->IsDirectory);
    QCOMPARE(old->Children->Count(), size_t{1});
    QVERIFY(Find(*old->Children, "y.txt"));
    QVERIFY(Find(f.tree, "empty")->Children->Empty());
    QVERIFY(Find(f.tree, "only.bak")->Children->Empty());
    // Every entry is counted before the masks, the FIFO is not.
    QCOMPARE(f.state.SourceEntryCount, int64_t{10});
  }

  // Entries keep only the upper-case letters' places of a name where they can; every
  // name must come back byte for byte, whatever its length and bytes.
  void storedNamesComeBackByteForByte_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("mixed case") << QByteArray("ReadMe.TXT");
    QTest::newRow("lower case") << QByteArray("readme.txt");
    QTest::newRow("64 upper-case letters") << QByteArray(64, 'Q');
    QTest::newRow("upper case past the 64th byte") << (QByteArray(66, 'a') + "Zz");
    QTest::newRow("upper case on both sides of it") << ("A" + QByteArray(70, 'b') + "C");
    QTest::newRow("bytes that are no ASCII letters") << QByteArray("\xC3\x84pfel-@[`{.Dat");
  }
  void storedNamesComeBackByteForByte() {
    QFETCH(QByteArray, name);
    ScanFixture f;
    BuildTree(f.root, name.toStdString() + ":3");
    QVERIFY(f.Scan(""));
    QCOMPARE(f.tree.Count(), size_t{1});
    const DirStruct& entry = f.tree.At(0);
    QCOMPARE(entry.Name, AsciiLower(name.toStdString()));
    QCOMPARE(entry.StoredName(), name.toStdString());
  }

  void sizeIsSixtyFourBits() {
    ScanFixture f;
    const std::string big = f.root + "/big.bin";
    BuildTree(f.root, "big.bin:0");
    QCOMPARE(truncate(big.c_str(), 3000000000LL), 0);
    QVERIFY(f.Scan());
    QCOMPARE(Find(f.tree, "big.bin")->Size, int64_t{3000000000LL});
  }

  void timesFallIntoTwoSecondSlots_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same second") << 0 << 0 << true;
    QTest::newRow("odd second joins its slot") << 0 << 1 << true;
    QTest::newRow("next slot") << 1 << 2 << false;
    QTest::newRow("one step") << 0 << 2 << false;
  }
  void timesFallIntoTwoSecondSlots() {
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, equal);
    ScanFixture f;
    WriteFile(f.root + "/a", 1, kBaseTime + first);
    WriteFile(f.root + "/b", 1, kBaseTime + second);
    QVERIFY(f.Scan());
    const int64_t a = Find(f.tree, "a")->DateTime, b = Find(f.tree, "b")->DateTime;
    QCOMPARE(a == b, equal);
    if (!equal)
      QVERIFY(b > a);
  }

  void unreadableDirectoryIsMarkedAndNamed() {
    ScanFixture f;
    BuildTree(f.root, "locked/secret.txt;open/a.txt");
    f.fs.failEnumerate.insert(f.root + "/locked");
    QVERIFY(f.Scan());
    const DirStruct* locked = Find(f.tree, "locked");
    QVERIFY(locked->Unreadable && locked->Children->Empty());
    QVERIFY(!Find(f.tree, "open")->Unreadable);
    QCOMPARE(f.state.UnreadableDirs, std::vector<std::string>{f.root + "/locked"});

    ScanFixture g;
    g.fs.failEnumerate.insert(g.root);
    QVERIFY(!g.Scan());
    QVERIFY(g.tree.Empty());
  }

  // A link is an entry of its own whatever it names: never entered, its size the
  // length of its target text and its time its own, as lstat gives them.
  void linksAreEntriesOfTheirOwn_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("to a file") << "a/b/file";
    QTest::newRow("to a directory") << "a";
    QTest::newRow("up a loop") << "..";
    QTest::newRow("to itself") << "self";
    QTest::newRow("dangling") << "/nonexistent/target";
    QTest::newRow("outside") << "/etc";
  }
  void linksAreEntriesOfTheirOwn() {
    QFETCH(QString, target);
    ScanFixture f;
    BuildTree(f.root, "a/b/file:5:3");
    const std::string link = f.root + "/a/b/self";
    QCOMPARE(symlink(target.toStdString().c_str(), link.c_str()), 0);
    const struct timespec times[2] = {{kBaseTime, 0}, {kBaseTime + 8, 0}};
    QCOMPARE(utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    QVERIFY(f.Scan());
    const FileTree& b = *Find(*Find(f.tree, "a")->Children, "b")->Children;
    const DirStruct* self = Find(b, "self");
    QVERIFY(self && !self->IsDirectory && !self->Children && !self->Unreadable);
    QCOMPARE(self->Size, int64_t(target.size()));
    QCOMPARE(self->DateTime, Find(b, "file")->DateTime + 2);
    QCOMPARE(f.state.SourceEntryCount, int64_t{4});
    QVERIFY(f.state.UnreadableDirs.empty());
  }

  // A directory mounted again below itself brings the walk back to a directory on its
  // own path: the scan does not enter it a second time. The mount lives in a mount
  // namespace of a child's own, gone with the child.
  void aDirectoryMountedBelowItselfIsNotEnteredAgain() {
    ScanFixture f;
    BuildTree(f.root, "a/loop/;a/file");
    const pid_t child = fork();
    if (child == 0) {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(f.root.c_str(), (f.root + "/a/loop").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        _exit(77);
      }
      if (!f.Scan())
        _exit(1);
      const DirStruct* loop = Find(*Find(f.tree, "a")->Children, "loop");
      _exit(loop && loop->IsDirectory && loop->Children->Empty() ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
      QSKIP("no mount namespace of its own for this process");
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
  }

  // A name listed whose entry cannot be examined (no search permission on its
  // directory, gone between the listing and the stat) leaves its directory not fully
  // read: marked and named like one that could not be listed, the rest kept.
  void unexaminableEntryLeavesItsDirectoryNotFullyRead() {
    ScanFixture f;
    BuildTree(f.root, "dir/gone.txt;dir/kept.txt;top.txt");
    f.fs.unexamined.insert(f.root + "/dir/gone.txt");
    QVERIFY(f.Scan());
    const DirStruct* dir = Find(f.tree, "dir");
    QVERIFY(dir->Unreadable);
    QVERIFY(Find(*dir->Children, "gone.txt")->Unexamined);
    QVERIFY(!Find(*dir->Children, "kept.txt")->Unexamined);
    QCOMPARE(f.state.UnreadableDirs, std::vector<std::string>{f.root + "/dir"});

    ScanFixture g;
    BuildTree(g.root, "gone.txt;kept.txt");
    g.fs.unexamined.insert(g.root + "/gone.txt");
    QVERIFY(!g.Scan());
    QCOMPARE(g.tree.Count(), size_t{2});
  }

  // The real case of an easy slip (chmod -R 644): the names can be listed, none can be
  // examined. Root may search anything, so an unprivileged child lists it.
  void directoryWithoutSearchPermissionListsItsNamesUnexamined() {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString(), locked = root + "/locked";
    BuildTree(root, "locked/a.txt;locked/b.txt");
    QCOMPARE(chmod(root.c_str(), 0755), 0);
    QCOMPARE(chmod(locked.c_str(), 0644), 0);
    auto unexamined = [&] {
      PosixFileSystem fs;
      std::vector<DirEntry> entries;
      DirIdentity identity;
      if (!fs.Enumerate(locked + "/", &entries, &identity).ok())
        return 1;
      int count = 0;
      for (const DirEntry& entry : entries)
        count += entry.kind == EntryKind::kUnexamined ? 1 : 0;
      return count == 2 && entries.size() == 2 ? 0 : 2;
    };
    const int result = RunUnprivileged(unexamined);
    chmod(locked.c_str(), 0755);
    QCOMPARE(result, 0);
  }

  void pumpsEveryTwentyFirstTick() {
    ScanFixture f;
    std::string layout;
    for (int i = 0; i < 105; ++i)
      layout += "f" + std::to_string(i) + ";";
    BuildTree(f.root, layout);
    QVERIFY(f.Scan());
    QCOMPARE(f.window.pumpCalls, 210 / 21);
  }

  void escapeStopsEveryLevelAtItsNextEntry() {
    ScanFixture f;
    std::string layout;
    for (int d = 0; d < 20; ++d) {
      for (int i = 0; i < 20; ++i)
        layout += "d" + std::to_string(d) + "/f" + std::to_string(i) + ";";
    }
    BuildTree(f.root, layout);
    f.window.onPump = [&] { f.state.AbortRequested = true; };
    QVERIFY(f.Scan());
    // The first pump comes at the 21st tick, within the first directory's files.
    QVERIFY(f.state.SourceEntryCount < 15);
    QCOMPARE(f.tree.Count(), size_t{1});
  }
};

QTEST_APPLESS_MAIN(TestScan)
#include "test_scan.moc"

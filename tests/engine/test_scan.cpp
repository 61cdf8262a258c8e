/*
 * Scans small real directory trees and checks the file tree, counters and unreadable-directory
 * list that result. A test creates files, links or faults under the fixture's root, calls Scan
 * once and looks entries up by name in the filled tree. Faults are injected by a file system
 * wrapped around the real one, and an abort is raised from the window's pump callback, which runs
 * in the middle of a scan.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "engine/posix_file_system.h"
#include "engine/scanner.h"
#include "filters/mask_list.h"
#include "support/fault_file_system.h"
#include "support/recording_window.h"
#include "support/tree_builder.h"

using namespace bq;
using namespace bq::testing;

namespace {

// Searches one level only, skipping slots whose entry was removed. Names in the tree are
// lower-cased, so pass "readme.txt" for ReadMe.TXT. The result points into level, and is null when
// nothing matches.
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
    // Converted before the Scanner is built, because the Scanner is handed this list. The default
    // empty text keeps no file out.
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
    // ReadMe.TXT, .hidden, link.txt and the three directories. The mask "*.bak" matches old.bak
    // and only.bak too, but directories are exempt from it.
    QCOMPARE(f.tree.Count(), size_t{6});
    const DirStruct* readme = Find(f.tree, "readme.txt");
    QVERIFY(readme && !readme->IsDirectory);
    QCOMPARE(readme->StoredName(), std::string("ReadMe.TXT"));
    QVERIFY(Find(f.tree, ".hidden"));
    QVERIFY(Find(f.tree, "link.txt"));
    QVERIFY(!Find(f.tree, "pipe"));
    QVERIFY(!Find(f.tree, "dangling"));
    const DirStruct* old = Find(f.tree, "old.bak");
    QVERIFY(old && old->IsDirectory);
    QCOMPARE(old->Children->Count(), size_t{1});
    QVERIFY(Find(*old->Children, "y.txt"));
    QVERIFY(Find(f.tree, "empty")->Children->Empty());
    QVERIFY(Find(f.tree, "only.bak")->Children->Empty());
    // Every entry is counted before the masks, the FIFO and the dangling link are not.
    QCOMPARE(f.state.SourceEntryCount, int64_t{9});
  }

  void sizeIsSixtyFourBits() {
    ScanFixture f;
    const std::string big = f.root + "/big.bin";
    BuildTree(f.root, "big.bin:0");
    // Sets the length without writing the data. 3000000000 is above 2147483647, the largest signed
    // 32-bit value, so a size cut to that type would not compare equal.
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
    // Only 1 second apart, yet in different slots: 0 and 1 share the first, 2 opens the next. This
    // needs kBaseTime itself to lie at the start of a slot.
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
    // A failure below the root does not fail the scan; the directory stays in the tree, empty and
    // marked. Only when the root itself cannot be listed, as with g, is the result false.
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

  void linkLoopEnds() {
    ScanFixture f;
    BuildTree(f.root, "a/b/file");
    // Seen from a/b, "../.." is the root, and so is "." for self. Both links lead back to a
    // directory being scanned, so they are kept as empty directories and not entered, without
    // counting as unreadable.
    symlink("../..", (f.root + "/a/b/up").c_str());
    symlink(".", (f.root + "/self").c_str());
    QVERIFY(f.Scan());
    const DirStruct* up = Find(*Find(*Find(f.tree, "a")->Children, "b")->Children, "up");
    QVERIFY(up && up->IsDirectory && up->Children->Empty() && !up->Unreadable);
    QVERIFY(Find(f.tree, "self")->Children->Empty());
  }

  void pumpsEveryTwentyFirstTick() {
    ScanFixture f;
    std::string layout;
    for (int i = 0; i < 105; ++i)
      layout += "f" + std::to_string(i) + ";";
    BuildTree(f.root, layout);
    QVERIFY(f.Scan());
    // Each of the 105 files accounts for two ticks, which makes 210 and a pump at every 21st.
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
    // An abort still returns true, so a caller has to look at AbortRequested to know that the tree
    // is incomplete.
    QVERIFY(f.Scan());
    // The first pump comes at the 21st tick, within the first directory's files.
    QVERIFY(f.state.SourceEntryCount < 15);
    // At two ticks an entry the 21st falls near the 11th file, and the levels above add no further
    // directory after it.
    QCOMPARE(f.tree.Count(), size_t{1});
  }
};

QTEST_APPLESS_MAIN(TestScan)
#include "test_scan.moc"

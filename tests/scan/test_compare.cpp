/*
 * Builds small source and destination trees on disk, runs a sync method over them and checks the
 * rows it lists. A tree is a string of entries split by semicolons: a path, then optional size and
 * time after colons, with a trailing slash for a directory. Most tests come in pairs: a _data slot
 * fills a table, and Qt Test calls the slot of the same name once per table row. A test creates a
 * RunFixture, sets masks, listing order or failing directories before the single call to Run, then
 * reads the results from the fixture's rows, state and window.
 */
#include <QtTest>

#include "support/child_run.h"
#include "support/run_fixture.h"
#include "support/sync_method_meta_type.h"

using namespace bq;
using namespace bq::testing;

using Lines = std::vector<std::string>;
// Data columns travel as QVariant, so the type has to be known to Qt's meta-type system before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Lines)

class TestCompare : public QObject {
  Q_OBJECT

 private slots:
  // Every case of the status table, for each method, on real trees.
  void statusWordsAndSizes_data() {
    QTest::addColumn<bq::SyncMethodKind>("method");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    // Expected rows read caption|status|size. An entry without a size counts as 1 byte, and
    // entries without a time are equally old on both sides, so they give no row.
    QTest::addColumn<Lines>("rows");

    const SyncMethodKind full = SyncMethodKind::kFullSync, oneWay = SyncMethodKind::kOneWay,
                         master = SyncMethodKind::kMasterSync;
    // A full sync emits the header even when nothing differs. It separates names found in the
    // source, listed before it, from names only the destination has, listed after it.
    QTest::newRow("identical full") << full << "a:5;d/b:3"
                                    << "a:5;d/b:3" << Lines{"<< Directory: SRC"};
    QTest::newRow("identical master") << master << "a:5"
                                      << "a:5" << Lines{};
    // Time alone decides: 5 and 9 bytes at the same time 3 count as equal.
    QTest::newRow("equal time other size") << oneWay << "a:5:3"
                                           << "a:9:3" << Lines{};
    // The file's row carries the whole path, and sub/ gets no row of its own because it holds a
    // file.
    QTest::newRow("A one way nested") << oneWay << "sub/a.txt:7"
                                      << "" << Lines{"sub/a.txt|Missing|7"};
    QTest::newRow("A full") << full << "a:7"
                            << "" << Lines{"a|Missing ->|7", "<< Directory: SRC"};
    QTest::newRow("A master") << master << "a:7"
                              << "" << Lines{"a|Missing|7"};
    // A directory with nothing in it needs its own row, marked by the trailing slash and a size of
    // 0.
    QTest::newRow("B full") << full << "new/"
                            << "" << Lines{"new/|Missing ->|0", "<< Directory: SRC"};
    QTest::newRow("B one way") << oneWay << "new/"
                               << "" << Lines{"new/|Missing|0"};
    // The size is the change on the receiving side: 1000 replaces 1500 in the destination, which
    // gives -500.
    QTest::newRow("C full") << full << "a:1000:5"
                            << "a:1500:4" << Lines{"a|Need updating ->|-500", "<< Directory: SRC"};
    QTest::newRow("C one way") << oneWay << "a:1000:5"
                               << "a:1500:4" << Lines{"a|Newer|-500"};
    QTest::newRow("C master") << master << "a:1000:5"
                              << "a:1500:4" << Lines{"a|Newer|-500"};
    // The newer copy is now the destination's, so the source receives it and the change is 1500 -
    // 1000 = 500. The row still precedes the header because the source has the name too.
    QTest::newRow("D full") << full << "a:1000:4"
                            << "a:1500:5" << Lines{"a|<- Need updating|500", "<< Directory: SRC"};
    // Outside a full sync the size stays source minus destination, even when the destination is
    // newer: 1000 - 1500 = -500.
    QTest::newRow("D one way") << oneWay << "a:1000:4"
                               << "a:1500:5" << Lines{"a|Older|-500"};
    QTest::newRow("D master") << master << "a:1000:4"
                              << "a:1500:5" << Lines{"a|Older|-500"};
    QTest::newRow("F full") << full << ""
                            << "old.txt:9" << Lines{"<< Directory: SRC", "old.txt|<- Missing|9"};
    // One way ignores what only the destination has; master lists the same file for deletion.
    QTest::newRow("F one way") << oneWay << ""
                               << "old.txt:9" << Lines{};
    QTest::newRow("F master") << master << ""
                              << "old.txt:9" << Lines{"old.txt|To delete|9"};
    QTest::newRow("G full") << full << ""
                            << "gone/" << Lines{"<< Directory: SRC", "gone/|<- Missing|0"};
    QTest::newRow("G master") << master << ""
                              << "gone/" << Lines{"gone/|To delete|0"};
    // The equal dir/a gives no row, which shows that a shared directory is still searched for
    // surplus files.
    QTest::newRow("extra file in shared dir")
        << master << "dir/a"
        << "dir/a;dir/extra.txt:4" << Lines{"dir/extra.txt|To delete|4"};
    // The mask *.bak set in the test hides x.bak, so junk/ is treated as a directory without files
    // and gets one row of size 0 instead of a row for the file.
    QTest::newRow("directory of files the masks reject")
        << master << ""
        << "junk/x.bak:5" << Lines{"junk/|To delete|0"};
    QTest::newRow("ASCII case matches") << oneWay << "ReadMe.TXT"
                                        << "readme.txt" << Lines{};
    // The names are the UTF-8 bytes of "Été" and "été". Case folding covers ASCII letters only, so
    // the two do not match and the source's file is missing.
    QTest::newRow("other case does not")
        << oneWay << "\xc3\x89t\xc3\xa9"
        << "\xc3\xa9t\xc3\xa9" << Lines{"\xc3\x89t\xc3\xa9|Missing|1"};
    // Header rows start with "<<", so names that begin with an angle bracket must still come out
    // as ordinary file rows.
    QTest::newRow("files named like header rows")
        << master << ">x"
        << "<y" << Lines{">x|Missing|1", "<y|To delete|1"};
    // A name of two kinds: the loser's old entry is listed for deletion just before the
    // winner's rows, so that it is gone when the copy needs the name.
    QTest::newRow("file against directory")
        << master << "x:3"
        << "x/inner:2;x/sub/deep"
        << Lines{"x/inner|To delete|2", "x/sub/deep|To delete|1", "x|Missing|3"};
    // The file x has to go before anything can be created below x/. The empty x/sub/ needs its own
    // row, while x/ is implied by x/inner.
    QTest::newRow("directory against file, one way")
        << oneWay << "x/inner:2;x/sub/"
        << "x:3" << Lines{"x|To delete|3", "x/inner|Missing|2", "x/sub/|Missing|0"};
    QTest::newRow("file against a directory of rejected files")
        << oneWay << "x:3"
        << "x/a.bak:5" << Lines{"x/|To delete|0", "x|Missing|3"};
    // In a full sync a directory is as new as the files in it: 4 for x/inner loses to 5 for the
    // file x. The arrow on a deletion points at the side that loses its entry.
    QTest::newRow("full, the newer file wins")
        << full << "x:3:5"
        << "x/inner:2:4" << Lines{"x/inner|To delete ->|2", "x|Missing ->|3", "<< Directory: SRC"};
    // With the times swapped, 5 for x/inner beats 4 for x, so both the deletion and the copy point
    // at the source.
    QTest::newRow("full, the newer directory wins")
        << full << "x:3:4"
        << "x/inner:2:5" << Lines{"x|<- To delete|3", "x/inner|<- Missing|2", "<< Directory: SRC"};
    QTest::newRow("full, at equal times the directory wins")
        << full << "x/inner:2:4"
        << "x:3:4" << Lines{"x|To delete ->|3", "x/inner|Missing ->|2", "<< Directory: SRC"};
    // With no file inside, the directory has no time to compete with and loses even to a file of
    // time 0.
    QTest::newRow("full, a directory without files loses")
        << full << "x/"
        << "x:3:0" << Lines{"x/|<- To delete|0", "x|<- Missing|3", "<< Directory: SRC"};
  }
  void statusWordsAndSizes() {
    QFETCH(bq::SyncMethodKind, method);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(Lines, rows);
    RunFixture f(source.toStdString(), destination.toStdString());
    // Must be set before Run; the cases with .bak files depend on it.
    f.window.exclude = "*.bak";
    f.Run(method);
    QCOMPARE(f.Rows(), rows);
    // The window must have received as many rows as the state keeps, headers included.
    QCOMPARE(f.window.statusRows.size(), f.state.StatusList.size());
  }

  // The night the clocks go back in Berlin (2025-10-26, 03:00 CEST becomes 02:00 CET):
  // the hour after 00:00 UTC and the hour after 01:00 UTC show the same wall-clock times.
  void clocksGoingBackKeepTheOrder_data() {
    // Both columns count minutes from 00:00 UTC that night; the clocks change at minute 60.
    QTest::addColumn<int>("sourceUtcMinute");
    QTest::addColumn<int>("destinationUtcMinute");
    QTest::addColumn<Lines>("rows");
    // Minute 50 is 02:50 CEST and minute 70 is 02:10 CET, so comparing local times would put these
    // two in the wrong order.
    QTest::newRow("00:50 UTC is older than 01:10 UTC") << 50 << 70 << Lines{"a|Older|0"};
    QTest::newRow("01:10 UTC is newer than 00:50 UTC") << 70 << 50 << Lines{"a|Newer|0"};
    // Minutes 30 and 90 both read 02:30 on the wall, so a comparison of local times would find the
    // files equal and list nothing.
    QTest::newRow("an hour apart at one wall-clock time") << 30 << 90 << Lines{"a|Older|0"};
    QTest::newRow("the same instant") << 50 << 50 << Lines{};
  }
  void clocksGoingBackKeepTheOrder() {
    QFETCH(int, sourceUtcMinute);
    QFETCH(int, destinationUtcMinute);
    QFETCH(Lines, rows);
    // The cases only prove something in a zone that changes its clocks that night; elsewhere local
    // order and UTC order agree.
    BQ_RUN_IN_CHILD({{"TZ", "Europe/Berlin"}});
    constexpr int64_t kMidnightUtc = 1761436800;  // 2025-10-26 00:00:00 UTC
    RunFixture f;
    // Both files are 1 byte long, so only the time can produce a row and its size is 0.
    WriteFile(f.source + "/a", 1, kMidnightUtc + 60 * sourceUtcMinute);
    WriteFile(f.destination + "/a", 1, kMidnightUtc + 60 * destinationUtcMinute);
    f.Run(SyncMethodKind::kOneWay);
    QCOMPARE(f.Rows(), rows);
  }

  // Rows carry each side's spelling, so the copy opens files that exist; names that
  // differ only in case stay two files.
  void rowsCarryStoredPaths() {
    RunFixture f("Docs/Plan.TXT:1:2;Docs/New.txt;Twin;twin:1:5",
                 "docs/plan.txt;twin:1:1;Extra/Old.Txt");
    f.Run(SyncMethodKind::kFullSync);
    Lines rows = f.Rows();
    // Sorting removes the dependence on listing order; the header comes first because '<' sorts
    // before letters.
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, (Lines{"<< Directory: SRC", "docs/new.txt|Missing ->|1",
                          "docs/plan.txt|Need updating ->|0", "extra/old.txt|<- Missing|1",
                          "twin|Missing ->|1", "twin|Need updating ->|0"}));
    // Looks a row up by caption and status together, since Twin and twin share the caption "twin"
    // and differ only in status. The text "no row" makes a failed lookup show up in the
    // comparison.
    auto paths = [&](const std::string& caption, StatusWord word) {
      for (const StatusRow& row : f.state.StatusList) {
        if (row.Caption == caption && row.Status == word) {
          return row.SourceRelative() + " " + row.DestinationRelative();
        }
      }
      return std::string("no row");
    };
    QCOMPARE(paths("docs/plan.txt", StatusWord::kNeedUpdatingToDest),
             std::string("Docs/Plan.TXT docs/plan.txt"));
    // For a file still to be created, the destination path joins the directory's spelling there,
    // docs, with the file's spelling in the source, New.txt.
    QCOMPARE(paths("docs/new.txt", StatusWord::kMissingToDest),
             std::string("Docs/New.txt docs/New.txt"));
    // The destination's twin belongs to the source's twin, so Twin is a new file and keeps its own
    // spelling on both sides.
    QCOMPARE(paths("twin", StatusWord::kMissingToDest), std::string("Twin Twin"));
    QCOMPARE(paths("twin", StatusWord::kNeedUpdatingToDest), std::string("twin twin"));
    QCOMPARE(paths("extra/old.txt", StatusWord::kMissingToSource),
             std::string("Extra/Old.Txt Extra/Old.Txt"));
  }

  // Rows of two names that differ only in case share a caption: each is marked and shown
  // by its stored path, below a directory of two spellings too, on either side and
  // whether or not the other side holds the level; a name of one spelling is not.
  void caseTwinsShowTheirStoredPaths_data() {
    QTest::addColumn<bq::SyncMethodKind>("method");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<Lines>("shown");  // "shown caption|twin", sorted
    QTest::newRow("in a level on both sides")
        << SyncMethodKind::kOneWay << "Twin;twin;plain"
        << "other" << Lines{"Twin|twin", "plain|", "twin|twin"};
    QTest::newRow("in a level of the source only")
        << SyncMethodKind::kOneWay << "new/Twin;new/twin;new/plain"
        << "" << Lines{"new/Twin|twin", "new/plain|", "new/twin|twin"};
    // Dir/a and DIR/a fold to the same caption although the file names are identical, so the mark
    // has to take the directories above into account. dir2/a has no such partner.
    QTest::newRow("below two spellings of a directory")
        << SyncMethodKind::kOneWay << "Dir/a;DIR/a;dir2/a"
        << "" << Lines{"DIR/a|twin", "Dir/a|twin", "dir2/a|"};
    // The shared file keep is equal and gives no row; master lists what lies below old/ for
    // deletion, and those rows carry the mark as well.
    QTest::newRow("in a level of the destination only")
        << SyncMethodKind::kMasterSync << "keep"
        << "keep;old/Twin;old/twin;old/plain"
        << Lines{"old/Twin|twin", "old/plain|", "old/twin|twin"};
  }
  void caseTwinsShowTheirStoredPaths() {
    QFETCH(bq::SyncMethodKind, method);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(Lines, shown);
    RunFixture f(source.toStdString(), destination.toStdString());
    f.Run(method);
    Lines rows;
    for (const StatusRow& row : f.state.StatusList)
      rows.push_back(row.ShownCaption() + "|" + (row.CaseTwin ? "twin" : ""));
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, shown);
  }

  // "note" in the source, "NOTE" and "note" in the destination: the source's note is
  // matched with note only, whichever of the two the destination lists first; NOTE is
  // a file of the destination alone.
  void twoSpellingsOnTheDestinationSide_data() {
    QTest::addColumn<bq::SyncMethodKind>("method");
    QTest::addColumn<bool>("upperFirst");
    QTest::addColumn<Lines>("rows");  // "caption|status|size|source path|destination path"
    const Lines oneWay{"note|Newer|0|note|note"};
    // NOTE has the folded caption "note" too, so only the two path fields tell its row from that
    // of the matched file.
    const Lines full{"note|Need updating ->|0|note|note", "<< Directory: SRC",
                     "note|<- Missing|1|NOTE|NOTE"};
    const Lines master{"note|Newer|0|note|note", "note|To delete|1|NOTE|NOTE"};
    // Both listing orders must give identical rows; a lookup by folded name alone could pick
    // whichever spelling came first or last.
    for (const bool upperFirst : {true, false}) {
      const char* order = upperFirst ? ", NOTE listed first" : ", note listed first";
      QTest::addRow("one way%s", order) << SyncMethodKind::kOneWay << upperFirst << oneWay;
      QTest::addRow("full%s", order) << SyncMethodKind::kFullSync << upperFirst << full;
      QTest::addRow("master%s", order) << SyncMethodKind::kMasterSync << upperFirst << master;
    }
  }
  void twoSpellingsOnTheDestinationSide() {
    QFETCH(bq::SyncMethodKind, method);
    QFETCH(bool, upperFirst);
    QFETCH(Lines, rows);
    // The source's note has time 5 against 1 for both destination files, so a match with the wrong
    // one would still read as newer and only the paths would reveal it.
    RunFixture f("note:1:5", "NOTE:1:1;note:1:1");
    // Upper case sorts first byte for byte.
    f.fs.order =
        upperFirst ? FaultFileSystem::Order::kByName : FaultFileSystem::Order::kByNameDownwards;
    f.Run(method);
    Lines got = f.Rows();
    // Relies on Rows() giving one string per entry of StatusList, in the same order. Headers get
    // no paths, as the expected header text is bare.
    for (size_t k = 0; k < got.size(); ++k) {
      const StatusRow& row = f.state.StatusList[k];
      if (!row.IsHeader())
        got[k] += "|" + row.SourceRelative() + "|" + row.DestinationRelative();
    }
    QCOMPARE(got, rows);
  }

  // A directory that could not be read is not an empty one: nothing below it is deleted.
  void unreadableSourceDeletesNothing_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<Lines>("rows");
    // keep/b exists only in the destination, but with the source's keep unread that cannot be
    // known, so it is not listed; gone/y and other/x still are.
    QTest::newRow("subdirectory") << "/src/keep"
                                  << Lines{"gone/y|To delete|1", "new|Missing|1",
                                           "other/x|To delete|1"};
    // With the source root unread there is nothing to compare with, so neither copies nor
    // deletions are listed.
    QTest::newRow("root") << "/src" << Lines{};
    // Here keep is readable, so keep/b is deleted, while gone/y was never seen and gets no row.
    QTest::newRow("destination subdirectory")
        << "/dst/gone" << Lines{"keep/b|To delete|1", "new|Missing|1", "other/x|To delete|1"};
  }
  void unreadableSourceDeletesNothing() {
    QFETCH(QString, failing);
    QFETCH(Lines, rows);
    RunFixture f("keep/a;new", "keep/a;keep/b;other/x;gone/y");
    const std::string path = f.dir.path().toStdString() + failing.toStdString();
    f.fs.failEnumerate.insert(path);
    f.Run(SyncMethodKind::kMasterSync);
    Lines got = f.Rows();
    std::sort(got.begin(), got.end());
    QCOMPARE(got, rows);
    // The failed directory is reported by its full path, exactly once.
    QCOMPARE(f.state.UnreadableDirs, std::vector<std::string>{path});
  }

  // A directory that could not be read and has no counterpart is not an empty one to
  // create on the other side; what could be read around it is listed as ever.
  void unreadableDirectoryIsNoEmptyDirectory_data() {
    QTest::addColumn<bq::SyncMethodKind>("method");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<Lines>("rows");
    QTest::newRow("one way, a source directory")
        << SyncMethodKind::kOneWay << "/src/locked" << Lines{"new|Missing|1", "open/|Missing|0"};
    // open/inner/ would be listed as an empty directory if it had been read; its failure must not
    // hide its sibling open/x.
    QTest::newRow("one way, inside a missing directory")
        << SyncMethodKind::kOneWay << "/src/open/inner"
        << Lines{"new|Missing|1", "open/x|Missing|1"};
    QTest::newRow("full, a source directory") << SyncMethodKind::kFullSync << "/src/locked"
                                              << Lines{"<< Directory: SRC", "new|Missing ->|1",
                                                       "only/|<- Missing|0", "open/|Missing ->|0"};
    // The failure is on the destination side this time: only/ disappears from the rows after the
    // header, and the source's directories are listed as usual.
    QTest::newRow("full, a destination directory")
        << SyncMethodKind::kFullSync << "/dst/only"
        << Lines{"<< Directory: SRC", "locked/|Missing ->|0", "new|Missing ->|1",
                 "open/|Missing ->|0"};
  }
  void unreadableDirectoryIsNoEmptyDirectory() {
    QFETCH(bq::SyncMethodKind, method);
    QFETCH(QString, failing);
    QFETCH(Lines, rows);
    // Only the nested case needs a tree with a directory inside open; the others share one source
    // tree.
    const bool inner = failing.endsWith("inner");
    RunFixture f(inner ? "new;open/x;open/inner/" : "new;locked/;open/", "only/");
    f.fs.failEnumerate.insert(f.dir.path().toStdString() + failing.toStdString());
    f.Run(method);
    Lines got = f.Rows();
    std::sort(got.begin(), got.end());
    QCOMPARE(got, rows);
  }

  // A directory that could not be read never loses a kind clash: nothing below it is
  // deleted, and the winner's copy meets it.
  void unreadableDirectoryOfAKindClashStays_data() {
    QTest::addColumn<bq::SyncMethodKind>("method");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<Lines>("rows");
    QTest::newRow("master, the destination's directory") << SyncMethodKind::kMasterSync << "x:3"
                                                         << "x/a"
                                                         << "/dst/x" << Lines{"x|Missing|3"};
    // If it could be read, the directory's time 9 would beat the file's 5. Unread, it offers no
    // time, so the file wins, yet no deletion of x/a is listed.
    QTest::newRow("full, the destination's directory")
        << SyncMethodKind::kFullSync << "x:3:5"
        << "x/a:1:9"
        << "/dst/x" << Lines{"x|Missing ->|3", "<< Directory: SRC"};
    // The source's directory keeps the name, but its contents are unknown, so the destination's
    // file x is neither deleted nor replaced.
    QTest::newRow("master, the source's directory") << SyncMethodKind::kMasterSync << "x/a"
                                                    << "x:3"
                                                    << "/src/x" << Lines{};
  }
  void unreadableDirectoryOfAKindClashStays() {
    QFETCH(bq::SyncMethodKind, method);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, failing);
    QFETCH(Lines, rows);
    RunFixture f(source.toStdString(), destination.toStdString());
    f.fs.failEnumerate.insert(f.dir.path().toStdString() + failing.toStdString());
    f.Run(method);
    QCOMPARE(f.Rows(), rows);
  }

  // Matches thousands of names in a single directory and checks how rows and progress reach the
  // window.
  void flatDirectoryMatchesInOrder() {
    std::string source, destination;
    for (int i = 0; i < 3000; ++i) {
      const std::string name = "f" + std::to_string(i);
      source += name + ";";
      // Of each three files one is left out of the destination, one gets time 1 there and one is
      // equal: f0 is missing, f1 differs, f2 gives no row.
      if (i % 3 != 0)
        destination += name + (i % 3 == 1 ? ":1:1;" : ";");
    }
    // z exists only in the destination and accounts for the single deletion.
    RunFixture f(source, destination + "z;");
    f.Run(SyncMethodKind::kMasterSync);
    size_t missing = 0, newer = 0, deleted = 0;
    for (const StatusRow& row : f.state.StatusList) {
      missing += row.Status == StatusWord::kMissing;
      // Counts files whose destination copy is the newer one; their status word describes the
      // source's copy, hence kOlder.
      newer += row.Status == StatusWord::kOlder;
      deleted += row.Status == StatusWord::kToDelete;
    }
    QCOMPARE(missing, size_t{1000});
    QCOMPARE(newer, size_t{1000});
    QCOMPARE(deleted, size_t{1});
    // Rows reach the window in batches, never one call per row.
    QVERIFY(f.window.appendCalls < 100);
    // 1000 + 1000 + 1 rows are expected, and batching must not lose any on the way to the window.
    QCOMPARE(f.window.statusRows.size(), f.state.StatusList.size());
    for (int p : f.window.progressValues)
      QVERIFY(p >= 0 && p <= 100);
    // The last report puts the progress back to 0 after the run.
    QCOMPARE(f.window.progressValues.back(), 0);
    QVERIFY(f.window.progressValues.size() > 10);
  }
};

// Supplies a main that creates no application object. The moc output is included after it because
// the Q_OBJECT class is defined in this source file and must be complete by then.
QTEST_APPLESS_MAIN(TestCompare)
#include "test_compare.moc"

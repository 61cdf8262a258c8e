// A_ValidTreeviewNode and ReturnKatalog with their messages.
#include <QTest>

#include "projects/projects_messages.h"
#include "projects/tree_queries.h"
#include "projects_test_util.h"
#include "support/recording_sink.h"

using namespace bq::testing;

// Drives the two tree queries with tables of captions and checks both the answer and what reaches
// a recording sink. The validity check runs on a node picked by position from a tree built out of
// text lines, while the path split runs on a single pair whose caption is the table's raw bytes.
// The two refuse differently: a rejected node produces one message and no request to end, but a
// caption that cannot be split produces a message and a fatal end request. Every row builds its
// own tree and sink, so rows can be added or reordered freely.
class TreeQueriesTest : public QObject {
  Q_OBJECT

 private slots:
  // No selection is refused silently, unlike a Filter or Exclude node, which is refused with a
  // message.
  void nothingSelected() {
    RecordingSink sink;
    QVERIFY(!bq::A_ValidTreeviewNode(nullptr, sink));
    QVERIFY(sink.messages.empty());
  }

  // A line is a depth digit, one space and the caption, so "0  Filter" gives the caption "
  // Filter". The number after the tree is the index of the selected line.
  void validNode_data() {
    QTest::addColumn<TreeLines>("tree");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("valid");
    const TreeLines work = {"0 Work", "1 /a <=> /b", "2 Filter (*.*)", "2 Exclude ()"};
    QTest::newRow("project") << work << 0 << true;
    QTest::newRow("pair") << work << 1 << true;
    QTest::newRow("Filter node") << work << 2 << false;
    QTest::newRow("Exclude node") << work << 3 << false;
    // The test is a case-sensitive prefix match on the caption alone, so a project whose name
    // merely starts with Filter or Exclude is refused too.
    QTest::newRow("project named Filter copies") << TreeLines{"0 Filter copies"} << 0 << false;
    QTest::newRow("project named Excluded") << TreeLines{"0 Excluded"} << 0 << false;
    QTest::newRow("project named FilterX") << TreeLines{"0 FilterX"} << 0 << false;
    // The reverse of the prefix rule: a real filter node at depth 2 passes once its caption starts
    // in lower case.
    QTest::newRow("edited to lower case filter (*.pas)")
        << TreeLines{"0 P", "1 /a <=> /b", "2 filter (*.pas)", "2 Exclude ()"} << 2 << true;
    QTest::newRow("edited to lower case exclude ()")
        << TreeLines{"0 P", "1 /a <=> /b", "2 Filter (*)", "2 exclude ()"} << 3 << true;
    QTest::newRow("FILTER in capitals") << TreeLines{"0 FILTER"} << 0 << true;
    QTest::newRow("Filte, one letter short") << TreeLines{"0 Filte"} << 0 << true;
    QTest::newRow("Exclud, one letter short") << TreeLines{"0 Exclud"} << 0 << true;
    QTest::newRow("leading space") << TreeLines{"0  Filter"} << 0 << true;
    QTest::newRow("empty caption") << TreeLines{"0 "} << 0 << true;
    // Depth is not consulted either: this is a pair, refused for the start of its source path.
    QTest::newRow("pair whose path begins with Filter")
        << TreeLines{"0 P", "1 Filter <=> /b", "2 Filter (*)", "2 Exclude ()"} << 1 << false;
  }
  void validNode() {
    QFETCH(TreeLines, tree);
    QFETCH(int, selected);
    QFETCH(bool, valid);
    bq::ProjectTree projects;
    QVERIFY(BuildTree(tree, &projects));
    RecordingSink sink;
    QCOMPARE(bq::A_ValidTreeviewNode(projects.NodeAt(selected), sink), valid);
    // Comparing the whole list also catches a message sent twice.
    QCOMPARE(sink.Messages(),
             valid ? QList<QByteArray>{} : QList<QByteArray>{bq::kFilterSelectedMessage});
    QVERIFY(sink.endRequests.empty());
  }

  void returnKatalog_data() {
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("drive form: source") << B("c:\\a <=> d:\\b") << 0 << true << B("c:\\a");
    QTest::newRow("drive form: destination") << B("c:\\a <=> d:\\b") << 1 << true << B("d:\\b");
    // The destination starts four bytes after the arrow begins, whatever the fourth byte is; here
    // that byte is the "d", leaving ":\b".
    QTest::newRow("drive form: no space after the arrow")
        << B("c:\\a <=>d:\\b") << 1 << true << B(":\\b");
    // The source is searched for with the space in front of the arrow, so this caption has none,
    // though its destination is still found in the next row.
    QTest::newRow("drive form: no space before the arrow, source")
        << B("c:\\a<=>d:\\b") << 0 << false << B("");
    QTest::newRow("no space before the arrow, destination")
        << B("c:\\a<=>d:\\b") << 1 << true << B(":\\b");
    QTest::newRow("POSIX source") << B("/home/ann/src <=> /mnt/b") << 0 << true
                                  << B("/home/ann/src");
    QTest::newRow("POSIX destination") << B("/home/ann/src <=> /mnt/b") << 1 << true << B("/mnt/b");
    QTest::newRow("root to root, source") << B("/ <=> /") << 0 << true << B("/");
    QTest::newRow("root to root, destination") << B("/ <=> /") << 1 << true << B("/");
    // Only one space on each side of the arrow belongs to the separator; further ones are part of
    // the path.
    QTest::newRow("spaces in paths kept")
        << B("/My Files  <=>  /Back Up ") << 1 << true << B(" /Back Up ");
    QTest::newRow("source with trailing space")
        << B("/My Files  <=> /b") << 0 << true << B("/My Files ");
    QTest::newRow("two arrows: source to the first")
        << B("/a <=> /b <=> /c") << 0 << true << B("/a");
    QTest::newRow("two arrows: destination after the first")
        << B("/a <=> /b <=> /c") << 1 << true << B("/b <=> /c");
    QTest::newRow("empty source") << B(" <=> /b") << 0 << true << B("");
    // The byte to skip lies past the end here, which must give an empty path and not a failure.
    QTest::newRow("nothing after the arrow") << B("/a <=>") << 1 << true << B("");
    QTest::newRow("one byte after the arrow") << B("/a <=> ") << 1 << true << B("");
    QTest::newRow("arrow only, destination") << B("<=>") << 1 << true << B("");
    QTest::newRow("arrow only, source") << B("<=>") << 0 << false << B("");
    QTest::newRow("no arrow, source") << B("/a => /b") << 0 << false << B("");
    QTest::newRow("no arrow, destination") << B("/a => /b") << 1 << false << B("");
    QTest::newRow("empty caption") << B("") << 1 << false << B("");
    // A cut path could name another directory, which a master synchronise would empty.
    QTest::newRow("long destination kept whole")
        << ("/a <=> /" + QByteArray(3000, 'd')) << 1 << true << ("/" + QByteArray(3000, 'd'));
    QTest::newRow("source not cut")
        << (QByteArray(3000, 's') + " <=> /d") << 0 << true << QByteArray(3000, 's');
    // Paths are compared as bytes, so a detour through a text decoding would alter 0xff and fail
    // this row.
    QTest::newRow("bytes not UTF-8") << B("/\xe9t\xe9 <=> /\xff") << 1 << true << B("/\xff");
  }
  void returnKatalog() {
    QFETCH(QByteArray, caption);
    QFETCH(int, side);
    QFETCH(bool, found);
    QFETCH(QByteArray, result);
    bq::ProjectTree tree;
    bq::ProjectNode* pair = tree.AppendPair(tree.AppendProject("P"), S(caption), "*", "");
    RecordingSink sink;
    std::optional<std::string> katalog =
        bq::ReturnKatalog(*pair, static_cast<bq::KatalogSide>(side), sink);
    // An empty path that was found and a missing arrow both show "" in the table; only the
    // optional tells them apart.
    QCOMPARE(katalog.has_value(), found);
    if (found) {
      QCOMPARE(B(*katalog), result);
      QVERIFY(sink.messages.empty());
      QVERIFY(sink.endRequests.empty());
    } else {
      QCOMPARE(sink.Messages(), QList<QByteArray>{bq::kInternalErrorMessage});
      QCOMPARE(sink.EndRequests(), QList<int>{bq::kExitFatal});
    }
  }
};

// Returns the count of failed tests, which main adds to its total.
int RunTreeQueriesTest(int argc, char** argv) {
  TreeQueriesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_tree_queries.moc"

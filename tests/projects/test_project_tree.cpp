/*
 * Checks the in-memory tree of projects, pairs and mask nodes without touching a file: its
 * numbering, edits, comparison and standard shape, in which a pair has exactly two mask nodes.
 * Trees go in through BuildTree or the Append calls and come out through Dump, so a table row can
 * state a whole tree as lines. An edit shifts the indices of the nodes behind it, so the edit
 * tests walk all indices and check that IndexOf undoes NodeAt. Pointers to surviving nodes stay
 * good across edits, while indices have to be looked up again.
 */
#include <QTest>

#include "projects/project_tree.h"
#include "projects_test_util.h"

using bq::ProjectNode;
using bq::ProjectTree;
using bq::testing::BuildTree;
using bq::testing::Dump;
using bq::testing::TreeLines;

namespace {

// Work (2 pairs), Empty (no pairs), Home (1 pair).
TreeLines SampleTree() {
  // Tests below rely on these indices: Work 0, its pairs 1 and 4, Empty 7, Home 8 and its pair 9.
  // A line added or moved here changes the numbers they use.
  return {"0 Work",      "1 /w <=> /x",    "2 Filter (*)",   "2 Exclude (-)",
          "1 /v <=> /y", "2 Filter (*.c)", "2 Exclude ()",   "0 Empty",
          "0 Home",      "1 /h <=> /b",    "2 Filter (*.*)", "2 Exclude (*.o)"};
}

}  // namespace

class ProjectTreeTest : public QObject {
  Q_OBJECT

 private slots:
  void emptyTree() {
    ProjectTree tree;
    QCOMPARE(tree.NodeCount(), 0);
    QCOMPARE(tree.EntryCount(), 0);
    QCOMPARE(tree.ProjectCount(), 0);
    // Lookups out of range answer with null, and IndexOf with -1, so callers can test the result
    // instead of checking bounds first.
    QVERIFY(tree.NodeAt(0) == nullptr);
    QVERIFY(tree.NodeAt(-1) == nullptr);
    QVERIFY(tree.Project(0) == nullptr);
    QCOMPARE(tree.IndexOf(nullptr), -1);
    // The shape is a rule about pairs, so a tree without any meets it.
    QVERIFY(tree.HasStandardShape());
  }

  void preOrderNumbering() {
    ProjectTree tree;
    const TreeLines lines = SampleTree();
    QVERIFY(BuildTree(lines, &tree));
    QCOMPARE(tree.NodeCount(), lines.size());
    QCOMPARE(Dump(tree), lines);  // Dump walks NodeAt(0 .. n-1)
    for (int i = 0; i < tree.NodeCount(); ++i)
      QCOMPARE(tree.IndexOf(tree.NodeAt(i)), i);
    QVERIFY(tree.NodeAt(tree.NodeCount()) == nullptr);
    QVERIFY(tree.NodeAt(-1) == nullptr);
    // Entries are the three projects and three pairs; the six mask nodes are left out, which is
    // how the file counts them too.
    QCOMPARE(tree.EntryCount(), 6);
    QCOMPARE(tree.ProjectCount(), 3);
  }

  void pairLayout_data() {
    QTest::addColumn<QList<int>>("pairCounts");
    QTest::newRow("one project, one pair") << QList<int>{1};
    QTest::newRow("one project, three pairs") << QList<int>{3};
    QTest::newRow("projects of 0, 2 and 1 pairs") << QList<int>{0, 2, 1};
    QTest::newRow("many projects") << QList<int>{4, 0, 0, 5, 1, 2};
  }
  // In a standard tree a pair takes three consecutive numbers. With the project at p, pair k is at
  // p + 1 + 3k, its include mask one further and its exclude mask two further. For counts 0, 2 and
  // 1 the projects are at 0, 1 and 8, and the pairs at 2, 5 and 9.
  void pairLayout() {
    QFETCH(QList<int>, pairCounts);
    ProjectTree tree;
    for (int p = 0; p < pairCounts.size(); ++p) {
      ProjectNode* project = tree.AppendProject("P" + std::to_string(p));
      for (int k = 0; k < pairCounts[p]; ++k) {
        tree.AppendPair(project, "/s" + std::to_string(k) + " <=> /d", "inc", "exc");
      }
    }
    QVERIFY(tree.HasStandardShape());
    for (int row = 0; row < tree.ProjectCount(); ++row) {
      const ProjectNode* project = tree.Project(row);
      const int p = tree.IndexOf(project);
      QVERIFY(tree.NodeAt(p) == project);
      for (int k = 0; k < project->ChildCount(); ++k) {
        QVERIFY(tree.NodeAt(p + 1 + 3 * k) == project->Child(k));
        QCOMPARE(tree.NodeAt(p + 2 + 3 * k)->Caption(), std::string("Filter (inc)"));
        QCOMPARE(tree.NodeAt(p + 3 + 3 * k)->Caption(), std::string("Exclude (exc)"));
        // The mask belongs to the pair and not to the project, although all of them follow the
        // project in one run of numbers.
        QCOMPARE(tree.NodeAt(p + 3 + 3 * k)->Parent(), project->Child(k));
      }
    }
  }

  void parentChildrenAndRows() {
    ProjectTree tree;
    QVERIFY(BuildTree(SampleTree(), &tree));
    ProjectNode* work = tree.Project(0);
    ProjectNode* home = tree.Project(2);
    QVERIFY(work->Parent() == nullptr);
    QCOMPARE(work->Level(), bq::kProjectLevel);
    QCOMPARE(home->Row(), 2);
    QCOMPARE(work->ChildCount(), 2);
    ProjectNode* second = work->Child(1);
    QCOMPARE(second->Caption(), std::string("/v <=> /y"));
    QCOMPARE(second->Level(), bq::kPairLevel);
    QCOMPARE(second->Row(), 1);
    QVERIFY(second->Parent() == work);
    QCOMPARE(second->Child(1)->Level(), bq::kMaskLevel);
    QCOMPARE(second->Child(1)->Row(), 1);
    QVERIFY(second->Child(1)->Parent() == second);
    // Child accepts rows 0 and 1 here; one past the end and -1 both give null.
    QVERIFY(work->Child(2) == nullptr);
    QVERIFY(work->Child(-1) == nullptr);
    QCOMPARE(tree.Project(1)->ChildCount(), 0);
  }

  void insert_data() {
    QTest::addColumn<int>("parentIndex");  // -1: top level
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<TreeLines>("expected");
    // By index: A is 0, its pair 1, the masks 2 and 3, and B 4.
    const TreeLines base = {"0 A", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()", "0 B"};
    QTest::newRow("project at the front")
        << -1 << 0 << true
        << TreeLines{"0 New", "0 A", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()", "0 B"};
    QTest::newRow("project between")
        << -1 << 1 << true
        << TreeLines{"0 A", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()", "0 New", "0 B"};
    // Row -1 appends. The copy of base is needed because << changes the list it is applied to.
    QTest::newRow("project appended") << -1 << -1 << true << (TreeLines(base) << "0 New");
    QTest::newRow("pair before the first")
        << 0 << 0 << true
        << TreeLines{"0 A", "1 New", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()", "0 B"};
    QTest::newRow("pair into an empty project") << 4 << 0 << true << (TreeLines(base) << "1 New");
    // Insert checks the level and the row but not the standard shape, so a third mask node is
    // accepted.
    QTest::newRow("mask node appended")
        << 1 << 2 << true
        << TreeLines{"0 A", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()", "2 New", "0 B"};
    QTest::newRow("nothing below level 2") << 2 << 0 << false << base;
    // A has one child, so rows 0 and 1 are valid and 2 is the first one refused.
    QTest::newRow("row past the end") << 0 << 2 << false << base;
    QTest::newRow("row below -1") << 0 << -2 << false << base;
  }
  void insert() {
    QFETCH(int, parentIndex);
    QFETCH(int, row);
    QFETCH(bool, accepted);
    QFETCH(TreeLines, expected);
    ProjectTree tree;
    QVERIFY(BuildTree({"0 A", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()", "0 B"}, &tree));
    // The index is turned into a node before the insertion, which may shift the numbers.
    ProjectNode* parent = parentIndex < 0 ? nullptr : tree.NodeAt(parentIndex);
    ProjectNode* node = tree.Insert(parent, row, "New");
    QCOMPARE(node != nullptr, accepted);
    if (accepted) {
      QCOMPARE(node->Caption(), std::string("New"));
      QVERIFY(node->Parent() == parent);
      QCOMPARE(node->Level(), parentIndex < 0 ? 0 : parent->Level() + 1);
      QCOMPARE(tree.NodeAt(tree.IndexOf(node)), node);
    }
    // For a refused insertion the expected tree is the starting one, so this also shows that a
    // refusal changes nothing.
    QCOMPARE(Dump(tree), expected);
    for (int i = 0; i < tree.NodeCount(); ++i)
      QCOMPARE(tree.IndexOf(tree.NodeAt(i)), i);
  }

  void insertRefusesNodesOfAnotherTree() {
    ProjectTree tree;
    ProjectTree other;
    ProjectNode* foreign = other.AppendProject("X");
    // A foreign parent must not be mistaken for null, which would mean the top level and add a
    // project here.
    QVERIFY(tree.Insert(foreign, -1, "pair") == nullptr);
    QVERIFY(tree.AppendPair(foreign, "/a <=> /b", "*", "") == nullptr);
    QVERIFY(!tree.Delete(foreign));
    QVERIFY(!tree.Delete(nullptr));
    QCOMPARE(tree.IndexOf(foreign), -1);
    QCOMPARE(other.NodeCount(), 1);
    QCOMPARE(tree.NodeCount(), 0);
  }

  void appendPairNeedsAProject() {
    ProjectTree tree;
    ProjectNode* project = tree.AppendProject("P");
    ProjectNode* pair = tree.AppendPair(project, "/a <=> /b", "*.txt;*.doc", "");
    QVERIFY(pair != nullptr);
    // AppendPair takes a project as parent. Insert would accept this pair, but the new node would
    // then be at mask level.
    QVERIFY(tree.AppendPair(pair, "/c <=> /d", "*", "") == nullptr);
    QCOMPARE(Dump(tree),
             (TreeLines{"0 P", "1 /a <=> /b", "2 Filter (*.txt;*.doc)", "2 Exclude ()"}));
  }

  void deleteNode_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<TreeLines>("expected");
    QTest::newRow("first pair of Work")
        << 1 << TreeLines{"0 Work", "1 /v <=> /y", "2 Filter (*.c)", "2 Exclude ()",   "0 Empty",
                          "0 Home", "1 /h <=> /b", "2 Filter (*.*)", "2 Exclude (*.o)"};
    QTest::newRow("project Work with its pairs")
        << 0 << TreeLines{"0 Empty", "0 Home", "1 /h <=> /b", "2 Filter (*.*)", "2 Exclude (*.o)"};
    QTest::newRow("empty project")
        << 7 << TreeLines{"0 Work",      "1 /w <=> /x",    "2 Filter (*)",   "2 Exclude (-)",
                          "1 /v <=> /y", "2 Filter (*.c)", "2 Exclude ()",   "0 Home",
                          "1 /h <=> /b", "2 Filter (*.*)", "2 Exclude (*.o)"};
    // Deleting a single mask is allowed and leaves the pair of Home with one mask, outside the
    // standard shape.
    QTest::newRow("last node") << 11
                               << TreeLines{"0 Work",        "1 /w <=> /x",   "2 Filter (*)",
                                            "2 Exclude (-)", "1 /v <=> /y",   "2 Filter (*.c)",
                                            "2 Exclude ()",  "0 Empty",       "0 Home",
                                            "1 /h <=> /b",   "2 Filter (*.*)"};
  }
  void deleteNode() {
    QFETCH(int, index);
    QFETCH(TreeLines, expected);
    ProjectTree tree;
    QVERIFY(BuildTree(SampleTree(), &tree));
    ProjectNode* home = tree.Project(2);
    // This has to be worked out before the deletion: afterwards the indices have moved, and a
    // deleted Home could not be looked up.
    const bool homeSurvives = index != tree.IndexOf(home);
    QVERIFY(tree.Delete(tree.NodeAt(index)));
    QCOMPARE(Dump(tree), expected);
    for (int i = 0; i < tree.NodeCount(); ++i)
      QCOMPARE(tree.IndexOf(tree.NodeAt(i)), i);
    if (homeSurvives)
      QCOMPARE(tree.NodeAt(tree.IndexOf(home))->Caption(), std::string("Home"));
  }

  void nodesKeepTheirIdentityAcrossEdits() {
    ProjectTree tree;
    QVERIFY(BuildTree(SampleTree(), &tree));
    ProjectNode* pair = tree.NodeAt(9);  // /h <=> /b
    tree.Insert(nullptr, 0, "Front");
    tree.Delete(tree.Project(1));  // Work
    pair->SetCaption("/h2 <=> /b2");
    // The pair moves from 9 to 10 when Front goes in, then back by seven when Work leaves with its
    // two pairs and four masks, which gives 3.
    QCOMPARE(tree.IndexOf(pair), 3);
    QCOMPARE(tree.NodeAt(3)->Caption(), std::string("/h2 <=> /b2"));
  }

  void clear() {
    ProjectTree tree;
    QVERIFY(BuildTree(SampleTree(), &tree));
    tree.Clear();
    QCOMPARE(tree.NodeCount(), 0);
    QVERIFY(tree.NodeAt(0) == nullptr);
    tree.AppendProject("again");
    QCOMPARE(Dump(tree), TreeLines{"0 again"});
  }

  void standardShape_data() {
    // BuildTree asks just that the levels fit, so trees of the wrong shape can be built here.
    QTest::addColumn<TreeLines>("lines");
    QTest::addColumn<bool>("standard");
    QTest::newRow("sample") << SampleTree() << true;
    QTest::newRow("projects only") << TreeLines{"0 A", "0 B"} << true;
    QTest::newRow("pair without masks") << TreeLines{"0 A", "1 /a <=> /b"} << false;
    QTest::newRow("pair with one mask") << TreeLines{"0 A", "1 /a <=> /b", "2 Filter (*)"} << false;
    QTest::newRow("pair with three masks")
        << TreeLines{"0 A", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()", "2 Filter (x)"} << false;
  }
  void standardShape() {
    QFETCH(TreeLines, lines);
    QFETCH(bool, standard);
    ProjectTree tree;
    QVERIFY(BuildTree(lines, &tree));
    QCOMPARE(tree.HasStandardShape(), standard);
  }

  void equality() {
    ProjectTree a;
    ProjectTree b;
    QVERIFY(a == b);
    QVERIFY(BuildTree(SampleTree(), &a));
    QVERIFY(!(a == b));
    QVERIFY(BuildTree(SampleTree(), &b));
    QVERIFY(a == b);
    // Node 5 is the include mask of the second pair, so one caption deep in the tree is enough to
    // make two trees unequal.
    b.NodeAt(5)->SetCaption("Filter (*.h)");
    QVERIFY(!(a == b));
  }

  void captionHelpers() {
    QCOMPARE(bq::FilterCaption("*.txt;*.doc"), std::string("Filter (*.txt;*.doc)"));
    QCOMPARE(bq::ExcludeCaption(""), std::string("Exclude ()"));
    QCOMPARE(bq::PairCaption("/home/u/Data", "/mnt/Backup"),
             std::string("/home/u/Data <=> /mnt/Backup"));
  }

  void largeTreeNumbering() {
    ProjectTree tree;
    for (int p = 0; p < 20000; ++p) {
      ProjectNode* project = tree.AppendProject("P");
      for (int k = 0; k < 3; ++k)
        tree.AppendPair(project, "/a <=> /b", "*", "");
    }
    // Each project brings ten nodes, itself and three pairs of three, but four entries.
    QCOMPARE(tree.NodeCount(), 20000 * 10);
    QCOMPARE(tree.EntryCount(), 20000 * 4);
    // The step of 997 keeps the test short. It shares no factor with 10, so the samples still fall
    // on each of the ten places within a project.
    for (int i = 0; i < tree.NodeCount(); i += 997)
      QCOMPARE(tree.IndexOf(tree.NodeAt(i)), i);
    QCOMPARE(tree.NodeAt(199999)->Caption(), std::string("Exclude ()"));
  }
};

int RunProjectTreeTest(int argc, char** argv) {
  ProjectTreeTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_project_tree.moc"

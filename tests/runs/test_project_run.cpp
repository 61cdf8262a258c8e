/*
 * Runs synchronisations of single pairs and whole projects on real temporary trees, then checks
 * the plan's rows, the log, the message boxes, the files on disk and the exit code. A rig builds
 * the trees and the project nodes that name them. Its Press sets the shared state as a status
 * button would and runs the project on the test's own thread; with Automated set, the run goes on
 * to copy and to end the program. Failing paths, box answers and captions must therefore be in
 * place before Press. The last test goes through a worker thread instead.
 */
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "copy/session_log.h"
#include "planning/update_planner.h"
#include "projects/project_tree.h"
#include "projects/projects_messages.h"
#include "runs/finish_run.h"
#include "runs/project_run.h"
#include "runs/scan_project.h"
#include "support/narrow_calls_wrapper.h"
#include "support/run_fixture.h"
#include "support/sync_method_meta_type.h"
#include "support/wait_until.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

using Lines = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {

// Stands in for both control interfaces at once, which is why ProjectRig hands the same object to
// FinishRun twice. The answers are fixed, apart from breakOnErrors, so a test's outcome depends on
// its trees and the shared state.
class FakeControls : public FilesLayoutControls, public CopyControls {
 public:
  // Decides what a failed row does: true brings up a box that needs an answer, false logs the row
  // and passes over it.
  bool breakOnErrors = false;
  CopyOption CurrentCopyOption() override { return CopyOption::kUpdateNewerOrMissing; }
  bool DeleteFilesChecked() override { return true; }
  std::vector<size_t> SelectedStatusRows() override { return {}; }
  void ReplaceStatusRows(StatusRows, std::vector<size_t>) override {}
  void RepaintLabel3() override {}
  bool BreakOnAutomateErrorsChecked() override { return breakOnErrors; }
  // The same text as the caption of ProjectRig's project, and the name the log checks expect after
  // "Session name to synchronize : ".
  std::string SelectedTreeItemText() override { return "Work"; }
};

// Free space as a test sets it, which a real disk cannot be made to report.
class SpaceFileSystem : public NarrowCallsWrapper {
 public:
  using NarrowCallsWrapper::NarrowCallsWrapper;
  // The limit is below -1 rather than below 0 so that a test can also have -1 itself reported.
  // With -2 the real disk answers; with 0 the disk looks full.
  int64_t freeBytes = -2;  // below -1: the real disk's
  int64_t FreeSpace(const std::string& path) override {
    return freeBytes < -1 ? NarrowCallsWrapper::FreeSpace(path) : freeBytes;
  }
};

// A project "Work" of pairs p0, p1, ... on real temporary trees (source root "sK",
// destination root "dK"), with the whole core behind a recording window.
struct ProjectRig : RunFixture {
  // Members are constructed in the order they are declared, and later ones use earlier ones: the
  // log needs home, finish needs the planner's plan and the log, and run needs finish. Keep that
  // order when adding one.
  std::string home = dir.path().toStdString() + "/home";
  FakeControls controls;
  // Here fs is the fixture's file system object, which hides the namespace alias of the same name.
  SpaceFileSystem space{&fs};
  // The planner alone gets the wrapped file system, so freeBytes changes the plan's space check
  // while the log, the copy and the run work directly on the fixture's fs.
  UpdatePlanner planner{state, window, controls, space, NumberFormat("", ".", "")};
  SessionLog log{home, fs, window, state};
  // The null last argument is where a RunKeeper would go; the runs in these tests have none.
  FinishRun finish{state, window, controls, controls, planner.Plan(), log, fs, nullptr};
  ProjectRun run{fs, window, controls, state, planner, finish, log};
  ProjectTree tree;
  // Points at a node made by tree, so tree has to be declared first.
  ProjectNode* project = tree.AppendProject("Work");

  // One layout (tree_builder.h) per pair side; "-" leaves that directory out.
  explicit ProjectRig(const Pairs& pairs) {
    // Before "::" the compiler looks up namespaces and types only, so this is std::filesystem
    // although a member called fs is in scope.
    fs::create_directories(home);
    window.activePage = Page::kProjects;  // where the status buttons are
    for (size_t k = 0; k < pairs.size(); ++k) {
      const std::string s = Root("s", k), d = Root("d", k);
      // An empty layout is not the same as "-": it still goes to BuildTree, which gives the tests
      // a directory that is there but holds nothing.
      if (pairs[k].first != "-")
        BuildTree(s, pairs[k].first);
      if (pairs[k].second != "-")
        BuildTree(d, pairs[k].second);
      // The pair is added even when a side was left out, so the project can name a directory that
      // does not exist. The two masks become the pair's Child(0) and Child(1), whose captions some
      // tests replace.
      tree.AppendPair(project, PairCaption(s, d), "*.*", "");
    }
  }
  // k counts from zero, as the children of the project do: Root("d", 1) is the destination of
  // project->Child(1).
  std::string Root(const char* side, size_t k) const {
    return dir.path().toStdString() + "/" + side + std::to_string(k);
  }

  // Starts the way a status button does, then runs on this thread.
  void Press(SyncMethodKind method, bool reversed, const ProjectNode* node) {
    // Everything a run reads from the state is set again on each call, so a test can press several
    // times on one rig. What Press does not reset, such as programEndCode, the test has to reset
    // itself.
    state.SyncMethod = method;
    state.Reversed = reversed;
    state.AbortRequested = false;
    state.Busy = true;
    run.EntireProject(node);
    // Called after every run, aborted or not, so it has to leave a finished run's rows in place:
    // the tests count them after Press returns.
    run.CleanUpAfterAbort();
  }

  // The header rows, with the roots shown as sK and dK.
  Lines Headers() const {
    Lines headers;
    for (const StatusRow& row : state.StatusList) {
      // Asks the row itself and not its caption, since a file's name may also begin with ">>".
      if (row.IsHeader())
        headers.push_back(Short(row.Caption));
    }
    return headers;
  }
  std::string Short(std::string text) const {
    const std::string prefix = dir.path().toStdString() + "/";
    // Each pass removes one occurrence and shortens the text, so the loop ends. ">> Directory:
    // /tmp/x/d0" becomes ">> Directory: d0" when the rig's directory is /tmp/x.
    for (size_t at; (at = text.find(prefix)) != std::string::npos;)
      text.erase(at, prefix.size());
    return text;
  }
  // PairsList is flat: two entries for each pair scanned, the side read as source first. A
  // reversed pair 0 therefore shows as "d0", "s0".
  Lines PairsShort() const {
    Lines lines;
    for (const std::string& line : state.PairsList)
      lines.push_back(Short(line));
    return lines;
  }
  std::string LogText() const {
    // Binary mode keeps the "\r\n" line ends that the checks compare. When no log was written the
    // stream does not open and the result is an empty string.
    std::ifstream in(home + "/log.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

}  // namespace

// Each test slot with a partner ending in _data runs once for every row the partner adds. Every
// such call builds its own rig, so no row sees another's trees or state.
class TestProjectRun : public QObject {
  Q_OBJECT

 private slots:
  // A single pair gets no header rows; a project gets one for each pair and direction written. One
  // way lists just the entry to copy and leaves "b" alone, hence one row.
  void runsPairOrProject_data() {
    QTest::addColumn<bq::SyncMethodKind>("method");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("wholeProject");
    QTest::addColumn<Lines>("headers");
    QTest::addColumn<Lines>("pairs");
    QTest::addColumn<int>("entryRows");
    // Each pair: "a" only in its source, "b" only in its destination.
    QTest::newRow("pair one way") << SyncMethodKind::kOneWay << false << false << Lines{}
                                  << Lines{"s1", "d1"} << 1;
    QTest::newRow("pair reversed")
        << SyncMethodKind::kOneWay << true << false << Lines{} << Lines{"d1", "s1"} << 1;
    // Both sides are written, so each pair has two headers and two entries: "a" goes to the
    // destination and "b" to the source. Three pairs make 6 headers and 6 entries.
    QTest::newRow("project full") << SyncMethodKind::kFullSync << false << true
                                  << Lines{">> Directory: d0", "<< Directory: s0",
                                           ">> Directory: d1", "<< Directory: s1",
                                           ">> Directory: d2", "<< Directory: s2"}
                                  << Lines{"s0", "d0", "s1", "d1", "s2", "d2"} << 6;
    // Reversed, "b" is what the scanned source holds, so it is copied into sK, and "a" there is to
    // be deleted: two entries for each pair, under one header naming sK.
    QTest::newRow("project reversed master")
        << SyncMethodKind::kMasterSync << true << true
        << Lines{">> Directory: s0", ">> Directory: s1", ">> Directory: s2"}
        << Lines{"d0", "s0", "d1", "s1", "d2", "s2"} << 6;
  }
  void runsPairOrProject() {
    QFETCH(bq::SyncMethodKind, method);
    QFETCH(bool, reversed);
    QFETCH(bool, wholeProject);
    QFETCH(Lines, headers);
    QFETCH(Lines, pairs);
    QFETCH(int, entryRows);
    ProjectRig rig(Pairs{{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}});
    // Child(1) is the middle pair, so a run that always took the first or the last pair would fail
    // here.
    const ProjectNode* node = wholeProject ? rig.project : rig.project->Child(1);
    rig.Press(method, reversed, node);

    QCOMPARE(rig.Headers(), headers);
    QCOMPARE(rig.PairsShort(), pairs);
    QCOMPARE(int(rig.state.StatusList.size() - headers.size()), entryRows);
    // WholeProject follows the node pressed, while ProjectRun is true for a single pair of the
    // project as well.
    QCOMPARE(rig.state.WholeProject, wholeProject);
    QVERIFY(rig.state.ProjectRun);
    QVERIFY(rig.run.ClosingStepsRan());
    QVERIFY(!rig.state.Busy);
    QCOMPARE(rig.window.trayTip, std::string("Bramblequist is idle"));
    QVERIFY(rig.window.messages.empty());
    // The last pair run is on the directory page's fields.
    QCOMPARE(rig.Short(rig.window.dirPath1), pairs[pairs.size() - 2]);
    // The fields show the sides as they were scanned, not as the caption has them: after the
    // reversed project this one holds s2.
    QCOMPARE(rig.Short(rig.window.dirPath2), pairs.back());
    QCOMPARE(rig.window.filterMask, std::string("*.*"));
    QVERIFY(!rig.window.memo3.empty());  // the plan's report
  }

  void leavesOutFaultyPairs_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Lines>("messages");
    QTest::newRow("destination missing") << "missing" << Lines{kInvalidDirectoriesMessage};
    // The pair's directories are fine here; its filter caption has no bracket to read the masks
    // from, and that alone is enough to leave the pair out.
    QTest::newRow("filter without (") << "lort" << Lines{kIncorrectFilterMessage};
  }
  void leavesOutFaultyPairs() {
    QFETCH(QString, fault);
    QFETCH(Lines, messages);
    ProjectRig rig(Pairs{{"a0", "b0"}, {"a1", fault == "missing" ? "-" : "b1"}, {"a2", "b2"}});
    if (fault == "lort")
      rig.project->Child(1)->Child(0)->SetCaption("Filter *.*");
    rig.Press(SyncMethodKind::kOneWay, false, rig.project);
    // One faulty pair gives one box, and the pairs before and after it are still scanned.
    QCOMPARE(rig.window.messages, messages);
    QCOMPARE(rig.PairsShort(), (Lines{"s0", "d0", "s2", "d2"}));
    QCOMPARE(rig.Headers(), (Lines{">> Directory: d0", ">> Directory: d2"}));
    QVERIFY(rig.run.ClosingStepsRan());

    // A single pair with such a mask node ends at once, Busy left to the caller.
    ProjectRig single(Pairs{{"a0", "b0"}});
    single.project->Child(0)->Child(1)->SetCaption("Exclude");
    single.Press(SyncMethodKind::kOneWay, false, single.project->Child(0));
    QCOMPARE(single.window.messages, Lines{kIncorrectFilterMessage});
    QVERIFY(single.state.PairsList.empty());
    QVERIFY(!single.run.ClosingStepsRan());
    // Press has already called CleanUpAfterAbort by now, so that call must not free a run that
    // ended without an abort.
    QVERIFY(single.state.Busy);
  }

  // Pairs whose runs would write into each other's directories are refused before any
  // pair is scanned. Each pair is "source>destination", relative to a fresh directory
  // holding data/main/m.txt, data/main/sub/s.txt, data/photos/p.jpg, backup/m.txt,
  // backup/photos/p.jpg, empty usb1 and usb2, and the link to-photos -> backup/photos.
  void overlappingPairsAreRefused_data() {
    QTest::addColumn<bq::SyncMethodKind>("method");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("named");  // "dir1;dir2" the box names; empty: not refused
    const SyncMethodKind oneWay = SyncMethodKind::kOneWay, full = SyncMethodKind::kFullSync,
                         master = SyncMethodKind::kMasterSync;
    // A mirror deletes what its source lacks. data/main holds no photos, so the first pair would
    // delete the backup/photos that the second one fills.
    QTest::newRow("a mirror around another's mirror") << master << false << "data/main>backup"
                                                      << "data/photos>backup/photos"
                                                      << "backup;backup/photos";
    // One way deletes nothing, yet both pairs write below backup, and that is what counts.
    QTest::newRow("one way into another's destination") << oneWay << false << "data/main>backup"
                                                        << "data/photos>backup/photos"
                                                        << "backup;backup/photos";
    QTest::newRow("two pairs onto one destination") << oneWay << false << "data/main>usb1"
                                                    << "data/photos>usb1"
                                                    << "usb1;usb1";
    // By its path to-photos lies outside backup; only following the link shows the overlap. The
    // box still gives the name the operator entered.
    QTest::newRow("a link into another's destination") << master << false << "data/main>backup"
                                                       << "data/photos>to-photos"
                                                       << "backup;to-photos";
    QTest::newRow("full synchronise writes its source too") << full << false << "data/main>backup"
                                                            << "backup/photos>usb1"
                                                            << "backup;backup/photos";
    // The destinations usb1 and usb2 are apart, but a reversed run writes data/main and
    // data/main/sub, one inside the other.
    QTest::newRow("reversed, the sources are written") << master << true << "data/main>usb1"
                                                       << "data/main/sub>usb2"
                                                       << "data/main;data/main/sub";
    // The fault lies within the second pair: its source data/photos is inside its own destination
    // data. The box names the source first.
    QTest::newRow("a pair inside itself") << master << false << "data/main>usb1"
                                          << "data/photos>data"
                                          << "data/photos;data";
    QTest::newRow("one source, two backups") << master << false << "data/main>usb1"
                                             << "data/main>usb2"
                                             << "";
    // The same pairs as in the full synchronise row above. One way, backup/photos is just read, so
    // the directories written are backup and usb1.
    QTest::newRow("one way reads what another writes") << oneWay << false << "data/main>backup"
                                                       << "backup/photos>usb1"
                                                       << "";
    // The same pairs as in the reversed row. Overlapping sources do no harm when neither is
    // written.
    QTest::newRow("not reversed, the destinations apart") << master << false << "data/main>usb1"
                                                          << "data/main/sub>usb2"
                                                          << "";
  }
  void overlappingPairsAreRefused() {
    QFETCH(bq::SyncMethodKind, method);
    QFETCH(bool, reversed);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, named);
    // These two pairs only give the project two nodes; their captions are replaced below once the
    // real tree is built.
    ProjectRig rig(Pairs{{"", ""}, {"", ""}});
    const std::string base = rig.dir.path().toStdString() + "/";
    BuildTree(base,
              "data/main/m.txt;data/main/sub/s.txt;data/photos/p.jpg;backup/m.txt;"
              "backup/photos/p.jpg;usb1/;usb2/");
    // The link has to exist before Press, as the row that uses to-photos depends on it; a failure
    // to make it ends the test here.
    QCOMPARE(symlink((base + "backup/photos").c_str(), (base + "to-photos").c_str()), 0);
    int k = 0;
    for (const QString& pair : {first, second}) {
      const QStringList sides = pair.split('>');
      rig.project->Child(k++)->SetCaption(
          PairCaption(base + sides[0].toStdString(), base + sides[1].toStdString()));
    }
    rig.Press(method, reversed, rig.project);
    if (named.isEmpty()) {
      QVERIFY(rig.window.messages.empty());
      // Two entries for each of the two pairs: both were scanned.
      QCOMPARE(rig.state.PairsList.size(), size_t{4});
      QVERIFY(rig.run.ClosingStepsRan());
      return;
    }
    QCOMPARE(rig.window.messages.size(), size_t{1});
    const std::string& box = rig.window.messages[0];
    const QStringList dirs = named.split(';');
    const size_t at = box.find(base + dirs[0].toStdString());
    QVERIFY2(at != std::string::npos, box.c_str());
    // Searching from at + 1 demands a second occurrence. Without it "usb1;usb1" would pass on one
    // mention, and "backup" and "backup/photos" could both match the same place.
    QVERIFY2(box.find(base + dirs[1].toStdString(), at + 1) != std::string::npos, box.c_str());
    QVERIFY(rig.state.PairsList.empty());  // nothing was scanned
    QVERIFY(rig.state.StatusList.empty());
    QVERIFY(!rig.run.ClosingStepsRan());
    QVERIFY(rig.state.Busy);  // left to the worker's completion handler
    QCOMPARE(rig.window.programEndCode, -1);
  }

  // Unattended, a refusal leaves a log record and fails the run; nothing is touched.
  void unattendedRefusalIsLogged_data() {
    QTest::addColumn<bool>("wholeProject");
    QTest::addColumn<QString>("status");
    QTest::newRow("two pairs") << true
                               << "Status: Refused, two pairs write into each other's "
                                  "directories: BASE/d0 and BASE/d0/photos";
    QTest::newRow("one pair") << false
                              << "Status: Refused, the directories lie inside each other: "
                                 "BASE/d0/photos <=> BASE/d0";
  }
  void unattendedRefusalIsLogged() {
    QFETCH(bool, wholeProject);
    QFETCH(QString, status);
    // The second pair's own directories do not matter for the refusal: its caption is replaced
    // when the project is run, and it is not pressed at all in the single-pair row.
    ProjectRig rig(Pairs{{"a", "a;b;photos/p.jpg"}, {"", "-"}});
    const std::string base = rig.dir.path().toStdString();
    const std::string photos = rig.Root("d", 0) + "/photos";
    if (wholeProject) {
      rig.project->Child(1)->SetCaption(PairCaption(rig.Root("s", 1), photos));
    } else {
      rig.project->Child(0)->SetCaption(PairCaption(photos, rig.Root("d", 0)));
    }
    rig.state.Automated = true;
    rig.Press(SyncMethodKind::kMasterSync, false,
              wholeProject ? rig.project : rig.project->Child(0));
    QCOMPARE(rig.window.programEndCode, kExitFatal);
    std::string expected = status.toStdString();
    // Puts the rig's real directory in place of each BASE, since a data row is written before that
    // directory exists.
    for (size_t at; (at = expected.find("BASE")) != std::string::npos;)
      expected.replace(at, 4, base);
    const std::string tail = expected + "\r\nNothing was done.\r\n";
    const std::string log = rig.LogText();
    // Comparing the end of the log also shows that nothing was recorded after the refusal.
    QVERIFY2(log.ends_with(tail), log.c_str());
    QVERIFY(log.find("Automated session date: ") != std::string::npos);
    // A mirror that went ahead would have deleted files: s0 holds only "a", so p.jpg and "b" would
    // go in the project row, and "b" is missing from photos in the single-pair row.
    QVERIFY(fs::exists(photos + "/p.jpg"));
    QVERIFY(fs::exists(rig.Root("d", 0) + "/b"));
  }

  // An empty source is more often a drive not mounted than a wish to empty the
  // destination: unattended, such a mirror deletes nothing and fails the run.
  void emptySourceGuard_data() {
    QTest::addColumn<bq::SyncMethodKind>("method");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("automated");
    QTest::addColumn<QString>("source");  // the sides as the run scans them
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("guarded");
    QTest::addColumn<int>("exitCode");  // -1: the program is not ended
    const SyncMethodKind master = SyncMethodKind::kMasterSync, oneWay = SyncMethodKind::kOneWay;
    const int failedCode = kExitFatal;
    QTest::newRow("unattended mirror of an empty source")
        << master << false << true << ""
        << "keep.txt;old/deep.txt" << true << failedCode;
    // The layouts are given as the run scans them, so the empty side is the caption's destination
    // here.
    QTest::newRow("the same, reversed") << master << true << true << ""
                                        << "keep.txt;old/deep.txt" << true << failedCode;
    QTest::newRow("watched, the plan is shown") << master << false << false << ""
                                                << "keep.txt" << false << -1;
    // One empty directory is enough for the source to count as not empty, so the mirror goes ahead
    // and deletes keep.txt.
    QTest::newRow("a source holding an empty directory") << master << false << true << "sub/"
                                                         << "keep.txt" << false << 0;
    // The test excludes *.bak, so nothing in this source takes part; but the directory does hold a
    // file, so the guard stays out of it.
    QTest::newRow("a source of files the masks reject") << master << false << true << "x.bak"
                                                        << "keep.txt" << false << 0;
    QTest::newRow("both empty") << master << false << true << ""
                                << "" << false << 0;
    QTest::newRow("one way deletes nothing anyway") << oneWay << false << true << ""
                                                    << "keep.txt" << false << 0;
  }
  void emptySourceGuard() {
    QFETCH(bq::SyncMethodKind, method);
    QFETCH(bool, reversed);
    QFETCH(bool, automated);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, guarded);
    QFETCH(int, exitCode);
    Pairs pairs{{source.toStdString(), destination.toStdString()}};
    // Builds the trees the other way round so that the reversed run reads the "source" column.
    // Reversed, the empty layout lands in d0 and keep.txt in s0, and the two scanned paths below
    // follow the same swap.
    if (reversed)
      std::swap(pairs[0].first, pairs[0].second);
    ProjectRig rig(pairs);
    const std::string scannedSource = rig.Root(reversed ? "d" : "s", 0);
    const std::string scannedDestination = rig.Root(reversed ? "s" : "d", 0);
    rig.project->Child(0)->Child(1)->SetCaption("Exclude (*.bak)");
    rig.state.Automated = automated;
    rig.Press(method, reversed, rig.project->Child(0));
    QCOMPARE(rig.window.programEndCode, exitCode);
    const std::string log = rig.LogText();
    const std::string status = EmptySourceStatus(scannedSource, scannedDestination);
    // Checks both ways: the status must be there when the row is guarded and must be absent when
    // it is not.
    QCOMPARE(log.find(status) != std::string::npos, guarded);
    if (guarded) {
      QVERIFY(log.ends_with(status + "\r\nNothing was done.\r\n"));
      QVERIFY(rig.state.StatusList.empty());
      QVERIFY(fs::exists(scannedDestination + "/old/deep.txt"));
    }
    if (!automated)
      QCOMPARE(rig.state.StatusList.size(), size_t{1});  // "keep.txt  To delete"
    // Leaves the two rows where an unattended mirror had something to delete and was allowed to.
    // They show that the guard does not hold back too much.
    if (method == SyncMethodKind::kMasterSync && automated && !guarded && !destination.isEmpty())
      QVERIFY(!fs::exists(scannedDestination + "/keep.txt"));
  }

  // In a project, the guard holds back its pair only; the others are carried out.
  void emptySourceGuardKeepsTheOtherPairs() {
    ProjectRig rig(Pairs{{"", "keep.txt"}, {"new.txt", "gone.txt"}});
    rig.state.Automated = true;
    rig.Press(SyncMethodKind::kMasterSync, false, rig.project);
    QCOMPARE(rig.window.programEndCode, kExitFatal);
    QVERIFY(fs::exists(rig.Root("d", 0) + "/keep.txt"));
    QVERIFY(fs::exists(rig.Root("d", 1) + "/new.txt"));
    QVERIFY(!fs::exists(rig.Root("d", 1) + "/gone.txt"));
    const std::string log = rig.LogText();
    // The guard's record has the session name above it and an empty line after it, so it stands as
    // a record of its own before the copy's.
    const size_t guard =
        log.find("Session name to synchronize : Work\r\n" +
                 EmptySourceStatus(rig.Root("s", 0), rig.Root("d", 0)) + "\r\n\r\n");
    QVERIFY2(guard != std::string::npos, log.c_str());
    // Searching from guard shows the order as well: the second pair's deletion is logged after the
    // held-back pair.
    QVERIFY(log.find("Deleted : " + rig.Root("d", 1) + "/gone.txt", guard) != std::string::npos);
    QVERIFY(log.find("Nothing was done.") == std::string::npos);
  }

  void pairCaptionWithoutArrowEndsProgram() {
    ProjectRig rig(Pairs{{"a0", "b0"}});
    // The signs "<=>" are there but with no blanks around them, and that does not count as an
    // arrow. The program is ended although Automated was never set.
    rig.project->Child(0)->SetCaption("/x<=>/y");
    rig.Press(SyncMethodKind::kOneWay, false, rig.project);
    QCOMPARE(rig.window.messages, Lines{kInternalErrorMessage});
    QCOMPARE(rig.window.programEndCode, kExitFatal);
    QVERIFY(!rig.run.ClosingStepsRan());
  }

  void escapeDuringSecondPair() {
    std::string layout;
    for (int i = 0; i < 60; ++i)
      layout += "f" + std::to_string(i) + ";";
    ProjectRig rig(Pairs{{layout, ""}, {layout, ""}, {layout, ""}});
    // The first pair puts two entries in the list, so a third means that the second pair has
    // begun. The abort is then asked for from inside that pair's work.
    rig.window.onPump = [&] {
      if (rig.state.PairsList.size() >= 3)
        rig.state.AbortRequested = true;
    };
    rig.Press(SyncMethodKind::kOneWay, true, rig.project);
    QCOMPARE(rig.window.messages, Lines{kOperationAbortedMessage});
    QCOMPARE(rig.PairsShort().front(), std::string("d0"));
    QVERIFY(rig.state.PairsList.size() >= 3);  // stopped inside the second pair
    QVERIFY(rig.state.PairsList.size() <= 4);  // the third pair was never scanned
    QVERIFY(rig.state.StatusList.empty());
    QVERIFY(rig.window.statusRows.empty());
    // Unlike a refused run, an aborted one no longer holds Busy once Press returns.
    QVERIFY(!rig.state.Busy);
    QVERIFY(!rig.run.ClosingStepsRan());
  }

  void unattendedEnding_data() {
    QTest::addColumn<QString>("destination1");
    QTest::addColumn<qint64>("freeBytes");  // -2: the real disk's
    QTest::addColumn<QString>("status");    // the log's status line; empty: it copies
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<Lines>("boxes");
    const QString upToDate = "Status: All files are uptodate.";
    // Both pairs hold the same file on both sides, so a mirror has nothing to do. That is a
    // success, with exit code 0.
    QTest::newRow("all up to date") << "a0" << qint64(-2) << upToDate << 0 << Lines{};
    QTest::newRow("a file to copy") << "" << qint64(-2) << "" << 0 << Lines{};
    // The codes a scheduler reads (README): 1 is a failed run.
    QTest::newRow("a pair missing")
        << "-" << qint64(-2) << upToDate << 1 << Lines{kInvalidDirectoriesMessage};
    QTest::newRow("not enough space")
        << "" << qint64(0) << "Status: Failed due to insufficient diskspace on destination disk(s)."
        << 1 << Lines{kInsufficientSpaceMessage};
    // Nothing to copy in what could be read is not "up to date".
    QTest::newRow("a directory that could not be read")
        << "a0 unread" << qint64(-2) << "Status: Not every directory could be read." << 1
        << Lines{};
  }
  void unattendedEnding() {
    QFETCH(QString, destination1);
    QFETCH(qint64, freeBytes);
    QFETCH(QString, status);
    QFETCH(int, exitCode);
    QFETCH(Lines, boxes);
    // " unread": the first pair's source holds a directory that cannot be listed.
    const bool unread = destination1.endsWith(" unread");
    // Cuts the 7 characters of " unread" off again: "a0 unread" becomes the layout "a0". The
    // marker is there for the test and must not reach BuildTree.
    if (unread)
      destination1.chop(7);
    // unread/x is missing from the destination, but its directory cannot be listed, so the plan
    // finds nothing to copy. The run must fail all the same.
    ProjectRig rig(
        Pairs{{unread ? "a0;unread/x" : "a0", "a0"}, {"a0", destination1.toStdString()}});
    if (unread)
      rig.fs.failEnumerate.insert(rig.Root("s", 0) + "/unread");
    rig.space.freeBytes = freeBytes;
    rig.state.Automated = true;
    rig.controls.breakOnErrors = true;
    rig.Press(SyncMethodKind::kMasterSync, false, rig.project);
    QCOMPARE(rig.window.programEndCode, exitCode);
    const std::string log = rig.LogText();
    if (status.isEmpty()) {
      QVERIFY(fs::exists(rig.Root("d", 1) + "/a0"));
      QVERIFY(log.find("Copied : ") != std::string::npos);
      QVERIFY(log.find("Nothing was done.") == std::string::npos);
    } else {
      QVERIFY(log.find("Copied : ") == std::string::npos);
      const std::string tail = "Session name to synchronize : Work\r\n" + status.toStdString() +
                               "\r\nNothing was done.\r\n";
      // Checked first because the sizes are unsigned: with a log shorter than tail the subtraction
      // below would wrap round.
      QVERIFY(log.size() > tail.size());
      QCOMPARE(log.substr(log.size() - tail.size()), tail);
      QVERIFY(log.find("Automated session date: ") != std::string::npos);
    }
    QCOMPARE(rig.window.messages, boxes);
  }

  // An unattended copy that did not run to its end must not end the program with 0.
  void unattendedCopyStopped_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("lastLine");  // of the log
    QTest::newRow("Escape") << "escape"
                            << "The operation was aborted.";
    QTest::newRow("Abort in the box") << "abort"
                                      << "Files failed : 1";
    QTest::newRow("the box closed") << "close"
                                    << "Files failed : 1";
  }
  void unattendedCopyStopped() {
    QFETCH(QString, how);
    QFETCH(QString, lastLine);
    ProjectRig rig(Pairs{{"a;b", ""}});
    rig.state.Automated = true;
    if (how == "escape") {
      // Waits for the tray tip of the copy, so that the scan runs to its end and it is the copy
      // that gets stopped.
      rig.window.onPump = [&] {
        if (rig.window.trayTip.rfind("Bramblequist is copying", 0) == 0)
          rig.state.AbortRequested = true;
      };
    } else {
      // Without this no box would come up and the answer set below would never be used.
      rig.controls.breakOnErrors = true;
      rig.fs.failCopy.insert(rig.Root("d", 0) + "/a");
      rig.window.answers = {how == "abort" ? BoxAnswer::kAbort : BoxAnswer::kOk};
    }
    rig.Press(SyncMethodKind::kOneWay, false, rig.project->Child(0));
    QCOMPARE(rig.window.programEndCode, kExitFatal);
    QVERIFY(!fs::exists(rig.Root("d", 0) + "/a"));
    const std::string log = rig.LogText();
    // A row ended by Abort or by closing the box has no line of its own; it shows only in the
    // "Files failed" count.
    QVERIFY2(log.find("Failed copy : ") == std::string::npos, log.c_str());
    const std::string tail = lastLine.toStdString() + "\r\n";
    QVERIFY2(log.size() > tail.size() && log.substr(log.size() - tail.size()) == tail, log.c_str());
  }

  // A scheduler must not read success from a run that saw only part of a tree.
  void unreadableDirectoryFailsTheRun_data() {
    QTest::addColumn<bool>("listed");  // the directory lists names it cannot examine
    QTest::newRow("the listing fails") << false;
    QTest::newRow("an entry cannot be examined") << true;
  }
  void unreadableDirectoryFailsTheRun() {
    QFETCH(bool, listed);
    // keep/d is missing from the source, so a mirror would normally delete it. As keep was not
    // fully read, its absence proves nothing, and the file has to stay. "b" lies outside keep and
    // is still copied.
    ProjectRig rig(Pairs{{"keep/a;keep/c;b", "keep/a;keep/d"}});
    if (listed)
      rig.fs.unexamined.insert(rig.Root("s", 0) + "/keep/a");
    else
      rig.fs.failEnumerate.insert(rig.Root("s", 0) + "/keep");
    rig.state.Automated = true;
    rig.Press(SyncMethodKind::kMasterSync, false, rig.project);
    QVERIFY(fs::exists(rig.Root("d", 0) + "/b"));
    QVERIFY(fs::exists(rig.Root("d", 0) + "/keep/a"));
    QVERIFY(fs::exists(rig.Root("d", 0) + "/keep/d"));
    QCOMPARE(rig.window.programEndCode, 1);
  }

  // Whatever the operator does at the box of a failed row, the run has failed: also
  // when the box is closed without a button, which passes the row over unlogged.
  void failedRowFailsTheRun_data() {
    QTest::addColumn<bool>("breakOnErrors");
    QTest::addColumn<int>("answer");   // -1: no box
    QTest::addColumn<bool>("logged");  // "Failed copy : " in the log
    // With breakOnErrors off no answer is set up, and the message count below must be zero.
    QTest::newRow("no box: logged and passed over") << false << -1 << true;
    QTest::newRow("Ignore") << true << int(BoxAnswer::kIgnore) << true;
    QTest::newRow("Abort") << true << int(BoxAnswer::kAbort) << false;
    QTest::newRow("the box closed") << true << int(BoxAnswer::kOk) << false;
  }
  void failedRowFailsTheRun() {
    QFETCH(bool, breakOnErrors);
    QFETCH(int, answer);
    QFETCH(bool, logged);
    ProjectRig rig(Pairs{{"bad", ""}});
    rig.fs.failCopy.insert(rig.Root("d", 0) + "/bad");
    if (answer >= 0)
      rig.window.answers = {BoxAnswer(answer)};
    rig.state.Automated = true;
    rig.controls.breakOnErrors = breakOnErrors;
    rig.Press(SyncMethodKind::kOneWay, false, rig.project);
    QCOMPARE(rig.window.messages.size(), size_t(answer >= 0 ? 1 : 0));
    // The prepared answer was used up, so the box really asked for it.
    QVERIFY(rig.window.answers.empty());
    QCOMPARE(rig.LogText().find("Failed copy : ") != std::string::npos, logged);
    QVERIFY(!fs::exists(rig.Root("d", 0) + "/bad"));
    QCOMPARE(rig.window.programEndCode, 1);
  }

  // A project's remembered full synchronise, unattended: each pair decides by its own
  // memory, a conflict is logged with its pair's roots and fails the run, and each
  // pair's Finish is remembered apart.
  void rememberedFullSyncUnattended() {
    ProjectRig rig(Pairs{{"f;g", "f;g"}, {"f;g", "f;g"}});
    // The run is given just a pointer, so this object has to live through all three presses.
    PairMemories memories(rig.fs, rig.home);
    rig.run.SetMemories(&memories);
    rig.state.Automated = true;
    rig.Press(SyncMethodKind::kFullSync, false, rig.project);
    QCOMPARE(rig.window.programEndCode, 0);
    // The first run finds no memory of either pair. The second expects no notes, so this run must
    // have stored one for each although the trees were already equal.
    QCOMPARE(rig.state.MemoryNotes.size(), size_t{2});  // none kept yet, for each pair

    // Both copies of "f" change after the first run, to 2 and 3 bytes. The destination's is newer,
    // but with changes on both sides that does not decide it: the row is a conflict.
    WriteFile(rig.Root("s", 0) + "/f", 2, kBaseTime + 10);
    WriteFile(rig.Root("d", 0) + "/f", 3, kBaseTime + 20);
    // With a memory this reads as a deletion to carry over to d1. Without one, a full synchronise
    // would take "g" for a new file and copy it back.
    fs::remove(rig.Root("s", 1) + "/g");
    // Back to the value for "not ended", so that the check below cannot pass on the code of the
    // run before.
    rig.window.programEndCode = -1;
    rig.Press(SyncMethodKind::kFullSync, false, rig.project);
    QCOMPARE(rig.window.programEndCode, kExitFatal);
    QVERIFY(rig.state.MemoryNotes.empty());
    const std::string log = rig.LogText();
    QVERIFY2(log.find("left alone: " + rig.Root("s", 0) + "/f <=> " + rig.Root("d", 0) +
                      "/f\r\n") != std::string::npos,
             log.c_str());
    QVERIFY(log.find("Deleted : " + rig.Root("d", 1) + "/g") != std::string::npos);
    // Neither side of the conflict was written: the sizes are still 2 and 3.
    QCOMPARE(fs::file_size(rig.Root("s", 0) + "/f"), uintmax_t{2});
    QCOMPARE(fs::file_size(rig.Root("d", 0) + "/f"), uintmax_t{3});

    // The deletion was remembered; the conflict is still there.
    rig.window.programEndCode = -1;
    rig.Press(SyncMethodKind::kFullSync, false, rig.project);
    QCOMPARE(rig.window.programEndCode, kExitFatal);
    Lines entries;
    for (const StatusRow& row : rig.state.StatusList) {
      if (!row.IsHeader())
        entries.push_back(row.Caption + "|" + std::string(StatusWordText(row.Status)));
    }
    // "g" is now gone on both sides and gives no row, so the memory of pair 1 was brought up to
    // date even though the run as a whole had failed.
    QCOMPARE(entries, Lines{"f|Conflict"});
    QVERIFY(!fs::exists(rig.Root("d", 1) + "/g"));
  }

  // A row is what it is, whatever its caption: entries named like header rows keep
  // every sum with its own pair, and an unattended run copies them.
  void entriesNamedLikeHeaders_data() {
    QTest::addColumn<bq::SyncMethodKind>("method");
    QTest::addColumn<QString>("source0");
    QTest::addColumn<QString>("destination0");
    QTest::addColumn<QList<int>>("files");  // per pair: the rows to act on
    QString old;
    // 105 is more than the 101 pairs the plan's table takes, so these rows could not fit in it if
    // each were taken for a header that starts a pair.
    for (int i = 0; i < 105; ++i)
      old += QString(">>old/f%1;").arg(i);
    QTest::newRow("a file >>x at the top of a source") << SyncMethodKind::kOneWay << ">>x;a"
                                                       << "" << QList<int>{2, 1};
    QTest::newRow("a folder >>old of 105 files")
        << SyncMethodKind::kOneWay << old << "" << QList<int>{105, 1};
    // "a" goes to the destination, and ">>z" and "<<y" go to the source: 3 rows to act on, with
    // signs for both directions at the start of the names.
    QTest::newRow("destination-only >>z and <<y, full synchronise")
        << SyncMethodKind::kFullSync << "a"
        << ">>z;<<y" << QList<int>{3, 1};
  }
  void entriesNamedLikeHeaders() {
    QFETCH(bq::SyncMethodKind, method);
    QFETCH(QString, source0);
    QFETCH(QString, destination0);
    QFETCH(QList<int>, files);
    ProjectRig rig(Pairs{{source0.toStdString(), destination0.toStdString()}, {"b", ""}});
    rig.state.Automated = true;
    rig.Press(method, false, rig.project);
    QCOMPARE(rig.window.messages, Lines{});
    const PlanState& plan = rig.planner.Plan();
    // The index counts from zero, so two pairs give 1. A row mistaken for a header would raise it.
    QCOMPARE(plan.LastPairIndex, int(files.size()) - 1);
    for (int k = 0; k < files.size(); ++k) {
      const PairSpace& pair = plan.SpaceTable[static_cast<size_t>(k)];
      // Adds up both directions, as a full synchronise writes to either side.
      QCOMPARE(int(pair.DestinationFiles + pair.SourceFiles), files[k]);
    }
    QCOMPARE(rig.window.programEndCode, 0);
    QVERIFY(fs::exists(rig.Root("d", 1) + "/b"));
  }

  // Pairs past the 101st are left out of the plan's table, so their space is never
  // checked: while they hold rows to act on, nothing is copied at all.
  void pairsPastTheTable_data() {
    QTest::addColumn<QString>("lastSource");
    QTest::addColumn<bool>("copies");
    QTest::newRow("the 102nd pair has a file to copy") << "late" << false;
    QTest::newRow("the 102nd pair is up to date") << "" << true;
  }
  void pairsPastTheTable() {
    QFETCH(QString, lastSource);
    QFETCH(bool, copies);
    // Pairs 0 to 100 each have one file to copy and fill the table; the one added next is number
    // 102, with index 101.
    Pairs pairs(101, {"a", ""});
    pairs.emplace_back(lastSource.toStdString(), "");
    ProjectRig rig(pairs);
    rig.state.Automated = true;
    rig.Press(SyncMethodKind::kOneWay, false, rig.project);
    // As the 101st and the 102nd pair begin.
    QCOMPARE(rig.window.messages, Lines(2, "Only 100 directories allowed I'm afraid"));
    QCOMPARE(rig.planner.Plan().LastPairIndex, 100);
    // The report that stays when nothing was copied does not invite Finish.
    const bool invited =
        std::find(rig.window.memo3.begin(), rig.window.memo3.end(),
                  "Click Finish to begin copying files.") != rig.window.memo3.end();
    // Tested only when nothing was copied; the other row says nothing about the report.
    QVERIFY(copies || !invited);
    QCOMPARE(fs::exists(rig.Root("d", 0) + "/a"), copies);
    QVERIFY(!fs::exists(rig.Root("d", 101) + "/late"));
    QCOMPARE(rig.window.programEndCode, copies ? 0 : kExitFatal);
    // Nothing copied is never "up to date" when the plan could not check every pair.
    const std::string log = rig.LogText();
    QVERIFY2(log.find("All files are uptodate.") == std::string::npos, log.c_str());
    // The status line must appear exactly when the copy was held back.
    QCOMPARE(log.find("Status: Nothing copied, only 100 directories allowed I'm afraid.\r\n") !=
                 std::string::npos,
             !copies);
  }

  void workerEndsWithItsCompletionHandler() {
    ProjectRig rig(Pairs{{"a0", ""}});
    ScanProject scan(rig.run);
    // The handler writes these on the worker's thread while the test's thread reads them, so both
    // are atomic.
    std::atomic<int> handlerCalls{0};
    std::atomic<bool> onWorker{false};
    const std::thread::id starter = std::this_thread::get_id();
    // Press is not used here, so the test sets the method and Busy itself before the worker
    // starts.
    rig.state.SyncMethod = SyncMethodKind::kOneWay;
    rig.state.Busy = true;
    QVERIFY(scan.Start(rig.project, [&] {
      onWorker = std::this_thread::get_id() != starter;
      ++handlerCalls;
    }));
    QVERIFY(scan.Started());
    // Has to be refused even if the worker is already done by now, as nothing here keeps it
    // running: the place is taken until Join.
    QVERIFY(!scan.Start(rig.project, {}));  // one run at a time
    WaitUntil([&] { return scan.Finished(); });
    // Finished alone does not free the object; Started turns false after Join.
    scan.Join();
    QVERIFY(!scan.Started());
    QCOMPARE(handlerCalls.load(), 1);
    QVERIFY(onWorker);
    QCOMPARE(rig.PairsShort(), (Lines{"s0", "d0"}));
    QVERIFY(scan.Start(nullptr, {}));  // free again; nothing selected runs nothing
    scan.Join();
  }
};

// This main creates no application object, so nothing these tests run can count on a Qt event
// loop. The moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestProjectRun)
#include "test_project_run.moc"

/*
 * Runs projects and single directory pairs through the scanning, planning and copying core on real
 * temporary trees, then checks the status rows, pair list, message boxes, log and exit code. A
 * test describes its trees with short layout strings, may adjust the fakes or the project's nodes,
 * starts a run and reads the outcome from the shared run state and the recording window. Fakes and
 * faults must be set before the run starts. Runs stay on the test's own thread except in the last
 * test, which starts a worker and has to join it before reading results.
 */
#include <QtTest>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "copy/copy_engine.h"
#include "copy/session_log.h"
#include "engine/runs/project_run.h"
#include "engine/runs/scan_project.h"
#include "planning/update_planner.h"
#include "projects/project_tree.h"
#include "projects/projects_messages.h"
#include "support/run_fixture.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

using Lines = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {

// Gives fixed answers for the window's controls, so a run needs no real widgets. Deletion is
// ticked and no status row is selected; breakOnErrors is the one answer a test can change.
class FakeControls : public FilesLayoutControls, public CopyControls {
 public:
  bool breakOnErrors = false;
  CopyOption CurrentCopyOption() override { return CopyOption::kUpdateNewerOrMissing; }
  bool DeleteFilesChecked() override { return true; }
  std::vector<size_t> SelectedStatusRows() override { return {}; }
  void ReplaceStatusRows(StatusRows, std::vector<size_t>) override {}
  void RepaintLabel3() override {}
  bool BreakOnAutomateErrorsChecked() override { return breakOnErrors; }
  std::string SelectedTreeItemText() override { return "Work"; }
};

// Free space as a test sets it, which a real disk cannot be made to report.
class SpaceFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int64_t freeBytes = -2;  // below -1: the real disk's
  int64_t FreeSpace(const std::string& path) override {
    // With the default -2 the wrapped file system answers. The value -1 is still handed on as an
    // answer, so the default has to lie below it.
    return freeBytes < -1 ? FileSystemWrapper::FreeSpace(path) : freeBytes;
  }
};

// A project "Work" of pairs p0, p1, ... on real temporary trees (source root "sK",
// destination root "dK"), with the whole core behind a recording window.
struct ProjectRig : RunFixture {
  // Members are initialized in the order written and later ones are handed earlier ones: engine
  // needs planner and log, run needs engine. Keep that order when adding a member.
  std::string home = dir.path().toStdString() + "/home";
  FakeControls controls;
  SpaceFileSystem space{&fs};
  // planner gets space while engine and run get the fixture's fs directly, so a faked free space
  // reaches them only through planner.
  UpdatePlanner planner{state, window, controls, space, NumberFormat("", ".", "")};
  SessionLog log{home, window, state};
  CopyEngine engine{state, window, controls, controls, planner, fs, log};
  ProjectRun run{fs, window, controls, state, planner, engine, log};
  ProjectTree tree;
  ProjectNode* project = tree.AppendProject("Work");

  // One layout (tree_builder.h) per pair side; "-" leaves that directory out.
  explicit ProjectRig(const Pairs& pairs) {
    // Before :: only namespaces and types are looked up, so this fs is the std::filesystem alias,
    // although a plain fs in this struct is the fixture's file system.
    fs::create_directories(home);
    window.activePage = kProjectsPage;  // where the status buttons are
    for (size_t k = 0; k < pairs.size(); ++k) {
      const std::string s = Root("s", k), d = Root("d", k);
      // An empty layout differs from "-": BuildTree still runs for it, and the tests use it for a
      // side that exists without files.
      if (pairs[k].first != "-")
        BuildTree(s, pairs[k].first);
      if (pairs[k].second != "-")
        BuildTree(d, pairs[k].second);
      // The pair is appended even when a side was left out, so its caption can name a root that is
      // not on disk.
      tree.AppendPair(project, PairCaption(s, d), "*.*", "");
    }
  }
  std::string Root(const char* side, size_t k) const {
    return dir.path().toStdString() + "/" + side + std::to_string(k);
  }

  // Starts the way a status button does, then runs on this thread.
  void Press(int method, bool reversed, const ProjectNode* node) {
    state.SyncMethod = method;
    state.Reversed = reversed;
    state.AbortRequested = false;
    // Busy is set here, by the caller; whether the run clears it again is part of what the tests
    // check.
    state.Busy = true;
    run.EntireProject(node);
    // Called after every run, aborted or not. Without an abort the rows have to survive it, since
    // the tests read them afterwards.
    run.CleanUpAfterAbort();
  }

  // The header rows, with the roots shown as sK and dK.
  Lines Headers() const {
    Lines headers;
    for (const StatusRow& row : state.StatusList) {
      if (row.IsHeader())
        headers.push_back(Short(row.Caption));
    }
    return headers;
  }
  std::string Short(std::string text) const {
    const std::string prefix = dir.path().toStdString() + "/";
    // Each pass erases one occurrence, so the text shrinks until none is left. With T as the
    // temporary directory, ">> Directory: T/d0" becomes ">> Directory: d0".
    for (size_t at; (at = text.find(prefix)) != std::string::npos;)
      text.erase(at, prefix.size());
    return text;
  }
  Lines PairsShort() const {
    Lines lines;
    for (const std::string& line : state.PairsList)
      lines.push_back(Short(line));
    return lines;
  }
  std::string LogText() const {
    // Binary mode keeps each "\r\n" as written, which the comparison of the log's end relies on. A
    // log that was never created reads as an empty string.
    std::ifstream in(home + "/log.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

}  // namespace

class TestProjectRun : public QObject {
  Q_OBJECT

 private slots:
  void runsPairOrProject_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("wholeProject");
    QTest::addColumn<Lines>("headers");
    QTest::addColumn<Lines>("pairs");
    QTest::addColumn<int>("entryRows");
    // Each pair: "a" only in its source, "b" only in its destination.
    QTest::newRow("pair one way") << int(kOneWay) << false << false << Lines{} << Lines{"s1", "d1"}
                                  << 1;
    QTest::newRow("pair reversed")
        << int(kOneWay) << true << false << Lines{} << Lines{"d1", "s1"} << 1;
    // Full sync works in both directions, so each pair brings two headers and two entries, one for
    // its "a" and one for its "b": 6 of each for three pairs.
    QTest::newRow("project full") << int(kFullSync) << false << true
                                  << Lines{">> Directory: d0", "<< Directory: s0",
                                           ">> Directory: d1", "<< Directory: s1",
                                           ">> Directory: d2", "<< Directory: s2"}
                                  << Lines{"s0", "d0", "s1", "d1", "s2", "d2"} << 6;
    // Reversing swaps the roots of each pair, which makes the s side the destination. Both files
    // of a pair get a row under its single header, so 3 pairs give 6 entries.
    QTest::newRow("project reversed master")
        << int(kMasterSync) << true << true
        << Lines{">> Directory: s0", ">> Directory: s1", ">> Directory: s2"}
        << Lines{"d0", "s0", "d1", "s1", "d2", "s2"} << 6;
  }
  void runsPairOrProject() {
    QFETCH(int, method);
    QFETCH(bool, reversed);
    QFETCH(bool, wholeProject);
    QFETCH(Lines, headers);
    QFETCH(Lines, pairs);
    QFETCH(int, entryRows);
    ProjectRig rig(Pairs{{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}});
    // Child(1) is the middle of three pairs, so a run that took the first or the last instead
    // would show up in the pair list.
    const ProjectNode* node = wholeProject ? rig.project : rig.project->Child(1);
    rig.Press(method, reversed, node);

    QCOMPARE(rig.Headers(), headers);
    QCOMPARE(rig.PairsShort(), pairs);
    // StatusList mixes headers and entries. In "project full" it holds 12 rows, and taking off the
    // 6 headers leaves 6.
    QCOMPARE(int(rig.state.StatusList.size() - headers.size()), entryRows);
    QCOMPARE(rig.state.WholeProject, wholeProject);
    // ProjectRun is expected for a single pair too; WholeProject is what tells the two cases
    // apart.
    QVERIFY(rig.state.ProjectRun);
    QVERIFY(rig.run.ClosingStepsRan());
    QVERIFY(!rig.state.Busy);
    QCOMPARE(rig.window.trayTip, std::string("Bramblequist is idle"));
    QVERIFY(rig.window.messages.empty());
    // The last pair run is on the directory page's fields.
    QCOMPARE(rig.Short(rig.window.dirPath1), pairs[pairs.size() - 2]);
    QCOMPARE(rig.Short(rig.window.dirPath2), pairs.back());
    QCOMPARE(rig.window.filterMask, std::string("*.*"));
    QVERIFY(!rig.window.memo3.empty());  // the plan's report
  }

  void leavesOutFaultyPairs_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Lines>("messages");
    QTest::newRow("destination missing") << "missing" << Lines{kInvalidDirectoriesMessage};
    QTest::newRow("filter without (") << "lort" << Lines{kIncorrectFilterMessage};
  }
  // A faulty pair inside a project costs one message and is left out. Spoiling the middle one
  // shows that the pairs on both sides of it still run and that the closing steps follow.
  void leavesOutFaultyPairs() {
    QFETCH(QString, fault);
    QFETCH(Lines, messages);
    ProjectRig rig(Pairs{{"a0", "b0"}, {"a1", fault == "missing" ? "-" : "b1"}, {"a2", "b2"}});
    // Child(0) of a pair node carries the include mask and Child(1) the exclude mask, in the order
    // AppendPair was given them.
    if (fault == "lort")
      rig.project->Child(1)->Child(0)->SetCaption("Filter *.*");
    rig.Press(kOneWay, false, rig.project);
    QCOMPARE(rig.window.messages, messages);
    // The extra parentheses keep the QCOMPARE macro from splitting the braced list at its commas.
    QCOMPARE(rig.PairsShort(), (Lines{"s0", "d0", "s2", "d2"}));
    QCOMPARE(rig.Headers(), (Lines{">> Directory: d0", ">> Directory: d2"}));
    QVERIFY(rig.run.ClosingStepsRan());

    // A single pair with such a mask node ends at once, Busy left to the caller.
    ProjectRig single(Pairs{{"a0", "b0"}});
    single.project->Child(0)->Child(1)->SetCaption("Exclude");
    single.Press(kOneWay, false, single.project->Child(0));
    QCOMPARE(single.window.messages, Lines{kIncorrectFilterMessage});
    // With no other pair to go on with, the run stops before anything is listed and skips the
    // closing steps.
    QVERIFY(single.state.PairsList.empty());
    QVERIFY(!single.run.ClosingStepsRan());
    QVERIFY(single.state.Busy);
  }

  // Unlike a missing directory or a bad filter, a pair caption that cannot be split is not
  // skipped: the program is ended with the fatal exit code.
  void pairCaptionWithoutArrowEndsProgram() {
    ProjectRig rig(Pairs{{"a0", "b0"}});
    rig.project->Child(0)->SetCaption("/x<=>/y");
    rig.Press(kOneWay, false, rig.project);
    QCOMPARE(rig.window.messages, Lines{kInternalErrorMessage});
    QCOMPARE(rig.window.programEndCode, kFatalExitCode);
    QVERIFY(!rig.run.ClosingStepsRan());
  }

  void escapeDuringSecondPair() {
    std::string layout;
    // The pump has to come round while a pair is being scanned. TestScan counts two ticks for each
    // file and a pump at every 21st, so 60 files bring about 5.
    for (int i = 0; i < 60; ++i)
      layout += "f" + std::to_string(i) + ";";
    ProjectRig rig(Pairs{{layout, ""}, {layout, ""}, {layout, ""}});
    rig.window.onPump = [&] {
      // The first pair leaves two entries in PairsList, so a third one means that the second pair
      // has begun.
      if (rig.state.PairsList.size() >= 3)
        rig.state.AbortRequested = true;
    };
    rig.Press(kOneWay, true, rig.project);
    QCOMPARE(rig.window.messages, Lines{kOperationAbortedMessage});
    QCOMPARE(rig.PairsShort().front(), std::string("d0"));
    QVERIFY(rig.state.PairsList.size() >= 3);  // stopped inside the second pair
    QVERIFY(rig.state.PairsList.size() <= 4);  // the third pair was never scanned
    // The abort empties the list for the whole project, not just for the pair it hit.
    QVERIFY(rig.state.StatusList.empty());
    QVERIFY(rig.window.statusRows.empty());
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
    QTest::newRow("all up to date") << "a0" << qint64(-2) << upToDate << 0 << Lines{};
    QTest::newRow("a file to copy") << "" << qint64(-2) << "" << 0 << Lines{};
    // The remaining pair has nothing to copy, so the log says up to date while the exit code still
    // reports the pair left out.
    QTest::newRow("a pair missing") << "-" << qint64(-2) << upToDate << kUnattendedRunFailedExitCode
                                    << Lines{kInvalidDirectoriesMessage};
    QTest::newRow("not enough space")
        << "" << qint64(0) << "Status: Failed due to insufficient diskspace on destination disk(s)."
        << kUnattendedRunFailedExitCode << Lines{kInsufficientSpaceMessage};
  }
  void unattendedEnding() {
    QFETCH(QString, destination1);
    QFETCH(qint64, freeBytes);
    QFETCH(QString, status);
    QFETCH(int, exitCode);
    QFETCH(Lines, boxes);
    // The first pair is equal on both sides, so the outcome hangs on the second pair alone.
    ProjectRig rig(Pairs{{"a0", "a0"}, {"a0", destination1.toStdString()}});
    rig.space.freeBytes = freeBytes;
    rig.state.Automated = true;
    rig.controls.breakOnErrors = true;
    rig.Press(kMasterSync, false, rig.project);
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
      // QVERIFY leaves the function on failure, which guards the subtraction below: with a log
      // shorter than tail the unsigned difference would wrap around. Asking for strictly more also
      // means that something precedes the tail.
      QVERIFY(log.size() > tail.size());
      QCOMPARE(log.substr(log.size() - tail.size()), tail);
      QVERIFY(log.find("Automated session date: ") != std::string::npos);
    }
    QCOMPARE(rig.window.messages, boxes);
  }

  // A scheduler must not read success from a run that saw only part of a tree.
  void unreadableDirectoryFailsTheRun_data() {
    QTest::addColumn<bool>("listed");  // the directory lists names it cannot examine
    QTest::newRow("the listing fails") << false;
    QTest::newRow("an entry cannot be examined") << true;
  }
  void unreadableDirectoryFailsTheRun() {
    QFETCH(bool, listed);
    ProjectRig rig(Pairs{{"keep/a;keep/c;b", "keep/a;keep/d"}});
    // unexamined takes the path of a file inside keep, failEnumerate that of the directory itself.
    // Either way the scan learns only part of what keep holds.
    if (listed)
      rig.fs.unexamined.insert(rig.Root("s", 0) + "/keep/a");
    else
      rig.fs.failEnumerate.insert(rig.Root("s", 0) + "/keep");
    rig.state.Automated = true;
    rig.Press(kMasterSync, false, rig.project);
    QVERIFY(fs::exists(rig.Root("d", 0) + "/b"));
    QVERIFY(fs::exists(rig.Root("d", 0) + "/keep/a"));
    // keep/d is not in the source and deletion is ticked, yet it must stay: a name missing from a
    // partly read directory does not prove that the file is gone.
    QVERIFY(fs::exists(rig.Root("d", 0) + "/keep/d"));
    // breakOnErrors is left false here, and the exit code has to report the failure all the same.
    QCOMPARE(rig.window.programEndCode, kUnattendedRunFailedExitCode);
  }

  void workerEndsWithItsCompletionHandler() {
    ProjectRig rig(Pairs{{"a0", ""}});
    ScanProject scan(rig.run);
    // Atomic because the handler writes these on the worker while this thread may read them.
    std::atomic<int> handlerCalls{0};
    std::atomic<bool> onWorker{false};
    const std::thread::id starter = std::this_thread::get_id();
    rig.state.SyncMethod = kOneWay;
    rig.state.Busy = true;
    QVERIFY(scan.Start(rig.project, [&] {
      onWorker = std::this_thread::get_id() != starter;
      ++handlerCalls;
    }));
    // The worker may already be done at this point, so Started has to stay true until Join and not
    // merely while the run lasts.
    QVERIFY(scan.Started());
    QVERIFY(!scan.Start(rig.project, {}));  // one run at a time
    QTRY_VERIFY(scan.Finished());
    scan.Join();
    QVERIFY(!scan.Started());
    // Read after Join, when no further call can come, so a second call would be noticed.
    QCOMPARE(handlerCalls.load(), 1);
    QVERIFY(onWorker);
    QCOMPARE(rig.PairsShort(), (Lines{"s0", "d0"}));
    QVERIFY(scan.Start(nullptr, {}));  // free again; nothing selected runs nothing
    scan.Join();
  }
};

// Supplies a main() that creates no application object. The .moc include below is needed because a
// Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestProjectRun)
#include "test_project_run.moc"

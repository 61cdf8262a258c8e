#include <QtTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "support/narrow_calls_wrapper.h"
#include "support/run_fixture.h"
#include "support/sync_method_meta_type.h"

using namespace bq;
using namespace bq::testing;

using Lines = std::vector<std::string>;

// A file system whose listings under one root wait at a gate until the test opens it,
// so that work is surely still queued when Escape comes, however fast the machine. It
// counts the listings begun after the gate opened and those at work at any moment, from
// whichever thread they come.
class GatedListings : public NarrowCallsWrapper {
 public:
  GatedListings(FileSystem* target, std::string gatedRoot)
      : NarrowCallsWrapper(target), gatedRoot_(std::move(gatedRoot)) {}
  std::atomic<int> listings{0};
  std::atomic<int> begunAfterOpening{0};
  std::atomic<int> atWork{0};
  void Open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  FsStatus Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                     DirIdentity* identity) override {
    if (dir.starts_with(gatedRoot_)) {
      ++listings;
      ++atWork;
      std::unique_lock<std::mutex> lock(mutex_);
      if (open_)
        ++begunAfterOpening;
      opened_.wait(lock, [this] { return open_; });
    }
    const FsStatus status = NarrowCallsWrapper::Enumerate(dir, entries, identity);
    if (dir.starts_with(gatedRoot_))
      --atWork;
    return status;
  }

 private:
  const std::string gatedRoot_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class TestStatusRun : public QObject {
  Q_OBJECT

 private slots:
  void standAloneRunGoesThroughItsPhases() {
    RunFixture f("a:3;sub/b:4", "a:3");
    f.window.memo1 = {"old"};
    f.window.statusRows = {StatusRow::PairHeader("stale")};
    int plans = 0;
    f.Prepare(SyncMethodKind::kOneWay);
    StatusRun run(f.fs, f.window, f.state);
    run.UpdateSizeRequired = [&] { ++plans; };
    run.MutualThingsforProjectsOrSingle();

    QCOMPARE(f.Rows(), Lines{"sub/b|Missing|4"});
    QCOMPARE(f.window.statusRows.size(), size_t{1});
    QCOMPARE(f.window.memo1Firsts, (Lines{"", "One moment... Scanning source directory",
                                          "One moment... Scanning destination directory",
                                          "One moment... Comparing files"}));
    QCOMPARE(f.window.memo1.back(), std::string("Press ESCAPE to abort."));
    QCOMPARE(f.window.trayTips, (Lines{"Bramblequist is scanning the source directory",
                                       "Bramblequist is scanning the destination directory",
                                       "Bramblequist is comparing files", "Bramblequist is idle"}));
    QCOMPARE(plans, 1);
    // The comparison's progress is steps a window may show at their latest.
    QCOMPARE(f.window.progressStepsBegun, 1);
    QVERIFY(!f.window.inProgressSteps);
    QCOMPARE(f.window.activePage, Page::kFilesLayout);
    QVERIFY(f.window.label3Visible);
    QVERIFY(!f.window.nextEnabled);
    QCOMPARE(f.window.cursor, CursorKind::kNormal);
    QVERIFY(!f.state.Busy);
    QVERIFY(!f.state.TrayAnimating);
    QCOMPARE(f.state.PairsList, (Lines{f.source, f.destination}));
    QCOMPARE(f.state.SourceEntryCount, int64_t{3});
  }

  void pathForms_data() {
    QTest::addColumn<bool>("trailing");
    QTest::newRow("without separator") << false;
    QTest::newRow("with separator") << true;
  }
  void pathForms() {
    QFETCH(bool, trailing);
    RunFixture f("a;b/c", "a");
    f.Run(SyncMethodKind::kOneWay, f.source + (trailing ? "/" : ""),
          f.destination + (trailing ? "/" : ""));
    QCOMPARE(f.state.SourceRoot, f.source);
    QCOMPARE(f.state.PairsList, (Lines{f.source, f.destination}));
    QCOMPARE(f.Rows(), Lines{"b/c|Missing|1"});
  }

  void rootHasAnEmptyRoot() {
    RunFixture f;
    f.window.onPump = [&] { f.state.AbortRequested = true; };
    // Every other directory lies inside the root: only the root itself may pair with it.
    f.Run(SyncMethodKind::kOneWay, "/", "/");
    QCOMPARE(f.state.SourceRoot, std::string());
    QCOMPARE(f.state.PairsList, Lines{""});
  }

  void sameDirectoryOnBothSidesIsUpToDate() {
    RunFixture f("a;b/c;d/");
    f.Run(SyncMethodKind::kMasterSync, f.source, f.source);
    QCOMPARE(f.Rows(), Lines{});
  }

  // Directories that lie inside each other are refused before either is scanned; paths
  // are relative to a fresh directory holding top/notes.txt, top/photos/p.jpg, data/x,
  // data2/y and the links into-top -> top/photos and same-top -> top.
  void nestedDirectoriesAreRefused_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("refused");
    QTest::newRow("destination the parent of the source") << "top/photos"
                                                          << "top" << true;
    QTest::newRow("destination inside the source") << "top"
                                                   << "top/photos" << true;
    QTest::newRow("with a trailing separator") << "top/"
                                               << "top/photos/" << true;
    QTest::newRow("a link that resolves into the other") << "top"
                                                         << "into-top" << true;
    QTest::newRow("dot-dot that resolves around the other") << "top/photos"
                                                            << "data/../top" << true;
    QTest::newRow("the root around everything") << "/"
                                                << "top" << true;
    QTest::newRow("the same directory twice") << "top"
                                              << "top" << false;
    QTest::newRow("the same directory through a link") << "top"
                                                       << "same-top" << false;
    QTest::newRow("a name that only begins like the other") << "data"
                                                            << "data2" << false;
  }
  void nestedDirectoriesAreRefused() {
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, refused);
    RunFixture f;
    const std::string base = f.dir.path().toStdString() + "/";
    BuildTree(base, "top/notes.txt;top/photos/p.jpg;data/x;data2/y");
    QCOMPARE(symlink((base + "top/photos").c_str(), (base + "into-top").c_str()), 0);
    QCOMPARE(symlink("top", (base + "same-top").c_str()), 0);
    auto where = [&](const QString& path) {
      return path.startsWith('/') ? path.toStdString() : base + path.toStdString();
    };
    // Should a refusal fail, the scan of "/" stops at its first pump.
    f.window.onPump = [&] { f.state.AbortRequested = refused; };
    f.Run(SyncMethodKind::kMasterSync, where(source), where(destination));
    if (!refused) {
      QVERIFY(f.window.messages.empty());
      QCOMPARE(f.state.PairsList.size(), size_t{2});
      return;
    }
    QCOMPARE(f.window.messages.size(), size_t{1});
    const std::string& box = f.window.messages[0];
    QVERIFY(box.starts_with("The selected directories lie inside each other!\nSource: " +
                            where(source)));
    QVERIFY(box.find("\nDestination: " + where(destination)) != std::string::npos);
    QVERIFY(f.state.PairsList.empty());  // nothing was scanned
    QVERIFY(f.state.StatusList.empty());
    QVERIFY(f.window.memo1Firsts.empty());
    QVERIFY(f.state.Busy);  // as for invalid directories: the starter clears it
  }

  void missingDirectoryChangesNothing() {
    RunFixture f("a");
    f.window.memo1 = {"kept"};
    f.window.statusRows = {StatusRow::PairHeader("kept")};
    f.Run(SyncMethodKind::kOneWay, f.source, f.destination + "/nowhere");
    QCOMPARE(f.window.messages, Lines{"The selected directories are invalid"});
    QCOMPARE(f.window.memo1, Lines{"kept"});
    QCOMPARE(f.window.statusRows.size(), size_t{1});
    QVERIFY(f.state.PairsList.empty());
  }

  // Escape during a phase: no later phase runs and the run stays Busy for the clean-up.
  void abortStopsAfterThePhase_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("phasesSeen");
    QTest::newRow("source") << "One moment... Scanning source directory" << 2;
    QTest::newRow("destination") << "One moment... Scanning destination directory" << 3;
    QTest::newRow("compare") << "One moment... Comparing files" << 4;
  }
  void abortStopsAfterThePhase() {
    QFETCH(QString, phase);
    QFETCH(int, phasesSeen);
    std::string layout;
    for (int i = 0; i < 300; ++i)
      layout += "f" + std::to_string(i) + ";";
    RunFixture f(layout, layout);
    int plans = 0;
    f.window.onPump = [&] {
      if (f.window.memo1Firsts.back() == phase.toStdString())
        f.state.AbortRequested = true;
    };
    f.Prepare(SyncMethodKind::kOneWay);
    StatusRun run(f.fs, f.window, f.state);
    run.UpdateSizeRequired = [&] { ++plans; };
    run.MutualThingsforProjectsOrSingle();
    QCOMPARE(int(f.window.memo1Firsts.size()), phasesSeen);
    QCOMPARE(plans, 0);
    QVERIFY(f.state.Busy);
    QCOMPARE(f.window.cursor, CursorKind::kBusyInBackground);
    QVERIFY(f.window.trayTip != "Bramblequist is idle");
  }

  // Escape while the pool is at work on both trees: the large tree's listings wait until
  // the Escape has been seen, so work is surely queued then. The run ends in the phase it
  // was pressed in, begins no listing after it, leaves none at work and lists nothing.
  void escapeStopsThePoolAtWork_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("largeSource");  // else the destination is the large tree
    QTest::newRow("source") << "One moment... Scanning source directory" << true;
    QTest::newRow("destination") << "One moment... Scanning destination directory" << false;
  }
  void escapeStopsThePoolAtWork() {
    QFETCH(QString, phase);
    QFETCH(bool, largeSource);
    std::string layout;  // 421 directories
    for (int i = 0; i < 20; ++i) {
      for (int j = 0; j < 20; ++j)
        layout += "d" + std::to_string(i) + "/e" + std::to_string(j) + "/f;";
    }
    RunFixture f(largeSource ? layout : "a;s/b", largeSource ? "a;s/b" : layout);
    GatedListings gated(&f.posix, largeSource ? f.source : f.destination);
    // Escape once the large tree's first listing waits at the gate: the pool pumps while
    // it has work, so that moment comes however slowly a worker takes the listing up.
    f.window.onPump = [&] {
      if (!f.state.AbortRequested && f.window.memo1Firsts.back() == phase.toStdString() &&
          gated.listings > 0) {
        f.state.AbortRequested = true;
        gated.Open();
      }
    };
    f.state.WorkerThreads = 4;
    f.Prepare(SyncMethodKind::kOneWay);
    StatusRun(gated, f.window, f.state).MutualThingsforProjectsOrSingle();
    QVERIFY(f.state.AbortRequested);
    QCOMPARE(gated.listings.load(), 1);  // the root's, at work when Escape came
    QCOMPARE(gated.begunAfterOpening.load(), 0);
    QCOMPARE(gated.atWork.load(), 0);
    QCOMPARE(f.window.memo1Firsts.back(), phase.toStdString());
    QVERIFY(f.state.StatusList.empty());
    QVERIFY(f.window.statusRows.empty());
  }

  void applicationClosingStopsTheRun() {
    RunFixture f("a", "");
    f.window.closing = true;
    f.Run(SyncMethodKind::kOneWay);
    QCOMPARE(int(f.window.memo1Firsts.size()), 2);
    QVERIFY(f.state.StatusList.empty());
  }

  // A whole-project run appends each pair after the last, opened by its header row.
  void twoPairsFillOneList() {
    RunFixture f("a", "");
    const std::string src2 = f.dir.path().toStdString() + "/src2";
    const std::string dst2 = f.dir.path().toStdString() + "/dst2";
    BuildTree(src2, "b");
    BuildTree(dst2, "");
    f.window.activePage = Page::kProjects;
    f.state.ProjectRun = true;
    f.state.WholeProject = true;
    f.Run(SyncMethodKind::kFullSync);
    f.Run(SyncMethodKind::kFullSync, src2, dst2);
    QCOMPARE(f.state.PairsList, (Lines{f.source, f.destination, src2, dst2}));
    QCOMPARE(f.Rows(), (Lines{">> Directory: DST", "a|Missing ->|1", "<< Directory: SRC",
                              ">> Directory: DST2", "b|Missing ->|1", "<< Directory: SRC2"}));
    QVERIFY(f.state.Busy);  // the project run clears it when it ends
    // Inside a project run the tip keeps the last phase's text until the run ends.
    QCOMPARE(f.window.trayTip, std::string("Bramblequist is comparing files"));
    QVERIFY(f.state.TrayAnimating);
    QCOMPARE(f.state.SourceEntryCount, int64_t{2});
  }

  void trashIsNoPartOfEitherTree_data() {
    QTest::addColumn<SyncMethodKind>("method");
    QTest::newRow("one way") << SyncMethodKind::kOneWay;
    QTest::newRow("full synchronise") << SyncMethodKind::kFullSync;
    QTest::newRow("master synchronise") << SyncMethodKind::kMasterSync;
  }

  // The home trash, and a root's .Trash and .Trash-UID of any user, on either side, are no
  // rows of any method, and are not counted, whatever the threads; the same names
  // elsewhere are the user's.
  void trashIsNoPartOfEitherTree() {
    QFETCH(SyncMethodKind, method);
    std::vector<Lines> rows;
    std::vector<int64_t> counted;
    for (int threads : {1, 4}) {
      RunFixture f(
          ".Trash-0/files/a;.Trash/0/b;.Trash-1000/c;share/Trash/files/d;share/e;"
          "sub/.Trash-0/f;.Trash-x;.Trashes/g",
          ".Trash-0/files/h;.Trash-7/i;.Trash/j");
      f.state.DataHome = f.source + "/share";
      f.state.WorkerThreads = threads;
      f.Run(method);
      rows.push_back(f.Rows());
      counted.push_back(f.state.SourceEntryCount);
    }
    QCOMPARE(rows[0], rows[1]);
    QCOMPARE(counted[0], counted[1]);
    Lines names;
    for (const std::string& row : rows[0]) {
      if (row.find('|') != std::string::npos)  // headers name no entry
        names.push_back(row.substr(0, row.find('|')));
    }
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (Lines{".trash-x", ".trashes/g", "share/e", "sub/.trash-0/f"}));
    // share, e, sub, its .Trash-0, f, .Trash-x, .Trashes, g: the source side alone.
    QCOMPARE(counted[0], int64_t{8});
  }

  void tooManyStarsIsSaidOnce() {
    RunFixture f("a", "");
    f.window.filterMask = "a*b*c*d*e*f*g*h*i*j*k*l*m;*.txt";
    f.Run(SyncMethodKind::kOneWay);
    QCOMPARE(f.window.messages, Lines{"Only 10 * in each wildcard"});
  }
};

QTEST_APPLESS_MAIN(TestStatusRun)
#include "test_status_run.moc"

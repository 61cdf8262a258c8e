/*
 * Checks how the planner turns a list of compared rows into counts, space needs, a memo and a
 * Finish state. Most cases fill a fixture with rows, pair roots and scripted free space, trigger
 * the planner as the window would, then read back what the fake window recorded. The fixture's
 * file system and window write to one shared event list, so the order of label changes, repaints
 * and free-space queries can be tested too. The remaining cases check the number, size and
 * disk-space texts directly, and one of them runs in a child process because the user's locale
 * comes from the environment.
 */
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "planning/disk_free.h"
#include "planning/number_format.h"
#include "planning/row_removal.h"
#include "planning/size_text.h"
#include "planning/space_report.h"
#include "planning/update_planner.h"
#include "posix/posix_file_system.h"
#include "support/child_run.h"
#include "support/narrow_calls_wrapper.h"
#include "support/recording_window.h"
#include "support/sync_method_meta_type.h"

using namespace bq;

using FreeMap = std::map<std::string, int64_t>;
// QTest::addColumn and QFETCH carry only types known to Qt's metatype system. FreeMap needs its
// alias because the comma inside std::map<std::string, int64_t> would split the macro's argument
// in two.
Q_DECLARE_METATYPE(bq::StatusRows)
Q_DECLARE_METATYPE(bq::StatusWord)
Q_DECLARE_METATYPE(bq::CopyOption)
Q_DECLARE_METATYPE(FreeMap)

namespace {

// Fixes separator, decimal point and grouping, so that the expected texts don't depend on the
// locale of the machine running the tests. The grouping is a byte of value 3, not the digit "3".
NumberFormat English() {
  return NumberFormat(",", ".", "\3");
}

// Sets only the caption, status and size; the other fields keep their defaults. The size is
// signed, and a negative one lowers the sum of bytes needed.
StatusRow Entry(std::string caption, StatusWord word, int64_t size) {
  StatusRow row;
  row.Caption = std::move(caption);
  row.Status = word;
  row.Size = size;
  return row;
}
// Begins the next pair in a whole-project list, even when no rows follow it. Its "/pair" text
// never reaches the expected memos, which show the roots held in PairsList.
StatusRow Opens() {
  return StatusRow::PairHeader("/pair");
}
// Divides the rows of one pair in a full synchronise: in the tables below, rows before it go to
// the destination and rows after it go to the source.
StatusRow SourceHeader() {
  return StatusRow::SourceHeader("/pair");
}

// The real file system, except that the volumes a case names are full or missing.
class ScriptedFreeSpace : public testing::NarrowCallsWrapper {
 public:
  // The event list is borrowed from the window and must outlive this object.
  ScriptedFreeSpace(FileSystem* target, std::vector<std::string>* events)
      : NarrowCallsWrapper(target), events_(events) {}

  // Keyed by the exact path the planner asks about, with no prefix matching. The value -1 stands
  // for a drive that is not available.
  FreeMap freeOf;
  std::vector<std::string> queried;

  // Records the query before answering, so a path that falls through to the real file system is
  // logged as well. Paths missing from freeOf get the real free space, so such cases need room on
  // the temporary directory's drive.
  int64_t FreeSpace(const std::string& path) override {
    queried.push_back(path);
    events_->push_back("free:" + path);
    const auto it = freeOf.find(path);
    return it != freeOf.end() ? it->second : NarrowCallsWrapper::FreeSpace(path);
  }

 private:
  std::vector<std::string>* events_;
};

// The main window with the controls of the "Files layout" page.
class FakeWindow : public testing::RecordingWindow, public FilesLayoutControls {
 public:
  CopyOption option = CopyOption::kUpdateNewerOrMissing;
  bool deleteFiles = true;
  std::vector<size_t> selection;
  // Stays unset until the planner replaces the rows, which tells "never called" apart from "called
  // with an empty list".
  std::optional<StatusRows> replacedRows;
  std::vector<size_t> replacedSelection;
  std::vector<std::string> events;  // Label3 texts, repaints and free-space queries in order
  int memo1Sets = 0;

  // Counts each write and still passes the lines on, so a test can prove that the memo was left
  // alone even where its text would have come out the same.
  void SetMemo1(std::vector<std::string> lines) override {
    ++memo1Sets;
    RecordingWindow::SetMemo1(std::move(lines));
  }
  void SetLabel3(std::string text) override {
    events.push_back("label3:" + text);
    RecordingWindow::SetLabel3(std::move(text));
  }
  CopyOption CurrentCopyOption() override { return option; }
  bool DeleteFilesChecked() override { return deleteFiles; }
  std::vector<size_t> SelectedStatusRows() override { return selection; }
  // Only records what the planner hands over. RunState's own list is not touched here, so the
  // tests compare both lists with the expected rows.
  void ReplaceStatusRows(StatusRows rows, std::vector<size_t> selectedRows) override {
    replacedRows = std::move(rows);
    replacedSelection = std::move(selectedRows);
  }
  void RepaintLabel3() override { events.push_back("repaint"); }
};

QStringList ToQt(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines)
    list << QString::fromStdString(line);
  return list;
}

QStringList Captions(const StatusRows& rows) {
  QStringList list;
  for (const StatusRow& row : rows)
    list << QString::fromStdString(row.Caption);
  return list;
}

// One planner over real pair roots in a temporary directory: "@S<k>" and "@D<k>" name
// the source and destination root of pair k in the tables below.
struct Planning {
  QTemporaryDir dir;
  PosixFileSystem posix;
  // Member order matters: fs takes the address of window.events, and planner is built from state,
  // window and fs, so each must be declared before its user. The window is passed twice, once as
  // the main window and once as the layout controls.
  FakeWindow window;
  ScriptedFreeSpace fs{&posix, &window.events};
  RunState state;
  UpdatePlanner planner{state, window, window, fs, English()};

  // Pair 0 has the roots s0 and d0 in the temporary directory.
  std::string Root(char side, int pair) const {
    return dir.path().toStdString() + "/" + side + std::to_string(pair);
  }
  // Turns "@S0" into the source root of pair 0 and returns text without a leading "@" as it is.
  // stoi stops at the first non-digit, so "@S0/sub" would lose its "/sub"; callers with a deeper
  // path must split it first.
  std::string Expand(const std::string& text) const {
    if (text.size() > 2 && text[0] == '@')
      return Root(text[1] == 'S' ? 's' : 'd', std::stoi(text.substr(2)));
    return text;
  }
  QStringList Expand(const QStringList& lines) const {
    QStringList expanded;
    for (const QString& line : lines)
      expanded << QString::fromStdString(Expand(line.toStdString()));
    return expanded;
  }
  // Replaces the method, rows and pairs, but only adds to the scripted free space. Two pairs give
  // the list s0, d0, s1, d1: the source of pair k is at 2k and its destination at 2k + 1. Zero
  // pairs leave the list empty.
  void Load(SyncMethodKind syncMethod, bool wholeProject, StatusRows rows, int pairs,
            const FreeMap& freeOf = {}) {
    state.SyncMethod = syncMethod;
    state.WholeProject = wholeProject;
    state.StatusList = std::move(rows);
    state.PairsList.clear();
    for (int k = 0; k < pairs; ++k) {
      for (char side : {'s', 'd'}) {
        state.PairsList.push_back(Root(side, k));
        // The roots are created for real because any volume without a scripted size is looked up
        // in the real file system. A root that already exists is left as it is.
        mkdir(state.PairsList.back().c_str(), 0755);
      }
    }
    for (const auto& [root, bytes] : freeOf)
      fs.freeOf[Expand(root)] = bytes;
  }
  // Reads one verdict per pair, as an int for readable tables. In the cases below 1 goes with
  // nothing to copy or delete, 2 with too little space on some side, and 3 with enough space.
  QList<int> Verdicts(int count) const {
    QList<int> verdicts;
    for (int i = 0; i < count; ++i)
      verdicts << static_cast<int>(planner.Plan().SpaceVerdict[i]);
    return verdicts;
  }
};

}  // namespace

// Qt Test runs these slots in the order declared and calls a slot once for each row of its _data
// partner. Each planner test builds its own Planning, so no rows, scripted space or recorded
// events pass from one case to the next.
class TestPlanning : public QObject {
  Q_OBJECT

 private slots:
  void copyDecision_data();
  void copyDecision();
  void optionsReplanWithoutTouchingRows();
  void removeFiles_data();
  void removeFiles();
  void removeFilesGuards();
  void report_data();
  void report();
  void projectsPastTheTable_data();
  void projectsPastTheTable();
  void calculatingLine_data();
  void calculatingLine();
  void emptyPairsListPlansNothing();
  void unreadableDirectoriesAreNamed_data();
  void unreadableDirectoriesAreNamed();
  void emptyRootIsTheFileSystemRoot();
  void sizeText_data();
  void sizeText();
  void numberFormat_data();
  void numberFormat();
  void numberFormatFromUserLocale_data();
  void numberFormatFromUserLocale();
  void diskFreeText_data();
  void diskFreeText();
  void diskFree_data();
  void diskFree();
};

// The three flags are the answers expected under "update all", "newer or missing" and "only
// newer". Rows to delete are refused under all three although the fixture has Delete files ticked:
// this question is about copying alone. Header rows are refused too.
void TestPlanning::copyDecision_data() {
  QTest::addColumn<StatusWord>("status");
  QTest::addColumn<bool>("all");
  QTest::addColumn<bool>("newerOrMissing");
  QTest::addColumn<bool>("onlyNewer");
  QTest::newRow("Missing") << StatusWord::kMissing << true << true << false;
  QTest::newRow("Newer") << StatusWord::kNewer << true << true << true;
  QTest::newRow("Older") << StatusWord::kOlder << true << false << false;
  QTest::newRow("Missing ->") << StatusWord::kMissingToDest << true << true << false;
  QTest::newRow("Need updating ->") << StatusWord::kNeedUpdatingToDest << true << true << true;
  QTest::newRow("<- Need updating") << StatusWord::kNeedUpdatingToSource << true << true << true;
  QTest::newRow("<- Missing") << StatusWord::kMissingToSource << true << true << false;
  QTest::newRow("To delete") << StatusWord::kToDelete << false << false << false;
  QTest::newRow("header row") << StatusWord::kNone << false << false << false;
}

// One planner and one row serve all three options; only the window's setting changes between
// calls, so an answer kept from an earlier call would show up as a failure.
void TestPlanning::copyDecision() {
  QFETCH(StatusWord, status);
  QFETCH(bool, all);
  QFETCH(bool, newerOrMissing);
  QFETCH(bool, onlyNewer);
  Planning p;
  p.Load(SyncMethodKind::kOneWay, false, {Entry("a.txt", status, 10)}, 1);
  // The option is read at each call, as the copy engine relies on row by row.
  p.window.option = CopyOption::kUpdateAll;
  QCOMPARE(p.planner.CopyFileUsingCurrentSettings(0), all);
  p.window.option = CopyOption::kUpdateNewerOrMissing;
  QCOMPARE(p.planner.CopyFileUsingCurrentSettings(0), newerOrMissing);
  p.window.option = CopyOption::kUpdateOnlyNewer;
  QCOMPARE(p.planner.CopyFileUsingCurrentSettings(0), onlyNewer);
  QVERIFY(!p.planner.CopyFileUsingCurrentSettings(1));  // past the list
}

// Changes options back and forth over one list. Each plan must be computed afresh from unchanged
// rows, so returning to the first settings has to give the first memo again.
void TestPlanning::optionsReplanWithoutTouchingRows() {
  Planning p;
  // With deletions counted, 100000 - 400000 = -300000 bytes, or -293 Kbytes. Without them, 100000
  // bytes give 98 Kbytes, and "update all" adds the older file for 150000 bytes, or 146 Kbytes.
  const StatusRows rows{Entry("new.txt", StatusWord::kMissing, 100000),
                        Entry("gone.txt", StatusWord::kToDelete, 400000),
                        Entry("old.txt", StatusWord::kOlder, 50000)};
  p.Load(SyncMethodKind::kMasterSync, false, rows, 1);
  p.planner.UpdateSizeRequired();
  const QStringList first = ToQt(p.window.memo1);
  QCOMPARE(first.mid(3, 3), (QStringList{"2", "Approx. extra space needed : ", "-293 Kbytes."}));

  p.window.deleteFiles = false;
  p.planner.DeleteFilesClick();
  QCOMPARE(ToQt(p.window.memo1).mid(3, 3),
           (QStringList{"1", "Approx. extra space needed : ", "98 Kbytes."}));
  QCOMPARE(Captions(p.state.StatusList), Captions(rows));

  p.window.option = CopyOption::kUpdateAll;
  p.planner.RadioButton1Click();
  QCOMPARE(ToQt(p.window.memo1).mid(3, 3),
           (QStringList{"2", "Approx. extra space needed : ", "146 Kbytes."}));
  // "Only newer" leaves out both the missing and the older file, and Delete files is still off, so
  // nothing is counted and Finish is disabled.
  p.window.option = CopyOption::kUpdateOnlyNewer;
  p.planner.RadioButton3Click();
  QCOMPARE(ToQt(p.window.memo1).last(), QString("All files up to date."));
  QVERIFY(!p.window.finishEnabled);

  p.window.option = CopyOption::kUpdateNewerOrMissing;
  p.planner.RadioButton2Click();
  p.window.deleteFiles = true;
  p.planner.DeleteFilesClick();
  QCOMPARE(ToQt(p.window.memo1), first);

  // A run or copy in progress owns the lists and the memo; it plans at its own end.
  const int sets = p.window.memo1Sets;
  p.state.Busy = true;
  p.window.option = CopyOption::kUpdateAll;
  p.planner.RadioButton1Click();
  p.planner.DeleteFilesClick();
  QCOMPARE(p.window.memo1Sets, sets);
}

// The pass counts are those of a sweep that steps over the row following each removal. Of five
// selected rows, a, c and e go in the first pass, b in the second and d in the third. Rows that
// don't touch go in a single pass.
void TestPlanning::removeFiles_data() {
  QTest::addColumn<QStringList>("captions");
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QStringList>("remaining");
  QTest::addColumn<QList<int>>("stillSelected");
  QTest::addColumn<int>("passes");
  QTest::addColumn<bool>("finish");
  QTest::newRow("two adjacent rows") << QStringList{"a", "b", "c"} << QList<int>{0, 1}
                                     << QStringList{"c"} << QList<int>{} << 2 << true;
  QTest::newRow("five adjacent rows")
      << QStringList{"a", "b", "c", "d", "e"} << QList<int>{4, 0, 1, 2, 3} << QStringList{}
      << QList<int>{} << 3 << false;
  QTest::newRow("every other row") << QStringList{"a", "b", "c", "d"} << QList<int>{0, 2}
                                   << QStringList{"b", "d"} << QList<int>{} << 1 << true;
  // Headers can be selected but not removed. They stay selected under their new positions: the
  // headers at 0 and 2 end up at 0 and 1.
  QTest::newRow("headers stay selected")
      << QStringList{">> Directory: /d", "a", "<< Directory: /s", "b"} << QList<int>{0, 1, 2, 3}
      << QStringList{">> Directory: /d", "<< Directory: /s"} << QList<int>{0, 1} << 1 << false;
  // No pass is made and no row goes, yet the click still replans, and the remaining missing file
  // keeps Finish enabled.
  QTest::newRow("only headers selected")
      << QStringList{">> Directory: /d", "a"} << QList<int>{0}
      << QStringList{">> Directory: /d", "a"} << QList<int>{0} << 0 << true;
  // A selection may name a row that no longer exists; index 7 is ignored while the valid index 1
  // is still removed.
  QTest::newRow("stale index past the list")
      << QStringList{"a", "b"} << QList<int>{1, 7} << QStringList{"a"} << QList<int>{} << 1 << true;
}

// Tests the removal twice: directly on a row list for its pass count, then through the planner for
// its effects on the state, the window and the plan.
void TestPlanning::removeFiles() {
  QFETCH(QStringList, captions);
  QFETCH(QList<int>, selected);
  QFETCH(QStringList, remaining);
  QFETCH(QList<int>, stillSelected);
  QFETCH(int, passes);
  QFETCH(bool, finish);

  StatusRows rows;
  std::vector<bool> flags(captions.size(), false);
  for (const QString& caption : captions) {
    const std::string text = caption.toStdString();
    // Both header prefixes are 14 characters long, so the path starts there. The length check
    // comes first because substr throws when its start lies past the end of a short caption.
    const std::string path = text.size() > 14 ? text.substr(14) : std::string();
    rows.push_back(caption.startsWith(">> Directory: ") ? StatusRow::PairHeader(path)
                   : caption.startsWith("<< Directory: ")
                       ? StatusRow::SourceHeader(path)
                       : Entry(text, StatusWord::kMissing, 1000));
  }
  for (int index : selected) {
    // The flags need one entry per row, so an index past the list is dropped here. The planner
    // below receives the same index unfiltered and has to cope with it itself.
    if (index < int(flags.size()))
      flags[index] = true;
  }
  // Works on a copy, since the planner must start from the full list.
  StatusRows direct = rows;
  QCOMPARE(RemoveSelectedRows(direct, flags), passes);

  Planning p;
  p.Load(SyncMethodKind::kOneWay, false, rows, 1);
  for (int index : selected)
    p.window.selection.push_back(index);
  p.planner.RemoveFilesClick();
  QCOMPARE(Captions(p.state.StatusList), remaining);
  QVERIFY(p.window.messages.empty());
  // ReplaceStatusRows is checked only where a pass was made; the cases without one go straight on
  // to the plan.
  if (passes > 0) {
    QVERIFY(p.window.replacedRows.has_value());
    QCOMPARE(Captions(*p.window.replacedRows), remaining);
    QCOMPARE(QList<int>(p.window.replacedSelection.begin(), p.window.replacedSelection.end()),
             stillSelected);
  }
  // The plan follows the remaining rows, also when nothing could be removed.
  QCOMPARE(p.window.memo1Sets, 2);
  QCOMPARE(p.window.finishEnabled, finish);
  if (!finish)
    QCOMPARE(ToQt(p.window.memo1).last(), QString("All files up to date."));
}

// Two clicks that must change nothing: one while a run is busy, which is ignored without a message
// even though a row is selected, and one with no selection, which tells the user. Neither replans,
// so the memo is never written.
void TestPlanning::removeFilesGuards() {
  Planning p;
  const StatusRows rows{Entry("a", StatusWord::kMissing, 1), Entry("b", StatusWord::kNewer, 2)};
  p.Load(SyncMethodKind::kOneWay, false, rows, 1);

  p.state.Busy = true;
  p.window.selection = {0};
  p.planner.RemoveFilesClick();
  QCOMPARE(p.state.StatusList.size(), size_t{2});
  QVERIFY(p.window.messages.empty());
  QCOMPARE(p.window.memo1Sets, 0);

  p.state.Busy = false;
  p.window.selection.clear();
  p.planner.RemoveFilesClick();
  QCOMPARE(p.window.messages, std::vector<std::string>{"Must make a selection first"});
  QCOMPARE(p.state.StatusList.size(), size_t{2});
  QVERIFY(!p.window.replacedRows.has_value());
  QCOMPARE(p.window.memo1Sets, 0);
}

// Each row gives the settings, the list and the scripted free space, then the exact memo, the
// Finish state and one verdict per pair. Cases with an empty FreeMap that expect "Yes." use the
// real drive; the largest need among them is 503000 bytes.
void TestPlanning::report_data() {
  QTest::addColumn<bq::SyncMethodKind>("method");
  QTest::addColumn<bool>("wholeProject");
  QTest::addColumn<CopyOption>("option");
  QTest::addColumn<bool>("deleteFiles");
  QTest::addColumn<StatusRows>("rows");
  QTest::addColumn<int>("pairs");
  QTest::addColumn<FreeMap>("freeOf");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<bool>("finish");
  QTest::addColumn<QList<int>>("verdicts");

  const CopyOption newerOrMissing = CopyOption::kUpdateNewerOrMissing;
  const QString ask = "Enough space?";
  const QString askDestination = "Enough space on destination drive:";
  const QString differ = "Number of files that differ :";
  const QString extra = "Approx. extra space needed : ";
  const QString click = "Click Finish to begin copying files.";
  const QString upToDate = "All files up to date.";

  // 1000 + 2000 + 500000 = 503000 bytes, which rounds to 491 Kbytes.
  QTest::newRow("one way, three missing files")
      << SyncMethodKind::kOneWay << false << newerOrMissing << true
      << StatusRows{Entry("a.txt", StatusWord::kMissing, 1000),
                    Entry("b.txt", StatusWord::kMissing, 2000),
                    Entry("sub\\c.txt", StatusWord::kMissing, 500000)}
      << 1 << FreeMap{}
      << QStringList{"Directory:", "@D0", differ, "3", extra, "491 Kbytes.", ask, "Yes.", "", click}
      << true << QList<int>{3};
  // Deletions free more than the copy needs: 100000 - 400000 is below zero, so even a drive with 0
  // bytes free is enough.
  QTest::newRow("master, Delete files, full drive")
      << SyncMethodKind::kMasterSync << false << newerOrMissing << true
      << StatusRows{Entry("new.txt", StatusWord::kMissing, 100000),
                    Entry("gone.txt", StatusWord::kToDelete, 400000)}
      << 1 << FreeMap{{"@D0", 0}} << QStringList{"Directory:",   "@D0", differ, "2", extra,
                                                 "-293 Kbytes.", ask,   "Yes.", "",  click}
      << true << QList<int>{3};
  QTest::newRow("master without Delete files")
      << SyncMethodKind::kMasterSync << false << newerOrMissing << false
      << StatusRows{Entry("new.txt", StatusWord::kMissing, 100000),
                    Entry("gone.txt", StatusWord::kToDelete, 400000)}
      << 1 << FreeMap{}
      << QStringList{"Directory:", "@D0", differ, "1", extra, "98 Kbytes.", ask, "Yes.", "", click}
      << true << QList<int>{3};
  // The free space must exceed the need. 4096 bytes free for 4096 bytes needed is "No.", and the
  // line inviting the user to click Finish is left out.
  QTest::newRow("free space equal to the need")
      << SyncMethodKind::kOneWay << false << newerOrMissing << true
      << StatusRows{Entry("a.txt", StatusWord::kMissing, 4096)} << 1 << FreeMap{{"@D0", 4096}}
      << QStringList{"Directory:", "@D0", differ, "1", extra, "4 Kbytes.", ask, "No."} << false
      << QList<int>{2};
  // A need of 10 bytes shows as 0 Kbytes, but the comparison uses bytes, and the -1 of a drive
  // that is not available falls short of it.
  QTest::newRow("drive not available")
      << SyncMethodKind::kOneWay << false << newerOrMissing << true
      << StatusRows{Entry("a.txt", StatusWord::kMissing, 10)} << 1 << FreeMap{{"@D0", -1}}
      << QStringList{"Directory:", "@D0", differ, "1", extra, "0 Kbytes.", ask, "No."} << false
      << QList<int>{2};
  // The older file's negative size counts towards the sum: -500 + 2000 = 1500 bytes, shown as 1
  // Kbytes. Under the narrower options the older row would be left out.
  QTest::newRow("update all counts older rows")
      << SyncMethodKind::kOneWay << false << CopyOption::kUpdateAll << true
      << StatusRows{Entry("old.txt", StatusWord::kOlder, -500),
                    Entry("new.txt", StatusWord::kMissing, 2000)}
      << 1 << FreeMap{}
      << QStringList{"Directory:", "@D0", differ, "2", extra, "1 Kbytes.", ask, "Yes.", "", click}
      << true << QList<int>{3};
  QTest::newRow("older rows alone are up to date")
      << SyncMethodKind::kOneWay << false << newerOrMissing << true
      << StatusRows{Entry("old.txt", StatusWord::kOlder, 700)} << 1 << FreeMap{}
      << QStringList{"Directory:", "@D0", upToDate} << false << QList<int>{1};

  // The destination needs 5000 bytes and the source 3000, shown as 5 and 3 Kbytes. The next three
  // cases use these rows with a different side short each time, or none.
  const StatusRows bothWays{Entry("a", StatusWord::kMissingToDest, 5000), SourceHeader(),
                            Entry("b", StatusWord::kMissingToSource, 3000)};
  QTest::newRow("full synchronise, source short")
      << SyncMethodKind::kFullSync << false << newerOrMissing << true << bothWays << 1
      << FreeMap{{"@S0", 0}}
      << QStringList{"Directory:",       "@D0",       differ, "2",   extra,
                     "On source drive:", "3 Kbytes.", ask,    "No.", "On destination drive:",
                     "5 Kbytes.",        ask,         "Yes."}
      << false << QList<int>{2};
  // Again an exact fit is refused, this time on one side only. The two sides share one verdict, so
  // a single short side makes it 2 and disables Finish.
  QTest::newRow("full synchronise, destination short")
      << SyncMethodKind::kFullSync << false << newerOrMissing << true << bothWays << 1
      << FreeMap{{"@D0", 5000}}
      << QStringList{"Directory:",       "@D0",       differ, "2",    extra,
                     "On source drive:", "3 Kbytes.", ask,    "Yes.", "On destination drive:",
                     "5 Kbytes.",        ask,         "No."}
      << false << QList<int>{2};
  QTest::newRow("full synchronise, both sides fit")
      << SyncMethodKind::kFullSync << false << newerOrMissing << true << bothWays << 1 << FreeMap{}
      << QStringList{"Directory:",       "@D0",       differ, "2",    extra,
                     "On source drive:", "3 Kbytes.", ask,    "Yes.", "On destination drive:",
                     "5 Kbytes.",        ask,         "Yes.", "",     click}
      << true << QList<int>{3};

  // The middle pair has a header and no rows. It must still take up its place, or the third pair's
  // 4096 bytes would be reported against the second root.
  QTest::newRow("project, one way, empty pair between")
      << SyncMethodKind::kOneWay << true << newerOrMissing << true
      << StatusRows{Opens(), Entry("a", StatusWord::kMissing, 2048), Opens(), Opens(),
                    Entry("b", StatusWord::kNewer, 4096)}
      << 3 << FreeMap{} << QStringList{"Directory:", "@D0",        differ,         "1",
                                       extra,        "2 Kbytes.",  askDestination, "Yes.",
                                       " ",          "Directory:", "@D1",          upToDate,
                                       " ",          "Directory:", "@D2",          differ,
                                       "1",          extra,        "4 Kbytes.",    askDestination,
                                       "Yes.",       " ",          click}
      << true << QList<int>{3, 1, 3};
  // One short pair blocks Finish for the whole project, although the other pair only deletes files
  // and has room.
  QTest::newRow("project, master, one pair short")
      << SyncMethodKind::kMasterSync << true << newerOrMissing << true
      << StatusRows{Opens(), Entry("a", StatusWord::kMissing, 10000), Opens(),
                    Entry("b", StatusWord::kToDelete, 3000)}
      << 2 << FreeMap{{"@D0", 10000}}
      << QStringList{"Directory:",   "@D0",          differ, "1",   extra,
                     "10 Kbytes.",   askDestination, "No.",  " ",   "Directory:",
                     "@D1",          differ,         "1",    extra, "-3 Kbytes.",
                     askDestination, "Yes.",         " "}
      << false << QList<int>{2, 3};
  QTest::newRow("project, one way, nothing counted")
      << SyncMethodKind::kOneWay << true << newerOrMissing << true
      << StatusRows{Opens(), Entry("a", StatusWord::kOlder, 100), Opens(),
                    Entry("b", StatusWord::kOlder, 200)}
      << 2 << FreeMap{}
      << QStringList{"Directory:", "@D0", upToDate, " ", "Directory:", "@D1", upToDate, " "}
      << false << QList<int>{1, 1};
  // In a project, a full synchronise reports each pair's destination and then its source as
  // separate sections. An unused side reads "up to date", yet the pair's one verdict still follows
  // the side that is short.
  QTest::newRow("project, full synchronise, destination short")
      << SyncMethodKind::kFullSync << true << newerOrMissing << true
      << StatusRows{Opens(), Entry("a", StatusWord::kMissingToDest, 10000), SourceHeader(),
                    Opens(), Entry("b", StatusWord::kMissingToDest, 2048),  SourceHeader()}
      << 2 << FreeMap{{"@D0", 0}}
      << QStringList{"Directory:", "@D0",  differ,       "1",   extra,    "10 Kbytes.",
                     ask,          "No.",  "Directory:", "@S0", upToDate, " ",
                     "Directory:", "@D1",  differ,       "1",   extra,    "2 Kbytes.",
                     ask,          "Yes.", "Directory:", "@S1", upToDate, " "}
      << false << QList<int>{2, 3};
  // Both updated and missing files on the source side add up: 6000 + 1000 = 7000 bytes, exactly
  // what is free, so the answer is "No.".
  QTest::newRow("project, full synchronise, source short")
      << SyncMethodKind::kFullSync << true << newerOrMissing << true
      << StatusRows{Opens(), SourceHeader(), Entry("a", StatusWord::kNeedUpdatingToSource, 6000),
                    Entry("b", StatusWord::kMissingToSource, 1000)}
      << 1 << FreeMap{{"@S0", 7000}}
      << QStringList{"Directory:", "@D0", upToDate,    "Directory:", "@S0", differ,
                     "2",          extra, "7 Kbytes.", ask,          "No.", " "}
      << false << QList<int>{2};
  QTest::newRow("project, full synchronise, both sides fit")
      << SyncMethodKind::kFullSync << true << newerOrMissing << true
      << StatusRows{Opens(), Entry("a", StatusWord::kMissingToDest, 1024), SourceHeader(),
                    Entry("b", StatusWord::kMissingToSource, 2048)}
      << 1 << FreeMap{}
      << QStringList{"Directory:", "@D0",       differ,       "1",    extra,  "1 Kbytes.",
                     ask,          "Yes.",      "Directory:", "@S0",  differ, "1",
                     extra,        "2 Kbytes.", ask,          "Yes.", " ",    click}
      << true << QList<int>{3};
  QTest::newRow("project, full synchronise, nothing counted")
      << SyncMethodKind::kFullSync << true << CopyOption::kUpdateOnlyNewer << true
      << StatusRows{Opens(), Entry("a", StatusWord::kMissingToDest, 1024), SourceHeader(),
                    Entry("b", StatusWord::kMissingToSource, 10)}
      << 1 << FreeMap{}
      << QStringList{"Directory:", "@D0", upToDate, "Directory:", "@S0", upToDate, " "} << false
      << QList<int>{1};
}

// Options are set after Load and before planning, since the planner reads them from the window.
// Beyond the memo, the test requires that memo3 repeats memo1 and that the button and
// FinishAllowed agree.
void TestPlanning::report() {
  QFETCH(bq::SyncMethodKind, method);
  QFETCH(bool, wholeProject);
  QFETCH(CopyOption, option);
  QFETCH(bool, deleteFiles);
  QFETCH(StatusRows, rows);
  QFETCH(int, pairs);
  QFETCH(FreeMap, freeOf);
  QFETCH(QStringList, lines);
  QFETCH(bool, finish);
  QFETCH(QList<int>, verdicts);

  Planning p;
  p.Load(method, wholeProject, rows, pairs, freeOf);
  p.window.option = option;
  p.window.deleteFiles = deleteFiles;
  p.planner.UpdateSizeRequired();
  QCOMPARE(ToQt(p.window.memo1), p.Expand(lines));
  QCOMPARE(p.window.memo3, p.window.memo1);
  QCOMPARE(p.window.finishEnabled, finish);
  QCOMPARE(p.planner.FinishAllowed(), finish);
  QCOMPARE(p.Verdicts(verdicts.size()), verdicts);
  QVERIFY(p.window.messages.empty());
}

// The space table ends at 100 pairs, and one message is expected for each pair beyond it, so 103
// pairs give three.
void TestPlanning::projectsPastTheTable_data() {
  QTest::addColumn<int>("pairs");
  QTest::addColumn<int>("messages");
  QTest::newRow("100 pairs") << 100 << 0;
  QTest::newRow("101 pairs") << 101 << 1;
  QTest::newRow("103 pairs") << 103 << 3;
}

void TestPlanning::projectsPastTheTable() {
  QFETCH(int, pairs);
  QFETCH(int, messages);
  StatusRows rows;
  for (int k = 0; k < pairs; ++k) {
    rows.push_back(Opens());
    // Each pair gets its own size, k + 1 Kbytes, so a wrong pair in an entry is visible. With 101
    // pairs the last entry must hold 100 Kbytes; adding the extra pair to it would make 201.
    rows.push_back(Entry("a", StatusWord::kMissing, 1024 * (k + 1)));
  }
  Planning p;
  p.Load(SyncMethodKind::kOneWay, true, rows, pairs);
  p.planner.UpdateSizeRequired();

  QCOMPARE(p.window.messages,
           std::vector<std::string>(messages, "Only 100 directories allowed I'm afraid"));
  // With up to 100 pairs, all are planned. Beyond that only the first 100 are, and the last index
  // stays at 99.
  const int planned = std::min(pairs, kSpaceTableSize);
  QCOMPARE(p.planner.Plan().LastPairIndex, planned - 1);
  // The last entry holds its own pair only; later pairs are not piled onto it.
  const PairSpace& last = p.planner.Plan().SpaceTable[planned - 1];
  QCOMPARE(last.DestinationFiles, int64_t{1});
  QCOMPARE(last.DestinationBytes, int64_t{1024} * planned);
  const QStringList memo = ToQt(p.window.memo1);
  QCOMPARE(memo.count("Directory:"), planned);
  QCOMPARE(memo.count("Yes."), planned);
  QVERIFY(memo.contains(QString::fromStdString(p.Root('d', planned - 1))));
  // The list is searched for whole lines, so the root d100 is not confused with d10. It must be
  // absent because that pair was never planned.
  QVERIFY(!memo.contains(QString::fromStdString(p.Root('d', planned))));
  // Rows whose space was never checked are not to be copied.
  const bool finish = pairs <= kSpaceTableSize;
  QCOMPARE(memo.last() == "Click Finish to begin copying files.", finish);
  QCOMPARE(p.window.finishEnabled, finish);
  // Each planned pair still gets its own "enough" verdict; Finish is withheld because of the pairs
  // past the table, not because of these.
  QCOMPARE(p.Verdicts(planned), QList<int>(planned, 3));
}

// The limit lies between these two rows: a list of 250 is planned without a notice, and one more
// row brings up the "calculating" line.
void TestPlanning::calculatingLine_data() {
  QTest::addColumn<int>("rowCount");
  QTest::addColumn<bool>("shown");
  QTest::newRow("250 rows") << 250 << false;
  QTest::newRow("251 rows") << 251 << true;
}

void TestPlanning::calculatingLine() {
  QFETCH(int, rowCount);
  QFETCH(bool, shown);
  Planning p;
  p.Load(SyncMethodKind::kOneWay, false, StatusRows(rowCount, Entry("a", StatusWord::kMissing, 1)),
         1);
  p.planner.UpdateSizeRequired();

  const auto& events = p.window.events;
  // Gives the position of the first matching event, or the size of the list when there is none, so
  // "found" is tested as being below the size.
  const auto at = [&](const std::string& event) {
    return std::find(events.begin(), events.end(), event) - events.begin();
  };
  const auto calculating = at("label3:One moment... calculating");
  QCOMPARE(calculating < long(events.size()), shown);
  if (shown) {
    QVERIFY(p.window.label3Visible);
    // A repaint must come directly after the text, so that the label is drawn before the
    // calculation begins.
    QCOMPARE(events[calculating + 1], std::string("repaint"));
  }
  // Emptied and painted after the pass, before the space is looked up.
  const auto emptied = at("label3:");
  QVERIFY(emptied < long(events.size()));
  // When no notice was shown, its position equals the list's size and lies past the emptied label,
  // so the order is only required when it was shown.
  QVERIFY(emptied > calculating || !shown);
  QCOMPARE(events[emptied + 1], std::string("repaint"));
  QVERIFY(events[emptied + 2].rfind("free:", 0) == 0);
  QCOMPARE(p.window.label3, std::string());
}

// With no pairs there is no directory to report on, even if a row is present. The planner must
// return before touching the memo, the Finish button or the label.
void TestPlanning::emptyPairsListPlansNothing() {
  Planning p;
  p.Load(SyncMethodKind::kOneWay, false, {Entry("a", StatusWord::kMissing, 1)}, 0);
  // The button and the memo get values that planning would overwrite, so that leaving them alone
  // can be told from resetting them.
  p.window.finishEnabled = true;
  p.window.memo1 = {"kept"};
  p.planner.UpdateSizeRequired();
  QCOMPARE(p.window.memo1Sets, 0);
  QCOMPARE(p.window.memo1, std::vector<std::string>{"kept"});
  QVERIFY(p.window.finishEnabled);
  QVERIFY(p.window.events.empty());
}

// The paths are added to UnreadableDirs by hand, so nothing needs to exist or be locked on disk.
void TestPlanning::unreadableDirectoriesAreNamed_data() {
  QTest::addColumn<bq::SyncMethodKind>("method");
  QTest::addColumn<bool>("wholeProject");
  QTest::addColumn<StatusRows>("rows");
  QTest::addColumn<int>("pairs");
  QTest::addColumn<QStringList>("unreadable");  // "@S0/sub": below pair 0's source root
  QTest::addColumn<QStringList>("lines");       // after the lines naming them
  const QString notRead = kNotEveryDirectoryRead;
  const QString upToDate = "All files up to date.";
  QTest::newRow("master, the source root")
      << SyncMethodKind::kMasterSync << false << StatusRows{} << 1 << QStringList{"@S0"}
      << QStringList{"Directory:", "@D0", notRead};
  // A pair with files to copy keeps its normal report and may still finish; the directories are
  // only named above it. The "not every directory read" line takes the place of "up to date"
  // alone.
  QTest::newRow("one way, a destination directory, a file to copy")
      << SyncMethodKind::kOneWay << false << StatusRows{Entry("a", StatusWord::kMissing, 10)} << 1
      << QStringList{"@D0/sub", "@S0/x"}
      << QStringList{"Directory:",
                     "@D0",
                     "Number of files that differ :",
                     "1",
                     "Approx. extra space needed : ",
                     "0 Kbytes.",
                     "Enough space?",
                     "Yes.",
                     "",
                     "Click Finish to begin copying files."};
  // A directory beside a root whose name begins like it is not below it.
  QTest::newRow("project, the second pair's destination")
      << SyncMethodKind::kOneWay << true << StatusRows{Opens(), Opens()} << 2
      << QStringList{"@D1/sub", "@D0x"}
      << QStringList{"Directory:", "@D0", upToDate, " ", "Directory:", "@D1", notRead, " "};
  // Only the source could not be read in full, but both sections must say so, because a full
  // synchronise compares the two trees with each other.
  QTest::newRow("full project, a source directory: both sides")
      << SyncMethodKind::kFullSync << true << StatusRows{Opens(), SourceHeader()} << 1
      << QStringList{"@S0/sub"}
      << QStringList{"Directory:", "@D0", notRead, "Directory:", "@S0", notRead, " "};
}

// Named first, where a memo is read; and a pair whose trees were not read through is
// never called up to date.
void TestPlanning::unreadableDirectoriesAreNamed() {
  QFETCH(bq::SyncMethodKind, method);
  QFETCH(bool, wholeProject);
  QFETCH(StatusRows, rows);
  QFETCH(int, pairs);
  QFETCH(QStringList, unreadable);
  QFETCH(QStringList, lines);
  Planning p;
  p.Load(method, wholeProject, rows, pairs);
  QStringList named;
  for (const QString& dir : unreadable) {
    // Expands the three characters of the root and appends the rest unchanged: "@D0x" becomes the
    // path of d0 followed by "x", a neighbour of d0 that merely shares its beginning.
    const std::string path = p.Expand(dir.left(3).toStdString()) + dir.mid(3).toStdString();
    p.state.UnreadableDirs.push_back(path);
    named << QString::fromStdString("Could not read directory: " + path);
  }
  p.planner.UpdateSizeRequired();
  // One line per directory comes first, in the order recorded, then an empty line, then the usual
  // report.
  QCOMPARE(ToQt(p.window.memo1), named + QStringList{""} + p.Expand(lines));
  QCOMPARE(p.window.memo3, p.window.memo1);
  for (int i = 0; i < pairs; ++i)
    QVERIFY(p.planner.Plan().SpaceVerdict[i] != kVerdictNotEnoughSpace);
}

// A full synchronise asks about the source first, so the first query shows how the empty root was
// handled. It must be asked as "/", since an empty string is no path to a volume.
void TestPlanning::emptyRootIsTheFileSystemRoot() {
  // A pair on "/" has the root "" in the pairs list.
  Planning p;
  p.Load(SyncMethodKind::kFullSync, false, {Entry("a", StatusWord::kMissingToSource, 1)}, 1);
  p.state.PairsList[0] = "";
  p.planner.UpdateSizeRequired();
  QCOMPARE(p.fs.queried.front(), std::string("/"));
  QCOMPARE(ToQt(p.window.memo1).mid(5, 4),
           (QStringList{"On source drive:", "0 Kbytes.", "Enough space?", "Yes."}));
}

// Sizes round to the nearest unit, with halves going away from zero: 512 bytes give 1 Kbytes and
// -512 give -1. From 1025 Kbytes (1049600 bytes) upwards the text changes to Mbytes, which is why
// 1049599 still reads 1,025 Kbytes.
void TestPlanning::sizeText_data() {
  QTest::addColumn<qint64>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("0") << qint64(0) << "0 Kbytes.";
  QTest::newRow("511") << qint64(511) << "0 Kbytes.";
  QTest::newRow("512") << qint64(512) << "1 Kbytes.";
  QTest::newRow("1,049,599") << qint64(1049599) << "1,025 Kbytes.";
  QTest::newRow("1,049,600") << qint64(1049600) << "1 Mbytes.";
  QTest::newRow("11,010,048") << qint64(11010048) << "11 Mbytes.";
  // Negative sizes stay in Kbytes however large they are: about -2.9 Mbytes is written as -2,930
  // Kbytes.
  QTest::newRow("-3,000,000") << qint64(-3000000) << "-2,930 Kbytes.";
  QTest::newRow("-512") << qint64(-512) << "-1 Kbytes.";
  QTest::newRow("5 TiB, past 32 bits") << qint64(5497558138880) << "5,242,880 Mbytes.";
}

void TestPlanning::sizeText() {
  QFETCH(qint64, bytes);
  QFETCH(QString, text);
  QCOMPARE(QString::fromStdString(SizeText(bytes, English())), text);
}

// The grouping follows the C library's convention: each byte is the size of one group counted from
// the right, and the last one repeats. An empty grouping or an empty separator leaves the digits
// in one piece.
void TestPlanning::numberFormat_data() {
  QTest::addColumn<QString>("separator");
  QTest::addColumn<QByteArray>("grouping");
  QTest::addColumn<qint64>("value");
  QTest::addColumn<QString>("text");
  QTest::newRow("English") << "," << QByteArray("\3") << qint64(1234567) << "1,234,567";
  QTest::newRow("negative") << "," << QByteArray("\3") << qint64(-1234) << "-1,234";
  QTest::newRow("short") << "," << QByteArray("\3") << qint64(999) << "999";
  // The lowest value has no positive counterpart in 64 bits, so simply negating it before
  // formatting would overflow.
  QTest::newRow("lowest") << "," << QByteArray("\3") << qint64(INT64_MIN)
                          << "-9,223,372,036,854,775,808";
  QTest::newRow("no grouping") << "," << QByteArray() << qint64(1234567) << "1234567";
  QTest::newRow("no separator") << "" << QByteArray("\3") << qint64(1234567) << "1234567";
  // Three digits first and then twos, with the 2 repeating: 789, 56, 34, 12.
  QTest::newRow("lakh") << "," << QByteArray("\3\2") << qint64(123456789) << "12,34,56,789";
  // A byte of 0x7f, CHAR_MAX where char is signed, means no further grouping: after the first
  // group of three, the remaining 123456 stays whole.
  QTest::newRow("grouping ends") << "." << QByteArray("\3\x7f") << qint64(123456789)
                                 << "123456.789";
  // The separator takes three bytes in UTF-8, so it must be inserted as a string and never treated
  // as a single character.
  QTest::newRow("narrow no-break space")
      << QString::fromUtf8("\u202f") << QByteArray("\3") << qint64(1234567)
      << QString::fromUtf8("1\u202f234\u202f567");
}

void TestPlanning::numberFormat() {
  QFETCH(QString, separator);
  QFETCH(QByteArray, grouping);
  QFETCH(qint64, value);
  QFETCH(QString, text);
  const NumberFormat numbers(separator.toStdString(), ".", grouping.toStdString());
  QCOMPARE(QString::fromStdString(numbers.Integer(value)), text);
}

namespace {

// Whether the C library can load the numeric conventions of `name`; reads no environment
// but LOCPATH, which names where locales built outside the system lie.
bool LocaleLoads(const char* name) {
  // Builds a separate locale object rather than calling setlocale, which would change the numeric
  // conventions of the whole test process. A null result means the locale could not be loaded;
  // otherwise the object has to be freed.
  const locale_t loaded = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
  if (loaded == static_cast<locale_t>(0))
    return false;
  freelocale(loaded);
  return true;
}

}  // namespace

// A user locale with a thousands separator must reach the numbers. Each locale is the
// user's choice in a child process of this test (LC_ALL). Where the system has no
// en_US.UTF-8 (a bare container), the test builds it in a directory of its own from the
// sources of the locales package (scripts/deps.sh) and points the child's LOCPATH there;
// a case that cannot be set up fails rather than passing unseen.
void TestPlanning::numberFormatFromUserLocale_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("integer");
  QTest::addColumn<QString>("negative");
  QTest::newRow("C.UTF-8") << "C.UTF-8"
                           << "1234567"
                           << "-1000";
  // A name the C library cannot load must give the same plain digits as C.UTF-8, not a failure.
  QTest::newRow("unknown locale") << "no_SUCH.locale"
                                  << "1234567"
                                  << "-1000";
  QTest::newRow("en_US.UTF-8") << "en_US.UTF-8"
                               << "1,234,567"
                               << "-1,000";
}

void TestPlanning::numberFormatFromUserLocale() {
  QFETCH(QString, locale);
  QFETCH(QString, integer);
  QFETCH(QString, negative);
  // The child enters this same method and skips the block; without that test it would start a
  // child of its own.
  if (!bq::testing::InTestChild()) {
    QMap<QString, QString> variables{{"LC_ALL", locale}};
    // Declared outside the inner block because the directory is deleted with this object, and the
    // child still has to read the built locale from it.
    QTemporaryDir own;
    if (locale == "en_US.UTF-8" && !LocaleLoads("en_US.UTF-8")) {
      // The directory bears the locale's name because LOCPATH names the parent in which the C
      // library looks for it.
      const QString built = own.filePath("en_US.UTF-8");
      const int status = QProcess::execute("localedef", {"-i", "en_US", "-f", "UTF-8", built});
      QVERIFY2(status == 0,
               "en_US.UTF-8 is not installed and localedef could not build it: "
               "install the locales package (scripts/deps.sh)");
      variables.insert("LOCPATH", own.path());
    }
    BQ_RUN_IN_CHILD(variables);
  }
  // An unloadable locale would quietly fall back to plain digits and look like a formatting error.
  // This check reports the real cause first.
  if (qEnvironmentVariableIsSet("LOCPATH"))
    QVERIFY2(LocaleLoads(qPrintable(locale)), "the locale built by localedef does not load");
  const NumberFormat numbers = NumberFormat::FromUserLocale();
  QCOMPARE(QString::fromStdString(numbers.Integer(1234567)), integer);
  QCOMPARE(QString::fromStdString(numbers.Integer(-1000)), negative);
  QCOMPARE(numbers.DecimalPoint(), std::string("."));
}

// One decimal is shown from Kilobytes upwards. 1,024 bytes already read as Kilobytes, but
// Megabytes begin only above 1,048,576, so that exact value is still 1,024.0 Kilobytes.
void TestPlanning::diskFreeText_data() {
  QTest::addColumn<qint64>("freeBytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("-1") << qint64(-1) << "Drive not available";
  QTest::newRow("0") << qint64(0) << "Disk space available: 0 Bytes";
  QTest::newRow("1,023") << qint64(1023) << "Disk space available: 1,023 Bytes";
  QTest::newRow("1,024") << qint64(1024) << "Disk space available: 1.0 Kilobytes";
  QTest::newRow("1,048,576") << qint64(1048576) << "Disk space available: 1,024.0 Kilobytes";
  QTest::newRow("1,048,577") << qint64(1048577) << "Disk space available: 1.0 Megabytes";
  QTest::newRow("5,000,000") << qint64(5000000) << "Disk space available: 4.8 Megabytes";
  // 2097100 bytes are about 1.99996 Megabytes. Rounding to one decimal must carry into the whole
  // part and give 2.0.
  QTest::newRow("rounds into the next whole")
      << qint64(2097100) << "Disk space available: 2.0 Megabytes";
  QTest::newRow("1,610,612,736") << qint64(1610612736) << "Disk space available: 1.5 Gigabytes";
  // Gigabytes are the largest unit used, so 5 TiB appear as 5 * 1024 of them.
  QTest::newRow("5 TiB") << qint64(5497558138880) << "Disk space available: 5,120.0 Gigabytes";
}

void TestPlanning::diskFreeText() {
  QFETCH(qint64, freeBytes);
  QFETCH(QString, text);
  QCOMPARE(QString::fromStdString(DiskFreeText(freeBytes, English())), text);
}

// "@T" stands for the temporary directory, which is known only at run time.
void TestPlanning::diskFree_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("queried");  // "" when no volume may be asked
  QTest::addColumn<bool>("missingDrive");
  QTest::addColumn<bool>("available");
  QTest::newRow("existing directory") << "@T/d0"
                                      << "@T/d0" << false << true;
  // A target that does not exist yet is measured at its nearest existing parent, here two levels
  // up, because that is the volume it would be created on.
  QTest::newRow("not created yet") << "@T/d0/new/deeper"
                                   << "@T/d0" << false << true;
  QTest::newRow("missing drive") << "@T/d0"
                                 << "@T/d0" << true << false;
  // A relative or empty path names no definite volume, so the result is -1 without any query.
  QTest::newRow("relative path") << "d0/sub"
                                 << "" << false << false;
  QTest::newRow("empty path") << ""
                              << "" << false << false;
}

void TestPlanning::diskFree() {
  QFETCH(QString, path);
  QFETCH(QString, queried);
  QFETCH(bool, missingDrive);
  QFETCH(bool, available);
  Planning p;
  // Loaded for its side effect: one pair creates the d0 directory that the paths in the table
  // refer to.
  p.Load(SyncMethodKind::kOneWay, false, {}, 1);
  const QString tmp = p.dir.path();
  const std::string target = QString(path).replace("@T", tmp).toStdString();
  const std::string asked = QString(queried).replace("@T", tmp).toStdString();
  if (missingDrive)
    p.fs.freeOf[asked] = -1;

  const int64_t bytes = p.planner.GetDiskFree(target);
  QCOMPARE(bytes >= 0, available);
  if (!available)
    QCOMPARE(bytes, int64_t{-1});
  // Compared before DisplayDiskFree is called, so that any query of its own cannot mix with this
  // one. Exactly one volume may be asked, or none.
  QCOMPARE(p.fs.queried, asked.empty() ? std::vector<std::string>{} : std::vector{asked});

  p.planner.DisplayDiskFree(target);
  if (available) {
    // The number itself depends on the real drive, so only the start of the text is fixed.
    QVERIFY(p.window.label3.rfind("Disk space available: ", 0) == 0);
  } else {
    QCOMPARE(p.window.label3, std::string("Drive not available"));
  }
}

// Supplies a main function without creating an application object. The .moc file is included below
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_APPLESS_MAIN(TestPlanning)
#include "test_planning.moc"

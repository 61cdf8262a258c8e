// The Options page's trash and undo box: the tick and days as the settings keep them,
// what the last run did, and its undo from the window; and the page's word on where the
// log is.

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QtTest>
#include <climits>
#include <functional>
#include <map>

#include "keep/run_keeper.h"
#include "posix/posix_file_system.h"
#include "support/copy_rig.h"
#include "ui/last_run_text.h"
#include "ui/pages/options_page.h"
#include "ui/settings.h"
#include "window_fixture.h"

using namespace bq;
using namespace bq::testing;

// A master synchronise of the rig's pair that keeps what it replaces and deletes, its
// journal where the window program of `programDir` looks for it.
void MirrorKeptInTrash(CopyRig& rig, const std::string& programDir) {
  RunKeeper keeper(rig.fs, {programDir + "/data", JournalDirOf(programDir)});
  CopyEngine engine(rig.state, rig.window, rig.controls, rig.controls, rig.planner.Plan(),
                    keeper.Disk(), rig.log);
  engine.UseKeeper(&keeper);
  rig.state.KeepInTrash = true;
  rig.Run(SyncMethodKind::kMasterSync);
  rig.state.Busy = false;
  engine.FinishButtonClick();
}

class UndoBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void keepingSettings_data();
  void keepingSettings();
  void lastRunFitsItsBox_data();
  void lastRunFitsItsBox();
  void undoLastRun_data();
  void undoLastRun();
  void undoWaitsWhileBusy();
  void undoesARunOfTheCopyTool();
  void productInformationNamesTheLog();
  void undoRefusedBesideAnotherUndo();
  void longUndoShowsProgressAndStopsOnEscape();
};

void UndoBoxTest::keepingSettings_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<bool>("keep");
  QTest::addColumn<int>("days");
  QTest::newRow("settings from before keeping: on, 30 days") << "" << true << 30;
  QTest::newRow("off and never") << "0;0" << false << 0;
  QTest::newRow("on and a week") << "1;7" << true << 7;
  QTest::newRow("unusable values leave the defaults") << "2;-5" << true << 30;
}

// Read at start-up whatever else is stored, written at close, and mirrored in the run
// state as the user changes them.
void UndoBoxTest::keepingSettings() {
  QFETCH(QString, stored);
  QFETCH(bool, keep);
  QFETCH(int, days);
  QTemporaryDir settingsDir;
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  {
    QSettings settings(QStringLiteral("Tarnhollow"), QStringLiteral("Bramblequist"));
    settings.setValue("WindowX", 10);
    if (!stored.isEmpty()) {
      settings.setValue("Keep replaced and deleted files in the trash",
                        stored.section(';', 0, 0).toInt());
      settings.setValue("Days kept in the trash", stored.section(';', 1, 1).toInt());
    }
  }
  WindowFixture f;
  QVERIFY(ReadSettings(f.window->SettingsParts(), QSize(1920, 1080)));
  auto* tick = f.Find<QCheckBox>("KeepInTrash");
  auto* spin = f.Find<QSpinBox>("KeepDays");
  QCOMPARE(tick->isChecked(), keep);
  QCOMPARE(spin->value(), days);
  QCOMPARE(spin->text(), days == 0 ? QString("always") : QString("%1 days").arg(days));

  tick->click();
  spin->setValue(12);
  WriteSettings(f.window->SettingsParts());
  QSettings settings(QStringLiteral("Tarnhollow"), QStringLiteral("Bramblequist"));
  QCOMPARE(settings.value("Keep replaced and deleted files in the trash").toInt(), keep ? 0 : 1);
  QCOMPARE(settings.value("Days kept in the trash").toInt(), 12);
}

void UndoBoxTest::lastRunFitsItsBox_data() {
  QTest::addColumn<QString>("pair");
  QTest::addColumn<bool>("whole");
  QTest::newRow("short pair") << "/a => /b" << true;
  const QString deep = "/media/user/backup-disk/photographs/2026/holidays/mountains/raw";
  QTest::newRow("long pair") << deep + "/source => " + deep + "/destination" << false;
}

// The counts are what the user decides by: long roots must not push them out of the box.
void UndoBoxTest::lastRunFitsItsBox() {
  QFETCH(QString, pair);
  QFETCH(bool, whole);
  WindowFixture f;
  f.ClickTab(static_cast<int>(Page::kOptions));
  auto* lastRun = f.Find<QLabel>("LastRun");
  const QString lead = "The run of 2027-01-02 21:43:03";
  const QString counts =
      "20000 files created, 0 replaced, 0 deleted, 0 directories made, 0 removed.";
  ShowFittedLastRun(*lastRun, lead, pair, counts);
  const QString shown = lastRun->text();
  QVERIFY2(shown.startsWith(lead + " (") && shown.endsWith("): " + counts), qPrintable(shown));
  QCOMPARE(lastRun->toolTip(), lead + " (" + pair + "): " + counts);
  QCOMPARE(shown == lastRun->toolTip(), whole);
  const QRect needed = lastRun->fontMetrics().boundingRect(QRect(0, 0, lastRun->width(), INT_MAX),
                                                           Qt::AlignLeft | Qt::TextWordWrap, shown);
  QVERIFY(needed.height() <= lastRun->height());
}

void UndoBoxTest::undoLastRun_data() {
  QTest::addColumn<bool>("agree");
  QTest::newRow("agreed") << true;
  QTest::newRow("cancelled") << false;
}

// The box names the last run and what it did; the undo lists its steps and asks first,
// then puts both trees back, writes its record to log.txt and shows the report.
void UndoBoxTest::undoLastRun() {
  QFETCH(bool, agree);
  WindowFixture f;
  const std::string programDir = QFile::encodeName(f.programDir.path()).toStdString();
  CopyRig rig("a:3:5;n:1", "a:2:1;gone:4");
  const QStringList before = Listing(rig.destination);
  const std::string keptA = ReadAll(rig.destination + "/a");
  MirrorKeptInTrash(rig, programDir);
  f.ClickTab(static_cast<int>(Page::kOptions));
  auto* lastRun = f.Find<QLabel>("LastRun");
  QVERIFY2(lastRun->text().startsWith("The run of ") &&
               lastRun->text().endsWith(": 1 file created, 1 replaced, 1 deleted, "
                                        "0 directories made, 0 removed."),
           qPrintable(lastRun->text()));
  QVERIFY(f.Button("UndoButton")->isEnabled());

  f.window->Boxes().SetNextAnswer(agree ? BoxAnswer::kOk : BoxAnswer::kAbort);
  f.window->Boxes().SetNextAnswer(BoxAnswer::kOk);
  f.Button("UndoButton")->click();
  const std::vector<std::string>& shown = f.window->Boxes().Shown();
  QVERIFY(!shown.empty());
  QVERIFY2(shown[0].starts_with("Undo the run of ") &&
               shown[0].find("To put back: " + rig.destination + "/gone\n") != std::string::npos &&
               shown[0].find("To the trash: " + rig.destination + "/n\n") != std::string::npos,
           shown[0].c_str());
  const std::string log = ReadAll(programDir + "/log.txt");
  if (!agree) {
    QCOMPARE(shown.size(), size_t{1});
    QVERIFY(Listing(rig.destination) != before);
    QVERIFY(log.find("Undo date: ") == std::string::npos);
    QVERIFY(f.Button("UndoButton")->isEnabled());
    return;
  }
  QCOMPARE(shown.size(), size_t{2});
  QVERIFY2(shown[1].find("Restored : 2\nRemoved : 1\nLeft as they were : 0") != std::string::npos,
           shown[1].c_str());
  QCOMPARE(Listing(rig.destination), before);
  QCOMPARE(ReadAll(rig.destination + "/a"), keptA);
  QVERIFY2(
      log.find("Undo date: ") != std::string::npos &&
          log.find("Run undone : the run of ") != std::string::npos &&
          log.find("Restored : 2\r\nRemoved : 1\r\nLeft as they were : 0\r\n") != std::string::npos,
      log.c_str());
  QCOMPARE(lastRun->text(), QString("No run to undo."));
  QVERIFY(!f.Button("UndoButton")->isEnabled());
  QVERIFY(!f.window->State().Busy);
}

// While another run holds Busy the button starts nothing: no box, the run stays to undo.
void UndoBoxTest::undoWaitsWhileBusy() {
  WindowFixture f;
  const std::string programDir = QFile::encodeName(f.programDir.path()).toStdString();
  CopyRig rig("a:3:5", "gone:4");
  MirrorKeptInTrash(rig, programDir);
  const QStringList after = Listing(rig.destination);
  f.ClickTab(static_cast<int>(Page::kOptions));
  QVERIFY(f.Button("UndoButton")->isEnabled());
  f.window->State().Busy = true;
  f.Button("UndoButton")->click();
  QVERIFY(f.window->Boxes().Shown().empty());
  QCOMPARE(Listing(rig.destination), after);
  QVERIFY(f.window->State().Busy);
  f.window->State().Busy = false;
}

// A run of bramblequist-copy in the window's data directory is the window's to undo: both
// keep their journals in one place.
void UndoBoxTest::undoesARunOfTheCopyTool() {
  WindowFixture f;
  const QString programDir = f.programDir.path();
  CopyRig rig("a:3:5;n:1", "a:2:1;gone:4");
  const QStringList before = Listing(rig.destination);
  const std::string keptA = ReadAll(rig.destination + "/a");
  QProcess copy;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("BRAMBLEQUIST_HOME");
  // The window's trash, as the fixture gives it.
  env.insert("XDG_DATA_HOME", programDir + "/data");
  copy.setProcessEnvironment(env);
  copy.start(BQ_COPY_BINARY,
             {"--method", "master", "--log-dir", programDir, QString::fromStdString(rig.source),
              QString::fromStdString(rig.destination)});
  QVERIFY(copy.waitForFinished(-1));
  QCOMPARE(copy.exitCode(), 0);
  QVERIFY(Listing(rig.destination) != before);

  f.ClickTab(static_cast<int>(Page::kOptions));
  QVERIFY(f.Button("UndoButton")->isEnabled());
  f.window->Boxes().SetNextAnswer(BoxAnswer::kOk);
  f.window->Boxes().SetNextAnswer(BoxAnswer::kOk);
  f.Button("UndoButton")->click();
  const std::vector<std::string>& shown = f.window->Boxes().Shown();
  QCOMPARE(shown.size(), size_t{2});
  QVERIFY2(shown[1].find("Restored : 2\nRemoved : 1\nLeft as they were : 0") != std::string::npos,
           shown[1].c_str());
  QCOMPARE(Listing(rig.destination), before);
  QCOMPARE(ReadAll(rig.destination + "/a"), keptA);
}

// The data directory the window was given is where the page says the log is, not a
// place beside the program that an installed copy never writes.
void UndoBoxTest::productInformationNamesTheLog() {
  WindowFixture f;
  const QString text = f.Find<QPlainTextEdit>("Memo2")->toPlainText();
  QVERIFY2(text.contains("Every copy is written to\n" + f.programDir.path() + "/log.txt\n"),
           qPrintable(text));
  QVERIFY2(!text.contains("beside the program"), qPrintable(text));
  // However long the path, it stays inside the panel.
  QWidget page;
  page.resize(580, 340);
  const OptionsPage options(&page, "/home/a-long-user-name/.local/share/Tarnhollow/Bramblequist");
  page.show();
  QVERIFY(QTest::qWaitForWindowExposed(&page));
  QVERIFY(options.Memo2->toPlainText().contains("/Bramblequist/log.txt"));
  QCOMPARE(options.Memo2->horizontalScrollBar()->maximum(), 0);
}

// While another undo (here a lock of this process's own, which counts as another's)
// holds the journals, the window's undo says so and changes nothing.
void UndoBoxTest::undoRefusedBesideAnotherUndo() {
  WindowFixture f;
  const std::string programDir = QFile::encodeName(f.programDir.path()).toStdString();
  CopyRig rig("a:3:5", "gone:4");
  MirrorKeptInTrash(rig, programDir);
  const QStringList after = Listing(rig.destination);
  PosixFileSystem disk;
  std::unique_ptr<FileLock> otherUndo;
  QVERIFY(disk.LockFile(JournalDirOf(programDir), &otherUndo).ok());
  f.ClickTab(static_cast<int>(Page::kOptions));
  f.Button("UndoButton")->click();
  QCOMPARE(f.window->Boxes().Shown(),
           std::vector<std::string>{"Another undo of these runs is going on, or a copy is removing "
                                    "what old runs kept: nothing was undone."});
  QCOMPARE(Listing(rig.destination), after);
  QVERIFY(!f.window->State().Busy);
  QVERIFY(f.Button("UndoButton")->isEnabled());
}

// A long undo counts its entries in the status memos, the progress bar and the page's
// line, with the run's buttons disabled meanwhile, and Escape stops it where it is.
void UndoBoxTest::longUndoShowsProgressAndStopsOnEscape() {
  constexpr int kFiles = 20000;
  WindowFixture f;
  const std::string programDir = QFile::encodeName(f.programDir.path()).toStdString();
  std::string layout;
  for (int i = 0; i < kFiles; ++i)
    layout += "f" + std::to_string(i) + ":1;";
  CopyRig rig(layout, "");
  MirrorKeptInTrash(rig, programDir);
  QCOMPARE(Listing(rig.destination).size(), kFiles);
  f.ClickTab(static_cast<int>(Page::kOptions));
  const char* const runButtons[] = {
      "UndoButton",       "FinishButton", "DisplayStatus", "StatusReversedButton",
      "FullSyncBothWays", "Button3",      "Button5"};
  std::map<std::string, bool> enabledBefore;
  for (const char* name : runButtons)
    enabledBefore[name] = f.Button(name)->isEnabled();
  QVERIFY(enabledBefore["UndoButton"]);

  QString shownMemo, shownLastRun;
  int shownProgress = -1;
  std::map<std::string, bool> enabledDuring;
  // Comes in at one of the undo's pumps; the walk waits meanwhile, so that the window
  // shows what it held back however fast the disk.
  std::function<void()> watch = [&] {
    // The page's line is set at once, the memos are held back for a while.
    if (!f.window->State().Busy || !f.Find<QLabel>("LastRun")->text().startsWith("Entry ")) {
      QTimer::singleShot(0, f.window.get(), watch);
      return;
    }
    auto* memo = f.Find<QPlainTextEdit>("Memo1");
    WaitUntil([memo] { return memo->toPlainText().contains(" is being put back."); });
    // A tab clicked meanwhile is refused, and the page stays as the undo shows it.
    f.ClickTab(static_cast<int>(Page::kFilesLayout));
    shownMemo = memo->toPlainText();
    shownProgress = f.Find<QProgressBar>("ProgressBar1")->value();
    shownLastRun = f.Find<QLabel>("LastRun")->text();
    for (const char* name : runButtons)
      enabledDuring[name] = f.Button(name)->isEnabled();
    QTest::keyClick(f.Button("UndoButton")->window(), Qt::Key_Escape);
  };
  f.window->Boxes().SetNextAnswer(BoxAnswer::kOk);
  f.window->Boxes().SetNextAnswer(BoxAnswer::kOk);
  QTimer::singleShot(0, f.window.get(), watch);
  f.Button("UndoButton")->click();

  const QStringList lines = shownMemo.split('\n');
  QCOMPARE(lines.size(), 5);
  QCOMPARE(lines[0], QString("The last run is being undone..."));
  QCOMPARE(lines[4], QString("Press ESCAPE to abort."));
  const QRegularExpression count("^Entry (\\d+) of (\\d+) is being put back\\.$");
  const QRegularExpressionMatch walked = count.match(lines[2]);
  QVERIFY2(walked.hasMatch(), qPrintable(lines[2]));
  QCOMPARE(walked.captured(2).toInt(), kFiles);
  QCOMPARE(shownProgress, walked.captured(1).toInt() * 100 / kFiles);
  QVERIFY2(shownLastRun.startsWith("Entry "), qPrintable(shownLastRun));
  for (const char* name : runButtons)
    QVERIFY2(!enabledDuring[name], name);

  const std::vector<std::string>& shown = f.window->Boxes().Shown();
  QCOMPARE(shown.size(), size_t{2});
  QVERIFY2(shown[1].find("The undo was stopped; the rest of the run stands.") != std::string::npos,
           shown[1].c_str());
  const qsizetype left = Listing(rig.destination).size();
  QVERIFY2(left > 0 && left < kFiles, qPrintable(QString::number(left)));
  QVERIFY(f.Find<QPlainTextEdit>("Memo1")->toPlainText().startsWith(
      "The undo was stopped; the rest of the run stands.\n\nRestored : 0\n"));
  QCOMPARE(f.Find<QProgressBar>("ProgressBar1")->value(), 0);
  // The run stays to be undone, and every button is as it was.
  QVERIFY(f.Find<QLabel>("LastRun")->text().startsWith("The run of "));
  for (const char* name : runButtons)
    QCOMPARE(f.Button(name)->isEnabled(), enabledBefore[name]);
  QVERIFY(!f.window->State().Busy);
}

QTEST_MAIN(UndoBoxTest)
#include "test_undo_box.moc"

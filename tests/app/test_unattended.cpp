// End to end: the real bramblequist binary, without a display, in a temporary
// ProgramDir holding a projects.txt, as a scheduler would start it.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

#include "memory/memory_store.h"
#include "posix/posix_file_system.h"
#include "support/scheduled_run.h"

#include "unattended_machine.h"

using namespace bq::testing;

class UnattendedTest : public QObject {
  Q_OBJECT

 private slots:
  void runs_data();
  void runs();
  void logRecordOfACopy();
  void logRecordWhenNothingIsToBeDone();
  void startsThatRunNothing_data();
  void startsThatRunNothing();
  void projectNamedLikeAMaskNode_data();
  void projectNamedLikeAMaskNode();
  void failingCopy_data();
  void failingCopy();
  void refusedOrHeldBack_data();
  void refusedOrHeldBack();
  void twoSpellingsOnTheDestinationSide_data();
  void twoSpellingsOnTheDestinationSide();
  void rememberedFullSynchronise_data();
  void rememberedFullSynchronise();
  void pairHeldByAnotherRun();
  void installedCopyKeepsItsFilesInTheUsersDataDirectory();
  void installedToolsKeepWhereTheWindowKeeps();
  void besideTheProgramOnlyInItsBuildTree_data();
  void besideTheProgramOnlyInItsBuildTree();
  void settingsThatCannotBeWrittenEndTheProgram();
};

void UnattendedTest::runs_data() {
  QTest::addColumn<QString>("arguments");
  QTest::addColumn<QStringList>("present");
  QTest::addColumn<QStringList>("absent");
  QTest::addColumn<QStringList>("logged");
  QTest::newRow("oneway on a pair")
      << "oneway item 1" << QStringList{"a/dst/one.txt", "a/dst/sub/two.txt", "a/dst/only.txt"}
      << QStringList{"a/src/only.txt", "b/dst/three.txt"}
      << QStringList{"Copied : a/src/one.txt => a/dst/one.txt"};
  QTest::newRow("fullsynchronize on a pair")
      << "fullsynchronize item 1" << QStringList{"a/dst/one.txt", "a/src/only.txt"}
      << QStringList{"b/dst/three.txt"} << QStringList{"Copied : a/dst/only.txt => a/src/only.txt"};
  QTest::newRow("mastersynchronize on a pair")
      << "MasterSynchronize ITEM 1" << QStringList{"a/dst/one.txt", "a/dst/sub/two.txt"}
      << QStringList{"a/dst/only.txt", "b/dst/three.txt"}
      << QStringList{"Deleted : a/dst/only.txt"};
  QTest::newRow("oneway on a project")
      << "item 0 oneway" << QStringList{"a/dst/one.txt", "b/dst/three.txt", "b/dst/stale.txt"}
      << QStringList{"b/src/stale.txt"}
      << QStringList{"Copied : b/src/three.txt => b/dst/three.txt"};
  QTest::newRow("fullsynchronize on a project")
      << "fullsynchronize item 0" << QStringList{"b/dst/three.txt", "b/src/stale.txt"}
      << QStringList{} << QStringList{"Copied : b/dst/stale.txt => b/src/stale.txt"};
  QTest::newRow("mastersynchronize on a project, the last method winning")
      << "oneway mastersynchronize item 0" << QStringList{"a/dst/one.txt", "b/dst/three.txt"}
      << QStringList{"a/dst/only.txt", "b/dst/stale.txt"}
      << QStringList{"Deleted : a/dst/only.txt", "Deleted : b/dst/stale.txt"};
}

void UnattendedTest::runs() {
  QFETCH(QString, arguments);
  QFETCH(QStringList, present);
  QFETCH(QStringList, absent);
  QFETCH(QStringList, logged);
  Machine machine;
  const Machine::Outcome outcome = machine.Run(arguments);
  QCOMPARE(outcome.ending, kDone);
  // Nothing went wrong, so a scheduler finds nothing to report, and the program leaves
  // nothing of its own behind.
  QCOMPARE(outcome.errors, QString());
  QCOMPARE(QDir(machine.Path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
           QStringList());
  for (const QString& file : present)
    QVERIFY2(machine.Exists(file), qPrintable(file));
  for (const QString& file : absent)
    QVERIFY2(!machine.Exists(file), qPrintable(file));
  const QStringList log = machine.LogLines();
  for (QString line : logged) {
    for (const char* side : {"a/src", "a/dst", "b/src", "b/dst"})
      line.replace(side, machine.Path(side));
    QVERIFY2(log.contains(line), qPrintable(line + "\n" + log.join('\n')));
    // What an unattended run deletes lies in the home trash, named by its info file.
    if (line.startsWith("Deleted : ")) {
      const QString path = line.mid(10);
      const QString name = "data/Trash/info/" + QFileInfo(path).fileName() + ".trashinfo";
      QVERIFY2(machine.Read(name).contains("\nPath=" + QFile::encodeName(path) + "\n"),
               qPrintable(name + ": " + machine.Read(name)));
      QCOMPARE(machine.Read("data/Trash/files/" + QFileInfo(path).fileName()), QByteArray("data"));
    }
  }
}

void UnattendedTest::logRecordOfACopy() {
  Machine machine;
  QCOMPARE(machine.Run("oneway item 1").ending, kDone);
  const QStringList log = machine.LogLines();
  QCOMPARE(log.size(), 8);
  QCOMPARE(log[0], QString());
  QCOMPARE(log[1], QString(kDashes));
  QVERIFY(log[2].startsWith("Automated session date: ") && log[2].endsWith("."));
  QCOMPARE(log[3], "Item to synchronize : " + machine.Pair("a"));
  QCOMPARE(QSet<QString>(log.begin() + 4, log.begin() + 6),
           (QSet<QString>{
               "Copied : " + machine.Path("a/src/one.txt") + " => " + machine.Path("a/dst/one.txt"),
               "Copied : " + machine.Path("a/src/sub/two.txt") + " => " +
                   machine.Path("a/dst/sub/two.txt")}));
  QCOMPARE(log[6], QString("Total files copied : 2"));
  QCOMPARE(log[7], QString("Directories created : 1"));
}

void UnattendedTest::logRecordWhenNothingIsToBeDone() {
  Machine machine;
  QCOMPARE(machine.Run("mastersynchronize item 8").ending, kDone);
  const QStringList log = machine.LogLines();
  QCOMPARE(log.size(), 6);
  QCOMPARE(log[0], QString());
  QCOMPARE(log[1], QString(kDashes));
  QVERIFY(log[2].startsWith("Automated session date: "));
  QCOMPARE(log[3], "Session name to synchronize : " + machine.Pair("c"));
  QCOMPARE(log[4], QString("Status: All files are uptodate."));
  QCOMPARE(log[5], QString("Nothing was done."));
}

// The boxes a start that runs nothing may show; each row shows its own and no other.
const QString kUsage = "Not enough args for automated synchronize.";
const QString kDigitString = "Error converting digit-string to number.";
const QString kNoSuchItem =
    "The item to synchronize does not exist. See the help file for further details.";
const QString kFilterNode = "You have selected a filter. Please select an item.";
const QString kNoDisplay =
    "There is no display to show the Bramblequist window on.\n"
    "To run a project item unattended, name the method and the item's "
    "number:\n"
    "  bramblequist oneway|fullsynchronize|mastersynchronize item <number>";

void UnattendedTest::startsThatRunNothing_data() {
  QTest::addColumn<QString>("arguments");
  QTest::addColumn<QString>("message");
  QTest::newRow("one argument") << "oneway" << kUsage;
  QTest::newRow("two arguments") << "oneway item" << kUsage;
  QTest::newRow("item not a number") << "oneway x item" << kDigitString;
  QTest::newRow("item outside the tree") << "oneway item 99" << kNoSuchItem;
  QTest::newRow("item names a Filter node") << "oneway item 2" << kFilterNode;
  // "bothways" is no method keyword: nothing starts, and nobody is there to start it.
  QTest::newRow("no method named") << "bothways item 1" << kNoDisplay;
  QTest::newRow("no arguments") << "" << kNoDisplay;
}

void UnattendedTest::startsThatRunNothing() {
  QFETCH(QString, arguments);
  QFETCH(QString, message);
  Machine machine;
  // None of these may wait for an operator.
  const Machine::Outcome outcome = machine.Run(arguments);
  QCOMPARE(outcome.ending, kNothingToRun);
  QVERIFY2(outcome.errors.contains(message), qPrintable(outcome.errors));
  // Each row shows its own box and no other; the hint for want of a display may follow.
  for (const QString& box : {kUsage, kDigitString, kNoSuchItem, kFilterNode})
    QVERIFY2(outcome.errors.contains(box) == (box == message), qPrintable(outcome.errors));
  QVERIFY(!machine.Exists("a/dst/one.txt"));
  QVERIFY(machine.LogLines().isEmpty());
}

// The button's check refuses such a project by its caption; the unattended start must
// take that refusal for what it is and end, not wait for ever.
void UnattendedTest::projectNamedLikeAMaskNode_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("Filter copies") << "Filter copies";
  QTest::newRow("Exclude old") << "Exclude old";
}

void UnattendedTest::projectNamedLikeAMaskNode() {
  QFETCH(QString, name);
  Machine machine;
  QFile file(machine.Path("home/projects.txt"));
  QVERIFY(file.open(QIODevice::ReadOnly));
  QByteArray text = file.readAll();
  file.close();
  QVERIFY(text.contains("\r\nWork\r\n"));
  text.replace("\r\nWork\r\n", "\r\n" + name.toUtf8() + "\r\n");
  machine.Write("home/projects.txt", text);
  const Machine::Outcome outcome = machine.Run("oneway item 0");
  QCOMPARE(outcome.ending, kNothingToRun);
  QVERIFY2(outcome.errors.contains("You have selected a filter. Please select an item."),
           qPrintable(outcome.errors));
  QVERIFY(!machine.Exists("a/dst/one.txt"));
  QVERIFY(machine.LogLines().isEmpty());
}

void UnattendedTest::failingCopy_data() {
  QTest::addColumn<bool>("breakOnErrors");
  QTest::addColumn<bool>("goesOn");
  QTest::newRow("logged and passed over") << false << true;
  QTest::newRow("BreakOnAutomateErrors: the box counts as Abort") << true << false;
}

void UnattendedTest::failingCopy() {
  QFETCH(bool, breakOnErrors);
  QFETCH(bool, goesOn);
  Machine machine(breakOnErrors);
  // An older file with no write bit for anyone: its copy fails for root too.
  QVERIFY(QDir().mkpath(machine.Path("a/dst/sub")));
  machine.Write("a/dst/sub/two.txt", "old");
  {
    QFile file(machine.Path("a/dst/sub/two.txt"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC),
                             QFileDevice::FileModificationTime));
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  }
  const Machine::Outcome outcome = machine.Run("oneway item 1");
  const QString failed = "Failed copy : " + machine.Path("a/src/sub/two.txt") + " => " +
                         machine.Path("a/dst/sub/two.txt");
  const QStringList log = machine.LogLines();
  // Passed over, the failure is logged and the copy goes on to its totals; stopped,
  // the copy closes with its totals at once. Either way the totals count the failure.
  QVERIFY2(log.contains(failed) == goesOn, qPrintable(log.join('\n')));
  QVERIFY2(
      log.size() > 2 && log.last(2) == (QStringList{"Total files copied : 1", "Files failed : 1"}),
      qPrintable(log.join('\n')));
  QCOMPARE(outcome.errors.contains("Copying failed!"), breakOnErrors);
  // The box says why, after its own text.
  QCOMPARE(outcome.errors.contains("Ignore will continue copying the remaining files.\n\nReason: "),
           breakOnErrors);
  QCOMPARE(outcome.ending, kFailed);
}

// What would delete what it should not is refused or held back: nothing is deleted,
// the log says why and the scheduler sees a failure.
void UnattendedTest::refusedOrHeldBack_data() {
  QTest::addColumn<QStringList>("pairs");
  QTest::addColumn<QString>("arguments");
  QTest::addColumn<QString>("said");    // on standard error
  QTest::addColumn<QString>("logged");  // the status line, with x for the machine's x
  QTest::newRow("pairs that write into each other's directories")
      << QStringList{"x/main>x/backup", "x/photos>x/backup/photos"} << "mastersynchronize item 0"
      << "Two pairs of this project write into each other's directories!"
      << "Status: Refused, two pairs write into each other's directories: x/backup and "
         "x/backup/photos";
  QTest::newRow("a pair inside itself")
      << QStringList{"x/backup/photos>x/backup"} << "mastersynchronize item 1"
      << "The selected directories lie inside each other!"
      << "Status: Refused, the directories lie inside each other: x/backup/photos <=> x/backup";
  QTest::newRow("a mirror of an empty source")
      << QStringList{"x/empty>x/backup"} << "mastersynchronize item 1"
      << ""
      << "Status: Nothing deleted, the source directory holds no entry: x/empty <=> x/backup";
}

void UnattendedTest::refusedOrHeldBack() {
  QFETCH(QStringList, pairs);
  QFETCH(QString, arguments);
  QFETCH(QString, said);
  QFETCH(QString, logged);
  Machine machine;
  QDir().mkpath(machine.Path("x/empty"));
  for (const char* file : {"x/main/m.txt", "x/photos/p.jpg", "x/backup/old.txt",
                           "x/backup/photos/p.jpg", "x/backup/photos/old.jpg"}) {
    QDir().mkpath(QFileInfo(machine.Path(file)).path());
    machine.Write(file);
  }
  machine.WriteProject(pairs);
  const Machine::Outcome outcome = machine.Run(arguments);
  QCOMPARE(outcome.ending, kFailed);
  QVERIFY2(outcome.errors.contains(said), qPrintable(outcome.errors));
  for (const char* file : {"x/backup/old.txt", "x/backup/photos/old.jpg"})
    QVERIFY2(machine.Exists(file), file);
  const QStringList log = machine.LogLines();
  QVERIFY2(log.size() >= 2, qPrintable(log.join('\n')));
  QCOMPARE(log[log.size() - 2], logged.replace("x/", machine.Path("x") + "/"));
  QCOMPARE(log.back(), QString("Nothing was done."));
}

void UnattendedTest::rememberedFullSynchronise_data() {
  QTest::addColumn<bool>("remember");
  QTest::newRow("the option ticked") << true;
  QTest::newRow("the option off") << false;
}

// The scheduled run follows the window's option: ticked, a file deleted on one side since
// the last run is deleted on the other, and one edited on both sides is named in the log
// and left alone, which fails the run; off, the deleted file comes back as before.
void UnattendedTest::rememberedFullSynchronise() {
  QFETCH(bool, remember);
  Machine machine;
  {
    QSettings settings(machine.Path("cfg/Tarnhollow/Bramblequist.conf"), QSettings::IniFormat);
    settings.setValue("Full synchronise remembers the last run", remember ? 1 : 0);
  }
  QCOMPARE(machine.Run("fullsynchronize item 1").ending, kDone);
  QVERIFY(QFile::remove(machine.Path("a/src/one.txt")));
  if (remember) {
    // Edits of times of their own: files of one time are alike, whatever they hold.
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [side, seconds] : {std::pair{"source", 10}, std::pair{"destination", 20}}) {
      QFile file(
          machine.Path(side == std::string("source") ? "a/src/sub/two.txt" : "a/dst/sub/two.txt"));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray("edited on the ") + side);
      file.flush();
      QVERIFY(file.setFileTime(now.addSecs(seconds), QFileDevice::FileModificationTime));
    }
  }
  const Machine::Outcome outcome = machine.Run("fullsynchronize item 1");
  QCOMPARE(outcome.ending, remember ? kFailed : kDone);
  QCOMPARE(machine.Exists("a/dst/one.txt"), !remember);
  QCOMPARE(machine.Exists("a/src/one.txt"), !remember);
  if (!remember)
    return;
  QCOMPARE(machine.Read("a/src/sub/two.txt"), QByteArray("edited on the source"));
  QCOMPARE(machine.Read("a/dst/sub/two.txt"), QByteArray("edited on the destination"));
  const QStringList log = machine.LogLines();
  for (const QString& line :
       {"Deleted : " + machine.Path("a/dst/one.txt"),
        "Status: Conflict, changed on both sides or changed on one and deleted on the other, "
        "left alone: " +
            machine.Path("a/src/sub/two.txt") + " <=> " + machine.Path("a/dst/sub/two.txt")})
    QVERIFY2(log.contains(line), qPrintable(line + "\n" + log.join('\n')));
}

// While another run of the pair holds it (the window's, listed and not yet finished), the
// scheduled run of the pair does nothing, says so and fails; once it is let go, it runs.
void UnattendedTest::pairHeldByAnotherRun() {
  Machine machine;
  {
    QSettings settings(machine.Path("cfg/Tarnhollow/Bramblequist.conf"), QSettings::IniFormat);
    settings.setValue("Full synchronise remembers the last run", 1);
  }
  QCOMPARE(machine.Run("fullsynchronize item 1").ending, kDone);
  QVERIFY(QFile::remove(machine.Path("a/src/one.txt")));
  bq::MemoryKey key;
  key.sourceRoot = std::filesystem::canonical(machine.Path("a/src").toStdString());
  key.destinationRoot = std::filesystem::canonical(machine.Path("a/dst").toStdString());
  bq::PosixFileSystem fs;
  std::unique_ptr<bq::FileLock> held;
  QVERIFY(bq::LockPair(fs, machine.Path("home").toStdString(), key, &held).ok());
  Machine::Outcome outcome = machine.Run("fullsynchronize item 1");
  QCOMPARE(outcome.ending, kFailed);
  const QString line = "Another run of this pair is going on: " + machine.Path("a/src") + " <=> " +
                       machine.Path("a/dst");
  QVERIFY2(outcome.errors.contains(line), qPrintable(outcome.errors));
  QVERIFY(machine.Exists("a/dst/one.txt"));
  QVERIFY2(machine.LogLines().contains("Status: " + line),
           qPrintable(machine.LogLines().join('\n')));

  held.reset();
  QCOMPARE(machine.Run("fullsynchronize item 1").ending, kDone);
  QVERIFY(!machine.Exists("a/dst/one.txt"));
}

// "note" in the source, "NOTE" and "note" in the destination: the source's note is the
// destination's note, never NOTE, whichever of the two the directory lists first.
// Several such names, so that the listing order puts an upper-case one first somewhere.
const QStringList kTwinNames = {"note", "plan", "read", "todo", "list", "data"};

void UnattendedTest::twoSpellingsOnTheDestinationSide_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<bool>("upperStays");          // NOTE still in the destination
  QTest::addColumn<bool>("upperReachesSource");  // NOTE copied to the source
  QTest::newRow("oneway") << "oneway" << true << false;
  QTest::newRow("fullsynchronize") << "fullsynchronize" << true << true;
  QTest::newRow("mastersynchronize") << "mastersynchronize" << false << false;
}

void UnattendedTest::twoSpellingsOnTheDestinationSide() {
  QFETCH(QString, method);
  QFETCH(bool, upperStays);
  QFETCH(bool, upperReachesSource);
  Machine machine;
  const QDateTime older(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
  QStringList source, destination;
  for (const QString& name : kTwinNames) {
    const QString upper = name.toUpper();
    for (const QString& stored : {upper, name}) {
      const QString relative = "d/dst/" + stored;
      machine.Write(relative, stored == name ? "lower" : "upper");
      QFile file(machine.Path(relative));
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(older, QFileDevice::FileModificationTime));
    }
    machine.Write("d/src/" + name, "fresh");
    source << name << (upperReachesSource ? QStringList{upper} : QStringList{});
    destination << name << (upperStays ? QStringList{upper} : QStringList{});
  }
  const Machine::Outcome outcome = machine.Run(method + " item 12");
  QCOMPARE(outcome.ending, kDone);
  source.sort();
  destination.sort();
  QCOMPARE(machine.Listing("d/src"), source);
  QCOMPARE(machine.Listing("d/dst"), destination);
  for (const QString& name : kTwinNames) {
    QCOMPARE(machine.Read("d/dst/" + name), QByteArray("fresh"));
    QCOMPARE(machine.Read("d/src/" + name), QByteArray("fresh"));
    if (upperStays)
      QCOMPARE(machine.Read("d/dst/" + name.toUpper()), QByteArray("upper"));
    if (upperReachesSource)
      QCOMPARE(machine.Read("d/src/" + name.toUpper()), QByteArray("upper"));
  }
}

void UnattendedTest::installedCopyKeepsItsFilesInTheUsersDataDirectory() {
  Machine machine;
  const QString prefix = machine.Path("usr");
  QCOMPARE(QProcess::execute(BQ_CMAKE_COMMAND, {"--install", BQ_BUILD_DIR, "--prefix", prefix}), 0);
  for (const char* file : {"bin/bramblequist", "share/doc/bramblequist/Bramblequist.html",
                           "share/applications/invalid.tarnhollow.bramblequist.desktop",
                           "share/icons/hicolor/128x128/apps/bramblequist.png",
                           "share/icons/hicolor/256x256/apps/bramblequist.png"}) {
    QVERIFY2(QFileInfo::exists(prefix + "/" + file), file);
  }
  const QString data = machine.Path("data/Tarnhollow/Bramblequist");
  QDir().mkpath(data);
  QVERIFY(QFile::copy(machine.Path("home/projects.txt"), data + "/projects.txt"));
  QCOMPARE(machine.Run("oneway item 1", prefix + "/bin/bramblequist").ending, kDone);
  QVERIFY(machine.Exists("a/dst/one.txt"));
  QVERIFY(QFileInfo::exists(data + "/log.txt"));
  QVERIFY(!QFileInfo::exists(prefix + "/bin/log.txt"));
}

// An installed copy's tools share the window's data directory: the undo, given no
// --log-dir, puts back the copy tool's run and the window's unattended run alike, and
// nothing lands beside the programs. With no data home at all a tool says so.
void UnattendedTest::installedToolsKeepWhereTheWindowKeeps() {
  Machine machine;
  const QString prefix = machine.Path("usr");
  QCOMPARE(QProcess::execute(BQ_CMAKE_COMMAND, {"--install", BQ_BUILD_DIR, "--prefix", prefix}), 0);
  const QString bin = prefix + "/bin/";
  const QString data = machine.Path("data/Tarnhollow/Bramblequist");
  const QString pairB = machine.Path("b/src") + " " + machine.Path("b/dst");
  QCOMPARE(machine.Run("--method master " + pairB, bin + "bramblequist-copy").ending, kDone);
  QCOMPARE(machine.Listing("b/dst"), QStringList{"three.txt"});
  QVERIFY(!QDir(data + "/journal").isEmpty());
  QCOMPARE(machine.Run("", bin + "bramblequist-undo").ending, kDone);
  QCOMPARE(machine.Listing("b/dst"), QStringList{"stale.txt"});

  QVERIFY(QFile::copy(machine.Path("home/projects.txt"), data + "/projects.txt"));
  QCOMPARE(machine.Run("mastersynchronize item 1", bin + "bramblequist").ending, kDone);
  QCOMPARE(machine.Listing("a/dst"), (QStringList{"one.txt", "sub"}));
  QCOMPARE(machine.Run("", bin + "bramblequist-undo").ending, kDone);
  QCOMPARE(machine.Listing("a/dst"), QStringList{"only.txt"});
  for (const char* name : {"log.txt", "journal", "memories", "projects.txt"})
    QVERIFY2(!QFileInfo::exists(bin + name), name);

  const Machine::Outcome homeless = bq::testing::RunScheduled(
      bin + "bramblequist-copy", pairB.split(' '), {{"HOME", ""}, {"XDG_DATA_HOME", ""}});
  QCOMPARE(homeless.ending, kFailed);
  QVERIFY2(homeless.errors.startsWith("There is no data directory"), qPrintable(homeless.errors));
  QCOMPARE(machine.Listing("b/dst"), QStringList{"stale.txt"});
}

void UnattendedTest::besideTheProgramOnlyInItsBuildTree_data() {
  QTest::addColumn<bool>("marked");
  QTest::newRow("with the build's marker") << true;
  QTest::newRow("without it") << false;
}

// The built copy tool, copied into a directory of its own: it keeps beside itself only
// where the build's marker lies beside it, as the build leaves one beside each program.
void UnattendedTest::besideTheProgramOnlyInItsBuildTree() {
  QFETCH(bool, marked);
  const QString built = QFileInfo(BQ_COPY_BINARY).path() + "/bramblequist-build-tree";
  QVERIFY2(QFileInfo(built).isFile(), qPrintable(built));
  Machine machine;
  const QString bin = machine.Path("bin");
  QDir().mkpath(bin);
  QVERIFY(QFile::copy(BQ_COPY_BINARY, bin + "/bramblequist-copy"));
  if (marked)
    QVERIFY(QFile::copy(built, bin + "/bramblequist-build-tree"));
  const QString pairB = machine.Path("b/src") + " " + machine.Path("b/dst");
  QCOMPARE(machine.Run(pairB, bin + "/bramblequist-copy").ending, kDone);
  const QString data = machine.Path("data/Tarnhollow/Bramblequist");
  QCOMPARE(QFileInfo::exists(bin + "/log.txt"), marked);
  QCOMPARE(QFileInfo::exists(data + "/log.txt"), !marked);
}

void UnattendedTest::settingsThatCannotBeWrittenEndTheProgram() {
  Machine machine;
  // A file where the settings' directory would go stops root too.
  machine.Write("blocked");
  machine.configDir = "blocked/cfg";
  const Machine::Outcome outcome = machine.Run("oneway item 1");
  QCOMPARE(outcome.ending, kFailed);
  QVERIFY2(outcome.errors.contains("Unable to write to Registry. Program will end."),
           qPrintable(outcome.errors));
  QVERIFY(!machine.Exists("a/dst/one.txt"));
}

QTEST_GUILESS_MAIN(UnattendedTest)
#include "test_unattended.moc"

/*
 * Drives a session log against real temporary directories and compares what lands in log.txt with
 * exact expected text. The tests build a Run, which ties the log to the disk, to a sink that
 * records message boxes, to a run state and to a clock the test sets; they call the write methods,
 * then read the file back. A session header opens a record and its descriptor stays open until the
 * totals are written, while a line written outside a record leaves no handle behind. The fault
 * tests break the log, write, mend it and write again: an attended run shows two boxes and stops
 * logging, an unattended one loses just the line that failed.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "copy/log_date.h"
#include "copy/session_log.h"
#include "posix/posix_file_system.h"
#include "support/child_run.h"
#include "support/recording_sink.h"

namespace {

using bq::testing::RecordingSink;

// Local time as in UTC, whatever zone the process has: fixed texts need a fixed zone.
bool InUtc(std::time_t when, std::tm& local) {
  // gmtime_r returns null when the year does not fit a tm, so the result tells whether `local` was
  // filled.
  return ::gmtime_r(&when, &local) != nullptr;
}

// One program run: its ProgramDir, run state, boxes and a clock the test sets.
struct Run {
  // The clock lambda captures `this`, so a Run must stay where it was built: a copy's log would go
  // on reading the `now` of the original.
  explicit Run(const QString& programDir)
      : log(
            programDir.toStdString(), disk, sink, state, [this] { return now; }, InUtc) {}

  bq::RunState state;
  RecordingSink sink;
  std::time_t now = 0;
  bq::PosixFileSystem disk;
  // Declared last because members are initialised in declaration order: the state, sink and disk
  // handed to the log's constructor must exist by then, and they outlive the log on destruction.
  bq::SessionLog log;
};

// The moment of a UTC wall-clock time.
std::time_t At(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  // A tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC whatever TZ says, which makes this the exact inverse of InUtc;
  // mktime would shift the moment by the local zone.
  return ::timegm(&tm);
}

// Joins the lines with CR LF after each one, the last included, so an expected text also proves
// that the log's final line was ended.
QByteArray Lines(std::initializer_list<const char*> lines) {
  QByteArray text;
  for (const char* line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

const char* const kSeparator =
    "----------------------------------------------------------------------------";

// Descriptors of this process open on `path`.
int OpenOn(const QString& path) {
  int count = 0;
  // Each entry is a link named after a descriptor, and its target is the file's present path. The
  // match is on exact text, so `path` must be absolute and free of links; after a rename the old
  // name no longer counts.
  for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files))
    count += fd.symLinkTarget() == path;
  return count;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // A marker rather than an empty array, so that a log that is missing or cannot be opened never
    // compares equal to an empty one.
    return QByteArray("<unreadable>");
  }
  return file.readAll();
}

// Both boxes, in the order the sink must have recorded them; comparing against the whole list also
// catches an extra box.
std::vector<std::string> DiskErrorBoxes(const QString& programDir) {
  return {"There was a serious disk error. Attempted to create file " + programDir.toStdString() +
              "/log.txt",
          "Logging has been turned of."};
}

// Ways to make a log unwritable even for root, and to mend them again.
enum class Fault { kLogIsDirectory, kLogLeadsToFullDevice, kProgramDirMissing };

// For the missing-directory fault this names a child of the temporary directory that nothing has
// made yet; Mend creates it later, and it goes with its parent at the end.
QString ProgramDirFor(const QTemporaryDir& tmp, Fault fault) {
  return fault == Fault::kProgramDirMissing ? tmp.filePath("gone") : tmp.path();
}

// Returns whether the fault is really in place, so a test stops here rather than pass against a
// healthy log.
bool Break(const QString& programDir, Fault fault) {
  switch (fault) {
    case Fault::kLogIsDirectory:
      return QDir(programDir).mkdir("log.txt");
    case Fault::kLogLeadsToFullDevice:
      // A link can be made to a name that does not exist, so the device is checked first;
      // otherwise the link would dangle and the fault would be a different one.
      return QFile::exists("/dev/full") &&
             QFile::link("/dev/full", QDir(programDir).filePath("log.txt"));
    case Fault::kProgramDirMissing:
      // Nothing to do for this fault but confirm that the directory is absent.
      return !QFile::exists(programDir);
  }
  return false;
}

// Undoes Break with the same arguments. Afterwards the directory exists and holds no log.txt, so a
// log.txt seen later can only come from a write made after the mending.
bool Mend(const QString& programDir, Fault fault) {
  switch (fault) {
    case Fault::kLogIsDirectory:
      return QDir(programDir).rmdir("log.txt");
    case Fault::kLogLeadsToFullDevice:
      // Removes the link itself, not the device it leads to.
      return QFile::remove(QDir(programDir).filePath("log.txt"));
    case Fault::kProgramDirMissing:
      return QDir().mkdir(programDir);
  }
  return false;
}

}  // namespace

// Lets Fault travel through QtTest's data columns and QFETCH. The macro specialises a Qt template,
// so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Fault)

class TestLog : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Fixed texts need a fixed locale; the program itself uses the user's. A program
    // starts in "C" until it calls setlocale, which this test (no QApplication) never
    // does: asked, not set, since setting it would race QtTest's watchdog thread.
    QCOMPARE(std::string(std::setlocale(LC_ALL, nullptr)), std::string("C"));
  }

  // A record's lines go through one descriptor, each on disk as soon as it is written
  // (nothing the process would lose by dying), and the next record opens the log.txt
  // there is then.
  void oneDescriptorPerRecord() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/log.txt";
    Run run(dir.path());
    run.now = At(2024, 3, 5, 14, 7, 9);
    run.log.WriteSessionHeader({});
    QCOMPARE(OpenOn(path), 1);
    // The header's descriptor is still open here. Reading the line back through a second handle
    // shows that it has already left the process's own buffers.
    run.log.WriteCopied("/a/x", "/b/x");
    QVERIFY(ReadAll(path).endsWith("Copied : /a/x => /b/x\r\n"));
    run.log.WriteDeleted("/b/y");
    QCOMPARE(OpenOn(path), 1);
    QVERIFY(ReadAll(path).endsWith("Deleted : /b/y\r\n"));
    run.log.WriteTotals(1, 0);
    // The totals end the record and with it the descriptor. Were it still open, it would follow
    // the file through the rename below and the second record would land in log.old.
    QCOMPARE(OpenOn(path), 0);
    QVERIFY(QFile::rename(path, dir.path() + "/log.old"));
    run.log.WriteSessionHeader({});
    run.log.WriteTotals(0, 0);
    QCOMPARE(ReadAll(path),
             Lines({"", kSeparator, "Session date: 03/05/24 14:07:09.", "Total files copied : 0"}));
    QCOMPARE(ReadAll(dir.path() + "/log.old"),
             Lines({"", kSeparator, "Session date: 03/05/24 14:07:09.", "Copied : /a/x => /b/x",
                    "Deleted : /b/y", "Total files copied : 1"}));
    QCOMPARE(run.sink.messages, std::vector<std::string>{});
  }

  void copyRecord_data() {
    QTest::addColumn<bool>("automated");
    QTest::addColumn<bool>("escaped");
    QTest::addColumn<qint64>("filesCopied");
    QTest::addColumn<qint64>("directoriesCreated");
    QTest::addColumn<qint64>("filesFailed");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("attended, nothing acted on")
        << false << false << qint64(0) << qint64(0) << qint64(0)
        << Lines({"", kSeparator, "Session date: 03/05/24 14:07:09.", "Total files copied : 0"});
    // The files-copied line appears even at 0, but a zero count of directories or failures gets no
    // line: here 4 and 12 are printed and the 0 failures are not.
    QTest::newRow("attended, directories created")
        << false << false << qint64(4) << qint64(12) << qint64(0)
        << Lines({"", kSeparator, "Session date: 03/05/24 14:07:09.", "Total files copied : 4",
                  "Directories created : 12"});
    QTest::newRow("unattended names the item")
        << true << false << qint64(1) << qint64(1) << qint64(0)
        << Lines({"", kSeparator, "Automated session date: 03/05/24 14:07:09.",
                  "Item to synchronize : /home/ann/photos <=> /mnt/backup/photos",
                  "Total files copied : 1", "Directories created : 1"});
    QTest::newRow("failed rows counted last")
        << true << false << qint64(2) << qint64(1) << qint64(3)
        << Lines({"", kSeparator, "Automated session date: 03/05/24 14:07:09.",
                  "Item to synchronize : /home/ann/photos <=> /mnt/backup/photos",
                  "Total files copied : 2", "Directories created : 1", "Files failed : 3"});
    // The counts are nonzero on purpose: an aborted record ends with its one line and shows none
    // of them.
    QTest::newRow("stopped with Escape")
        << false << true << qint64(3) << qint64(2) << qint64(1)
        << Lines(
               {"", kSeparator, "Session date: 03/05/24 14:07:09.", "The operation was aborted."});
  }

  void copyRecord() {
    QFETCH(bool, automated);
    QFETCH(bool, escaped);
    QFETCH(qint64, filesCopied);
    QFETCH(qint64, directoriesCreated);
    QFETCH(qint64, filesFailed);
    QFETCH(QByteArray, expected);
    QTemporaryDir tmp;
    Run run(tmp.path());
    // Set after the log was built, so the log has to look at the run state when it writes, not
    // when it is constructed.
    run.state.Automated = automated;
    run.now = At(2024, 3, 5, 14, 7, 9);

    run.log.WriteSessionHeader("/home/ann/photos <=> /mnt/backup/photos");
    if (escaped) {
      run.log.WriteAborted();
    } else {
      run.log.WriteTotals(filesCopied, directoriesCreated, filesFailed);
    }

    QCOMPARE(ReadAll(tmp.filePath("log.txt")), expected);
    QVERIFY(run.sink.messages.empty() && run.sink.endRequests.empty());
  }

  void rowLines_data() {
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain paths") << QByteArray("/dst/Notes/a b.txt")
                                 << QByteArray("/src/Notes/a b.txt")
                                 << Lines({"Copied : /dst/Notes/a b.txt => /src/Notes/a b.txt",
                                           "Failed copy : /dst/Notes/a b.txt => /src/Notes/a b.txt",
                                           "Deleted : /src/Notes/a b.txt",
                                           "Failed delete : /src/Notes/a b.txt"});
    // Linux allows line breaks in names; one must not end a log line early.
    QTest::newRow("names holding line breaks")
        << QByteArray("/src/x\r\nTotal files copied : 0") << QByteArray("/dst/y\n")
        << Lines({"Copied : /src/x\\r\\nTotal files copied : 0 => /dst/y\\n",
                  "Failed copy : /src/x\\r\\nTotal files copied : 0 => /dst/y\\n",
                  "Deleted : /dst/y\\n", "Failed delete : /dst/y\\n"});
  }

  // Written without a session header, so each call stands alone. The copy lines name both paths
  // and the deletion lines just `to`; a line feed in a name comes out as a backslash and an n,
  // which keeps every record on one line.
  void rowLines() {
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, expected);
    QTemporaryDir tmp;
    Run run(tmp.path());

    run.log.WriteCopied(from.toStdString(), to.toStdString());
    run.log.WriteFailedCopy(from.toStdString(), to.toStdString());
    run.log.WriteDeleted(to.toStdString());
    run.log.WriteFailedDelete(to.toStdString());

    QCOMPARE(ReadAll(tmp.filePath("log.txt")), expected);
  }

  void nothingDoneRecord_data() {
    QTest::addColumn<bool>("insufficientSpace");
    QTest::addColumn<QByteArray>("statusLine");

    QTest::newRow("all up to date") << false << QByteArray("Status: All files are uptodate.");
    QTest::newRow("not enough space")
        << true
        << QByteArray("Status: Failed due to insufficient diskspace on destination disk(s).");
  }

  void nothingDoneRecord() {
    QFETCH(bool, insufficientSpace);
    QFETCH(QByteArray, statusLine);
    QTemporaryDir tmp;
    Run run(tmp.path());
    run.state.Automated = true;
    run.now = At(2023, 12, 31, 23, 59, 58);

    // One call writes the whole record, separator and date included, so no WriteSessionHeader
    // comes before it.
    run.log.WriteNothingDone("Photos", insufficientSpace);

    QCOMPARE(ReadAll(tmp.filePath("log.txt")),
             Lines({"", kSeparator, "Automated session date: 12/31/23 23:59:58.",
                    "Session name to synchronize : Photos", statusLine.constData(),
                    "Nothing was done."}));
  }

  // The time is left out only when hour, minute and second are all zero. The three later rows set
  // one of them each, so a check that skipped any of the three would fail.
  void dateLine_data() {
    QTest::addColumn<qint64>("when");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("midnight") << qint64(At(2024, 2, 29, 0, 0, 0))
                              << QByteArray("Session date: 02/29/24.");
    QTest::newRow("a second past midnight")
        << qint64(At(2024, 2, 29, 0, 0, 1)) << QByteArray("Session date: 02/29/24 00:00:01.");
    QTest::newRow("a minute past midnight")
        << qint64(At(2024, 2, 29, 0, 1, 0)) << QByteArray("Session date: 02/29/24 00:01:00.");
    QTest::newRow("an hour past midnight")
        << qint64(At(2024, 2, 29, 1, 0, 0)) << QByteArray("Session date: 02/29/24 01:00:00.");
  }

  void dateLine() {
    QFETCH(qint64, when);
    QFETCH(QByteArray, expected);
    QTemporaryDir tmp;
    Run run(tmp.path());
    run.now = static_cast<std::time_t>(when);

    run.log.WriteSessionHeader("");

    // The text begins with an empty line, so the pieces are a lone CR, the separator, the date
    // line and the empty rest; index 2 is the date, still carrying its CR.
    const QList<QByteArray> lines = ReadAll(tmp.filePath("log.txt")).split('\n');
    QCOMPARE(lines.size(), 4);  // three lines and the empty rest after the last LF
    QCOMPARE(lines[2], expected + '\r');
  }

  // The program's own conversion shows the zone the process runs in: three hours east of
  // UTC here, set in a child process of this test.
  void dateLineInTheProcessZone() {
    // POSIX zone strings count hours west of UTC, so -3 means three hours east: 11:07:09 becomes
    // 14:07:09.
    BQ_RUN_IN_CHILD({{"TZ", "XYZ-3"}});
    QCOMPARE(bq::FormatLogDateTime(At(2024, 3, 5, 11, 7, 9)), std::string("03/05/24 14:07:09"));
    // 21:00 UTC plus three hours is midnight of the next day, so the date moves on to the 29th and
    // the time is dropped; the midnight rule goes by local time.
    QCOMPARE(bq::FormatLogDateTime(At(2024, 2, 28, 21, 0, 0)), std::string("02/29/24"));
  }

  void recordsAppendToEarlierContent() {
    QTemporaryDir tmp;
    const QByteArray earlier = "earlier run\r\n";
    {
      QFile file(tmp.filePath("log.txt"));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(earlier);
    }
    {
      Run first(tmp.path());
      first.now = At(2024, 3, 5, 9, 0, 0);
      first.log.WriteSessionHeader("");
      first.log.WriteTotals(0, 0);
      // The clock moves between two records of one Run, so the second must show 09:30 and not a
      // time remembered from the first.
      first.now = At(2024, 3, 5, 9, 30, 0);
      first.log.WriteSessionHeader("");
      first.log.WriteTotals(1, 0);
    }
    Run next(tmp.path());
    next.state.Automated = true;
    next.now = At(2024, 3, 6, 0, 0, 0);
    next.log.WriteNothingDone("Photos", false);

    QCOMPARE(ReadAll(tmp.filePath("log.txt")),
             earlier + Lines({"", kSeparator, "Session date: 03/05/24 09:00:00.",
                              "Total files copied : 0", "", kSeparator,
                              "Session date: 03/05/24 09:30:00.", "Total files copied : 1", "",
                              kSeparator, "Automated session date: 03/06/24.",
                              "Session name to synchronize : Photos",
                              "Status: All files are uptodate.", "Nothing was done."}));
  }

  void noHandleHeldBetweenLines() {
    QTemporaryDir tmp;
    Run run(tmp.path());

    run.log.WriteToLog("first");
    // An open descriptor follows a renamed file, so a handle kept after "first" would send
    // "second" to log.old.
    QVERIFY(QFile::rename(tmp.filePath("log.txt"), tmp.filePath("log.old")));
    run.log.WriteToLog("second");

    QCOMPARE(ReadAll(tmp.filePath("log.old")), Lines({"first"}));
    QCOMPARE(ReadAll(tmp.filePath("log.txt")), Lines({"second"}));
  }

  // QtTest pairs a test with the slot of the same name plus _data, so both fault tests need one of
  // their own though they share the rows.
  void attendedFailureTurnsLoggingOff_data() { AddFaultRows(); }

  void attendedFailureTurnsLoggingOff() {
    QFETCH(Fault, fault);
    QTemporaryDir tmp;
    const QString programDir = ProgramDirFor(tmp, fault);
    QVERIFY(Break(programDir, fault));
    Run run(programDir);

    run.log.WriteToLog("first");
    QCOMPARE(run.sink.messages, DiskErrorBoxes(programDir));
    QVERIFY(run.log.LoggingOff());

    // Still broken, but no box may be added: the count stays at the two from the first failure.
    run.log.WriteToLog("second");
    QCOMPARE(run.sink.messages.size(), size_t(2));

    // Once off, logging stays off even when the log could be written again.
    QVERIFY(Mend(programDir, fault));
    run.log.WriteToLog("third");
    run.log.WriteSessionHeader("");
    // Mending left no log.txt, so its absence shows that neither the plain line nor the header was
    // written.
    QVERIFY(!QFile::exists(QDir(programDir).filePath("log.txt")));
    QCOMPARE(run.sink.messages.size(), size_t(2));
  }

  void unattendedFailureDropsOnlyThatLine_data() { AddFaultRows(); }

  void unattendedFailureDropsOnlyThatLine() {
    QFETCH(Fault, fault);
    QTemporaryDir tmp;
    const QString programDir = ProgramDirFor(tmp, fault);
    QVERIFY(Break(programDir, fault));
    Run run(programDir);
    run.state.Automated = true;

    run.log.WriteToLog("lost");
    QVERIFY(run.sink.messages.empty() && run.sink.endRequests.empty());
    // Logging is still on, so the same Run tries again at its next line, and that line must reach
    // the mended log.
    QVERIFY(!run.log.LoggingOff());

    QVERIFY(Mend(programDir, fault));
    run.log.WriteToLog("kept");
    QCOMPARE(ReadAll(QDir(programDir).filePath("log.txt")), Lines({"kept"}));
    QVERIFY(run.sink.messages.empty() && run.sink.endRequests.empty());
  }

  void failedWriteLeavesEarlierContentWhole() {
    QTemporaryDir tmp;
    const QByteArray earlier =
        Lines({"", kSeparator, "Session date: 03/05/24.", "Copied : a => b"});
    {
      QFile file(tmp.filePath("log.txt"));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(earlier);
    }
    Run run(tmp.path());

    // A file-size limit a few bytes past the end makes the kernel take part of the line
    // and refuse the rest, as a disk that fills up halfway through the write does.
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // back without privileges.
    rlimit tight = saved;
    // Leaves room for four more bytes: the kernel can take "Copi" and must refuse the rest of the
    // line.
    tight.rlim_cur = static_cast<rlim_t>(earlier.size() + 4);
    // Passing the limit raises SIGXFSZ, which kills the process by default; ignored, it lets the
    // write fail with an error the log can handle.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    const bool limited = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
    if (limited) {
      run.log.WriteToLog("Copied : /src/long name.txt => /dst/long name.txt");
      ::setrlimit(RLIMIT_FSIZE, &saved);
    }
    // Put back before QSKIP, which returns from the test, so that the handler is restored on
    // either path.
    std::signal(SIGXFSZ, previousHandler);
    if (!limited) {
      QSKIP("cannot set a file-size limit here");
    }

    // The part of the line that did get in must be gone again, leaving neither a fragment nor a
    // missing line end for the next record to follow.
    QCOMPARE(ReadAll(tmp.filePath("log.txt")), earlier);
    QCOMPARE(run.sink.messages, DiskErrorBoxes(tmp.path()));
  }

 private:
  // A plain private function rather than a slot, so QtTest does not run it as a test. The column's
  // name must match the variable that the tests name in QFETCH.
  static void AddFaultRows() {
    QTest::addColumn<Fault>("fault");
    QTest::newRow("log.txt is a directory") << Fault::kLogIsDirectory;
    QTest::newRow("log.txt leads to a full device") << Fault::kLogLeadsToFullDevice;
    QTest::newRow("program directory missing") << Fault::kProgramDirMissing;
  }
};

// Runs the tests without an application object, so none is there to switch the process to the
// user's locale, which initTestCase relies on. The moc file is included because the Q_OBJECT class
// is defined in this source file.
QTEST_APPLESS_MAIN(TestLog)
#include "test_log.moc"

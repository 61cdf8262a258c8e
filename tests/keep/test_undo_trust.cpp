// What the undo and the expiry believe of a journal: they act only on what our run did,
// whatever a planted or edited journal names, and only on journals of the user's own.

#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "keep/keep_rig.h"
#include "keep/undo.h"
#include "support/narrow_calls_wrapper.h"
#include "support/private_trash.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

class TestUndoTrust : public QObject {
  Q_OBJECT

 private slots:
  void plantedJournalMovesNothingOutside_data();
  void plantedJournalMovesNothingOutside();
  void fileSwappedAfterTheLookStays();
  void expiryLeavesAnEntryTrashedAgain();
  void expiryWaitsForLocks_data();
  void expiryWaitsForLocks();
  void expiryRefusalLogged();
};

namespace {

FileFacts FactsOf(FileSystem& disk, const std::string& path) {
  FileFacts facts;
  disk.Examine(path, &facts);
  return facts;
}

// A journal in `journalDir` that says a run replaced `replaced` and deleted `deleted`,
// their old files kept under names outside any trash or in another program's entry.
void PlantJournal(FileSystem& disk, const std::string& journalDir, const std::string& replaced,
                  const std::string& deleted, const TrashSlot& keptReplaced,
                  const TrashSlot& keptDeleted) {
  std::unique_ptr<JournalWriter> writer;
  QVERIFY(JournalWriter::Start(disk, journalDir, kBaseTime, "planted", &writer).ok());
  const uint64_t replace = writer->Intend(JournalAction::kReplace, replaced, replaced + ".src",
                                          keptReplaced, FactsOf(disk, keptReplaced.file));
  writer->Done(replace, FactsOf(disk, replaced));
  const uint64_t remove = writer->Intend(JournalAction::kDelete, deleted, {}, keptDeleted,
                                         FactsOf(disk, keptDeleted.file));
  writer->Done(remove, {});
  writer->End();
}

// Another file of the same bytes, size and time under the name of the file `victim`
// just before the move that would take `victim` away: after every look of the undo's
// before the move, where only a look at what the move took can tell.
class SwapBeforeMove : public NarrowCallsWrapper {
 public:
  using NarrowCallsWrapper::NarrowCallsWrapper;
  std::string victim;
  uint64_t impostor = 0;

  FsStatus MoveTo(const std::string& path, const std::string& newPath) override {
    if (path == victim) {
      victim.clear();
      struct stat st {};
      lstat(path.c_str(), &st);
      const std::string bytes = ReadAll(path);
      fs::rename(path, path + ".run");
      std::ofstream(path, std::ios::binary) << bytes;
      const struct timespec times[2] = {st.st_mtim, st.st_mtim};
      utimensat(AT_FDCWD, path.c_str(), times, 0);
      struct stat made {};
      lstat(path.c_str(), &made);
      impostor = made.st_ino;
    }
    return NarrowCallsWrapper::MoveTo(path, newPath);
  }
};

}  // namespace

void TestUndoTrust::plantedJournalMovesNothingOutside_data() {
  QTest::addColumn<QString>("owner");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("said");
  QTest::newRow("the user's own journal")
      << "user" << 1 << "Left as it was: DST/x (the old file is no longer in the trash)";
  QTest::newRow("another user's journal") << "other" << 1 << "is not yours, or others may write";
  QTest::newRow("a journal directory others may write")
      << "open directory" << 1 << "The journal directory HOME/journal is not yours";
}

// Planted records name, as kept old files, files outside any trash and an entry of
// another program's in the trash: neither the undo nor the expiry moves or removes any.
void TestUndoTrust::plantedJournalMovesNothingOutside() {
  QFETCH(QString, owner);
  QFETCH(int, exitCode);
  QFETCH(QString, said);
  if (owner != "user" && geteuid() != 0)
    QSKIP("only root can give a journal to another user");
  KeepRig rig("", "x:2:1");
  const std::string outside = rig.dir.path().toStdString() + "/outside";
  WriteFile(outside + "/victim", 4, kBaseTime);
  WriteFile(outside + "/victim.trashinfo", 1, kBaseTime);
  WriteFile(rig.homeTrash + "/files/foreign", 3, kBaseTime);
  fs::create_directories(rig.homeTrash + "/info");
  std::ofstream(rig.homeTrash + "/info/foreign.trashinfo")
      << "[Trash Info]\nPath=/elsewhere/foreign\nDeletionDate=2001-01-01T00:00:00\n";
  const std::string journalDir = JournalDirOf(rig.home);
  PlantJournal(rig.posix, journalDir, rig.destination + "/x", rig.destination + "/y",
               {outside + "/victim", outside + "/victim.trashinfo", {}},
               {rig.homeTrash + "/files/foreign", rig.homeTrash + "/info/foreign.trashinfo", {}});
  if (owner == "other") {
    for (const std::string& journal : rig.Journals())
      QVERIFY(chown(journal.c_str(), 65534, 65534) == 0);
  } else if (owner == "open directory") {
    fs::permissions(journalDir, fs::perms(0777));
  }
  const QStringList before = Snapshot(rig.dir.path().toStdString());

  QProcess undo;
  undo.setProcessEnvironment(WithTrashIn(rig.dir.path()));
  undo.setProcessChannelMode(QProcess::MergedChannels);
  undo.start(BQ_UNDO_BINARY, {"--log-dir", QString::fromStdString(rig.home)});
  QVERIFY(undo.waitForFinished(-1));
  QString output = QString::fromLocal8Bit(undo.readAll());
  output.replace(QString::fromStdString(rig.destination), "DST");
  output.replace(QString::fromStdString(rig.home), "HOME");
  QVERIFY2(output.contains(said), qPrintable(output));
  QCOMPARE(undo.exitCode(), exitCode);
  QCOMPARE(ExpireKept(rig.posix, journalDir, std::time(nullptr) + 40 * 86400, 30), int64_t{0});
  // The log and the journal directory may change; nothing else does.
  const QRegularExpression ours("^home/");
  QStringList after = Snapshot(rig.dir.path().toStdString());
  after.removeIf([&](const QString& line) { return ours.match(line).hasMatch(); });
  QStringList expected = before;
  expected.removeIf([&](const QString& line) { return ours.match(line).hasMatch(); });
  QCOMPARE(after, expected);
}

// A file put under the run's name after the undo looked at it, of the same size and
// time, is not the run's: the undo puts it back and says so.
void TestUndoTrust::fileSwappedAfterTheLookStays() {
  KeepRig rig("new:3:5", "");
  rig.Run(SyncMethodKind::kOneWay);
  rig.Finish();
  const std::string made = rig.destination + "/new";
  SwapBeforeMove disk(&rig.posix);
  disk.victim = made;
  Trash trash(disk, rig.dataHome);
  JournalRun run;
  QVERIFY(FindRunToUndo(disk, JournalDirOf(rig.home), &run));
  const UndoReport report = UndoRun(disk, trash, run, false, {}, std::time(nullptr));
  QVERIFY(disk.victim.empty());
  QCOMPARE(report.left, int64_t{1});
  QCOMPARE(report.removed, int64_t{0});
  QCOMPARE(report.lines,
           std::vector<std::string>{"Left as it was: " + made + " (changed since the run)"});
  struct stat st {};
  QVERIFY(lstat(made.c_str(), &st) == 0);
  QCOMPARE(static_cast<uint64_t>(st.st_ino), disk.impostor);
  QVERIFY(!TrashContents(rig.homeTrash).count(made));
}

// An entry the user put back and trashed again has an info of its own: the expiry of our
// run leaves it, and takes what is still ours.
void TestUndoTrust::expiryLeavesAnEntryTrashedAgain() {
  KeepRig rig("a:3:5", "a:2:1;gone:4");
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  const std::string gone = rig.destination + "/gone";
  const TrashEntry entry = TrashContents(rig.homeTrash).at(gone);
  const std::string info =
      rig.homeTrash + "/info/" + fs::path(entry.file).filename().string() + ".trashinfo";
  fs::rename(entry.file, gone);
  fs::remove(info);
  std::ofstream(info) << "[Trash Info]\nPath=" << PercentEncode(gone)
                      << "\nDeletionDate=2031-05-06T07:08:09\n";
  fs::rename(gone, entry.file);

  QCOMPARE(ExpireKept(rig.posix, JournalDirOf(rig.home), std::time(nullptr) + 31 * 86400, 30),
           int64_t{1});
  const std::map<std::string, TrashEntry> left = TrashContents(rig.homeTrash);
  QCOMPARE(left.size(), size_t{1});
  QCOMPARE(left.at(gone).described, entry.described);
}

void TestUndoTrust::expiryWaitsForLocks_data() {
  QTest::addColumn<QString>("held");
  QTest::newRow("the run still going on") << "journal";
  QTest::newRow("an undo of these runs") << "directory";
  QTest::newRow("a journal others may write") << "open journal";
}

// The expiry leaves a run that still holds its journal, every run while an undo holds
// their directory, and a journal others may write; once free, our run's entries go.
void TestUndoTrust::expiryWaitsForLocks() {
  QFETCH(QString, held);
  KeepRig rig("a:3:5", "a:2:1;gone:4");
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  const std::string journalDir = JournalDirOf(rig.home);
  const std::string journal = rig.Journals().at(0);
  const std::time_t later = std::time(nullptr) + 31 * 86400;
  {
    std::unique_ptr<FileLock> lock;
    if (held == "open journal")
      fs::permissions(journal, fs::perms(0622));
    else
      QVERIFY(rig.posix.LockFile(held == "journal" ? journal : journalDir, &lock).ok());
    QCOMPARE(ExpireKept(rig.posix, journalDir, later, 30), int64_t{0});
    QCOMPARE(TrashContents(rig.homeTrash).size(), size_t{2});
    QVERIFY(fs::exists(journal));
  }
  fs::permissions(journal, fs::perms(0600));
  QCOMPARE(ExpireKept(rig.posix, journalDir, later, 30), int64_t{2});
  QVERIFY(TrashContents(rig.homeTrash).empty());
  QVERIFY(rig.Journals().empty());
}

// The copy's log says which journals its expiry did not believe.
void TestUndoTrust::expiryRefusalLogged() {
  KeepRig rig("a:3:5", "a:2:1");
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  fs::permissions(JournalDirOf(rig.home), fs::perms(0777));
  WriteFile(rig.source + "/b", 2, kBaseTime + 10);
  rig.window.activePage = Page::kDirectories;
  rig.Run(SyncMethodKind::kMasterSync);
  rig.Finish();
  const std::string log = ReadAll(rig.home + "/log.txt");
  QVERIFY2(log.find("The journal directory " + JournalDirOf(rig.home) +
                    " is not yours, or others may write to it: nothing it names leaves the "
                    "trash.") != std::string::npos,
           log.c_str());
}

QTEST_APPLESS_MAIN(TestUndoTrust)
#include "test_undo_trust.moc"

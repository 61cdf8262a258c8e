// Failures of the disk around projects.txt. CI runs as root, where permissions stop
// nothing, so most failures are injected through FaultFileSystem, which breaks one call
// of the real POSIX storage; a few are real (a missing ProgramDir, a directory where a
// file belongs, /dev/full, a FIFO).
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "projects/projects_messages.h"

using namespace bq::testing;

namespace {

// Kept as QByteArray so that they can stand directly in the QList<QByteArray> values compared with
// f.sink.Messages().
const QByteArray kUpdate = bq::kUpdateProjectsFileMessage;
const QByteArray kReadError = bq::kReadProjectsErrorMessage;
const QByteArray kConvertError = bq::kConvertProjectsErrorMessage;

// A tree whose file is a few hundred bytes, so a write budget can cut it anywhere.
void FillTree(bq::ProjectTree* tree) {
  // Three projects with three pairs each. The text must stay longer than 200 bytes, which
  // saveFails checks, or its fixed write budgets would no longer run out inside the file.
  for (int p = 0; p < 3; ++p) {
    bq::ProjectNode* project = tree->AppendProject("Project " + std::to_string(p));
    for (int k = 0; k < 3; ++k) {
      tree->AppendPair(project, "/src/" + std::to_string(k) + " <=> /dst/" + std::to_string(k),
                       "*.*", "*.o");
    }
  }
}

// One entry: the project Old with no pairs. It shares no project with FillTree, so a partly
// replaced file cannot pass for it.
const std::string kOldProjects = Crlf({kHeader, "1", "Old", "0"});

}  // namespace

// QTest runs the private slots as tests, and a slot ending in _data fills the table of rows for
// the slot it is named after. The class has no fields, so armed faults and collected messages end
// with the fixture of one test or row.
class ProjectsFileFailuresTest : public QObject {
  Q_OBJECT

 private slots:
  // Nothing is injected here. The message is spelled out in full, path included, so a change of
  // its wording shows up, while the tests below take the text from SaveProjectsErrorMessage().
  void saveIntoMissingDirectory() {
    FileFixture f("/nonexistent-bramblequist-dir/sub");
    FillTree(&f.tree);
    f.file.SaveProjects();
    QCOMPARE(f.sink.Messages(),
             QList<QByteArray>{"There was a serious disk error. Attempted to create file "
                               "/nonexistent-bramblequist-dir/sub/projects.txt"});
    QVERIFY(f.sink.endRequests.empty());
  }

  // Each row breaks one step of a save. An error of 0 and a write budget of -1 mean that the step
  // works.
  void saveFails_data() {
    QTest::addColumn<int>("createError");
    QTest::addColumn<qint64>("writeBudget");
    QTest::addColumn<int>("closeError");
    QTest::addColumn<int>("renameError");
    QTest::newRow("cannot create") << EACCES << qint64(-1) << 0 << 0;
    QTest::newRow("disk full at once") << 0 << qint64(0) << 0 << 0;
    QTest::newRow("disk full after the header") << 0 << qint64(30) << 0 << 0;
    QTest::newRow("disk full in the middle") << 0 << qint64(150) << 0 << 0;
    // The size is known only after a save has run, so -2 is a mark that saveFails turns into the
    // real size less one.
    QTest::newRow("disk full at the last byte") << 0 << qint64(-2) << 0 << 0;  // size - 1
    QTest::newRow("error at close (NFS, delayed allocation)") << 0 << qint64(-1) << EIO << 0;
    QTest::newRow("rename refused") << 0 << qint64(-1) << 0 << EXDEV;
  }
  void saveFails() {
    QFETCH(int, createError);
    QFETCH(qint64, writeBudget);
    QFETCH(int, closeError);
    QFETCH(int, renameError);
    FileFixture f;
    FillTree(&f.tree);
    // A first save without faults gives the complete bytes, used below for the size and for
    // checking the later save. The old file then takes its place, so that a failed save has
    // something to damage.
    f.file.SaveProjects();
    const std::string full = f.ProjectsBytes();
    QVERIFY(full.size() > 200);
    f.WriteProjects(kOldProjects);

    f.fault.createError = createError;
    // If the whole file were 400 bytes, -2 would become 399, and only the last byte would fail to
    // be written.
    f.fault.writeBudget = writeBudget == -2 ? static_cast<int64_t>(full.size()) - 1 : writeBudget;
    f.fault.closeError = closeError;
    f.fault.renameError = renameError;
    f.file.SaveProjects();
    QCOMPARE(f.sink.Messages(), QList<QByteArray>{B(bq::SaveProjectsErrorMessage(f.dir))});
    QVERIFY(f.sink.endRequests.empty());
    QCOMPARE(B(f.ProjectsBytes()), B(kOldProjects));           // the old file is whole
    QCOMPARE(DirEntries(f.dir), QStringList{"projects.txt"});  // and nothing beside it

    // The next save, on a disk that works again, writes the whole tree.
    f.fault.Reset();
    // Without this the message of the failed save would still be in the sink, and the check for
    // silence below would fail.
    f.sink.Clear();
    f.file.SaveProjects();
    QVERIFY(f.sink.messages.empty());
    QCOMPARE(B(f.ProjectsBytes()), B(full));
  }

  // The caption "Filter" carries no mask in parentheses, which the save reports. A budget of 0
  // lets the file be created and fails its first bytes, so both messages appear, the filter one
  // first.
  void saveShowsFilterMessagesBeforeAWriteFailure() {
    FileFixture f;
    QVERIFY(BuildTree({"0 P", "1 /a <=> /b", "2 Filter", "2 Exclude ()"}, &f.tree));
    f.fault.writeBudget = 0;
    f.file.SaveProjects();
    QCOMPARE(f.sink.Messages(), (QList<QByteArray>{B(bq::kIncorrectFilterMessage),
                                                   B(bq::SaveProjectsErrorMessage(f.dir))}));
  }

  // Same tree as above, but the save stops at creating the file, before it complains about a
  // caption. The user sees the disk error alone.
  void saveCreateFailureShowsNoFilterMessage() {
    FileFixture f;
    QVERIFY(BuildTree({"0 P", "1 /a <=> /b", "2 Filter", "2 Exclude ()"}, &f.tree));
    f.fault.createError = ENOSPC;
    f.file.SaveProjects();
    QCOMPARE(f.sink.Messages(), QList<QByteArray>{B(bq::SaveProjectsErrorMessage(f.dir))});
  }

  // A save puts a new file in place of the old one by renaming, so the mode has to be carried
  // over; otherwise 0640 would turn into whatever new files get.
  void saveKeepsTheFilesMode() {
    FileFixture f;
    f.WriteProjects(kOldProjects);
    QVERIFY(::chmod(f.ProjectsTxt().c_str(), 0640) == 0);
    FillTree(&f.tree);
    f.file.SaveProjects();
    struct stat info;
    QVERIFY(::stat(f.ProjectsTxt().c_str(), &info) == 0);
    QCOMPARE(int(info.st_mode & 07777), 0640);
  }

  void savePassesOverStaleTemporaryNames() {
    // A crashed process of the same id left its temporary file, or someone planted a
    // link under the name: neither is opened.
    FileFixture f;
    // The save runs in this process, so getpid() gives the id it puts in its temporary names. With
    // numbers 0 and 1 taken, it has to move on to another.
    const std::string stem = f.ProjectsTxt() + ".tmp." + std::to_string(::getpid()) + ".";
    WriteBytes(stem + "0", "stale");
    // Writing through this link would fail with ENOSPC, so a save without messages shows that the
    // link was not followed.
    QVERIFY(::symlink("/dev/full", (stem + "1").c_str()) == 0);
    FillTree(&f.tree);
    f.file.SaveProjects();
    QVERIFY(f.sink.messages.empty());
    QCOMPARE(S(B(ReadBytes(stem + "0"))), std::string("stale"));
    QCOMPARE(DirEntries(f.dir).size(), 3);  // projects.txt and the two stale names
    f.fault.Reset();
    f.file.LoadProjects();
    QCOMPARE(f.tree.ProjectCount(), 3);
    // 3 projects and 3 x 3 pairs make 12; the filter nodes below the pairs are not counted as
    // entries.
    QCOMPARE(f.tree.EntryCount(), 12);
    QVERIFY(f.sink.messages.empty());
  }

  void devFullReportsTheFullDisk() {
    // The real kernel's full disk, through the POSIX writer.
    bq::PosixFileSystem storage;
    std::unique_ptr<bq::WritableFile> file;
    QVERIFY(storage.NewWritableFile("/dev/full", &file).ok());
    // /dev/full opens normally and refuses writes. The error has to come from Append itself, so
    // these 100 bytes may not wait in a buffer until Close.
    bq::FsStatus status = file->Append(std::string(100, 'x'));
    QVERIFY(!status.ok());
    QCOMPARE(status.error(), ENOSPC);
    QCOMPARE(status.path(), std::string("/dev/full"));
    file->Close();
  }

  void loadFails_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("projects.txt is a directory") << B("directory");
    QTest::newRow("projects.txt is a FIFO") << B("fifo");
    QTest::newRow("read error (EIO)") << B("eio");
    QTest::newRow("permission denied (EACCES)") << B("eacces");
  }
  void loadFails() {
    QFETCH(QByteArray, kind);
    FileFixture f;
    // A node from before the load, so that the count of 0 below proves that a failed load empties
    // the tree.
    f.tree.AppendProject("stale");
    if (kind == "directory")
      QVERIFY(::mkdir(f.ProjectsTxt().c_str(), 0755) == 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here.
    if (kind == "fifo")
      QVERIFY(::mkfifo(f.ProjectsTxt().c_str(), 0644) == 0);
    if (kind == "eio" || kind == "eacces") {
      // The file is present and well formed, so the injected error is the only reason for the load
      // to fail.
      f.WriteProjects(kOldProjects);
      f.fault.readError = kind == "eio" ? EIO : EACCES;
    }
    f.file.LoadProjects();  // a FIFO must not block here
    QCOMPARE(f.sink.Messages(), QList<QByteArray>{kReadError});
    QCOMPARE(f.tree.NodeCount(), 0);
    QVERIFY(f.sink.endRequests.empty());
  }

  void conversionFails_data() {
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("fault");
    // In the old layout a pair is a single line with no mask lines after it. The 2 counts Work and
    // its pair.
    const QByteArray old = B(Crlf({"[Total Entries]", "2", "Work", "1", "/a <=> /b"}));
    QTest::newRow("entry count not a number") << B(Crlf({"old", "two", "Work", "0"})) << B("");
    QTest::newRow("pair count not a number")
        << B(Crlf({"old", "2", "Work", "one", "/a <=> /b"})) << B("");
    // The file claims 999999999 entries and holds one project. The conversion has to give up
    // rather than fill in the rest.
    QTest::newRow("count needs too much made up")
        << B(Crlf({"old", "999999999", "Work", "0"})) << B("");
    QTest::newRow("old file unreadable on the second read") << old << B("read");
    QTest::newRow("tmpfile.dat cannot be created") << old << B("create");
    QTest::newRow("tmpfile.dat is a directory") << old << B("directory");
    QTest::newRow("disk full writing tmpfile.dat") << old << B("full");
    QTest::newRow("error closing tmpfile.dat") << old << B("close");
    QTest::newRow("tmpfile.dat cannot replace projects.txt") << old << B("rename");
  }
  void conversionFails() {
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, fault);
    FileFixture f;
    f.WriteProjects(S(old));
    if (fault == "read") {
      f.fault.readError = EIO;
      // The first read is the load, which finds the old layout; the second is the conversion
      // reading the file again. Failing from call 2 lets the load get as far as converting.
      f.fault.readErrorFromCall = 2;
    }
    if (fault == "create")
      f.fault.createError = EROFS;
    if (fault == "directory")
      QVERIFY(::mkdir(f.TmpfileDat().c_str(), 0755) == 0);
    if (fault == "full")
      f.fault.writeBudget = 20;
    if (fault == "close")
      f.fault.closeError = EIO;
    // EIO, not EXDEV: conversionThroughSymbolicLink expects a conversion to succeed despite EXDEV.
    if (fault == "rename")
      f.fault.renameError = EIO;

    f.file.LoadProjects();
    QCOMPARE(f.sink.Messages(), (QList<QByteArray>{kUpdate, kConvertError}));
    // Unlike a failed save, a failed conversion asks the program to end, with a code that must not
    // be 0, since 0 would report success.
    QCOMPARE(f.sink.EndRequests(), QList<int>{bq::kExitFatal});
    QVERIFY(bq::kExitFatal != 0);
    QCOMPARE(B(f.ProjectsBytes()), old);  // never damaged
    QCOMPARE(f.tree.NodeCount(), 0);
    QCOMPARE(f.fault.readCalls, 2);  // load and convert; never loaded again
    // The directory was there before the load and has to survive it; in the other rows a partly
    // written tmpfile.dat must be gone.
    const QStringList left = fault == "directory" ? QStringList{"projects.txt", "tmpfile.dat"}
                                                  : QStringList{"projects.txt"};
    QCOMPARE(DirEntries(f.dir), left);
  }
};

int RunProjectsFileFailuresTest(int argc, char** argv) {
  ProjectsFileFailuresTest test;
  // qExec returns the number of failed tests, so 0 means that all passed.
  return QTest::qExec(&test, argc, argv);
}

#include "test_projects_file_failures.moc"

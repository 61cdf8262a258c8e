// FileSystem::WriteFileAtomically on real temporary directories: what it leaves on the
// disk, the calls it makes, and every failure a disk can give, injected through
// FaultFileSystem.
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "posix/posix_file_system.h"
#include "support/fault_file_system.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so comparing with a non-empty expected
// text also fails when the file is missing.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The stream is a temporary that dies at the end of the statement, so the bytes are flushed and
// the file closed before the write under test begins.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Directory iteration has no fixed order, hence the sort. Dot files are listed too, so a temporary
// left behind under any name breaks a comparison with the one expected name.
QStringList Names(const std::string& dir) {
  QStringList names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names << QString::fromStdString(entry.path().filename().string());
  names.sort();
  return names;
}

// The real file system, telling which calls the write made and on which paths.
class CallLog : public NarrowCallsWrapper {
 public:
  using NarrowCallsWrapper::NarrowCallsWrapper;
  // Filled in call order. Each override logs before it forwards, so a call that fails is still
  // recorded.
  std::vector<std::string> calls;
  FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<WritableFile>* file,
                             std::string* tempPath) override {
    calls.push_back("temporary beside " + target);
    return NarrowCallsWrapper::NewTempFileBeside(target, file, tempPath);
  }
  FsStatus RenameFile(const std::string& from, const std::string& to) override {
    calls.push_back("rename to " + to);
    return NarrowCallsWrapper::RenameFile(from, to);
  }
  FsStatus SyncDirectory(const std::string& dir) override {
    calls.push_back("sync " + dir);
    return NarrowCallsWrapper::SyncDirectory(dir);
  }
};

}  // namespace

class TestAtomicWrite : public QObject {
  Q_OBJECT

 private slots:
  void writesAndReplacesWithNothingBeside() {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/data.txt";
    PosixFileSystem posix;
    QVERIFY(posix.WriteFileAtomically(file, "first").ok());
    QCOMPARE(Contents(file), std::string("first"));
    // The mode is changed between the two writes so that the second has something particular to
    // carry over: 0640 differs from 0600, usual for temporary files, and from 0644, usual under a
    // umask of 022.
    QVERIFY(::chmod(file.c_str(), 0640) == 0);
    QVERIFY(posix.WriteFileAtomically(file, std::string(100000, 'x')).ok());
    QCOMPARE(Contents(file), std::string(100000, 'x'));
    struct stat info;
    QVERIFY(::stat(file.c_str(), &info) == 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    QCOMPARE(int(info.st_mode & 07777), 0640);  // the old file's mode
    QCOMPARE(Names(dir.path().toStdString()), QStringList{"data.txt"});
  }

  void replacesALinkItself() {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Put(root + "/elsewhere", "old");
    // The link's target is relative, so it resolves inside the temporary directory, next to the
    // link.
    QVERIFY(::symlink("elsewhere", (root + "/link").c_str()) == 0);
    PosixFileSystem posix;
    QVERIFY(posix.WriteFileAtomically(root + "/link", "new").ok());
    // is_symlink looks at the name without following it. The new bytes must stand in a regular
    // file there, while the file the link pointed to keeps its old ones.
    QVERIFY(!fs::is_symlink(root + "/link"));
    QCOMPARE(Contents(root + "/link"), std::string("new"));
    QCOMPARE(Contents(root + "/elsewhere"), std::string("old"));
  }

  void syncsTheDirectoryAfterTheRename() {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    PosixFileSystem posix;
    CallLog log(&posix);
    // The write is called on the log, not on the PosixFileSystem, so that the steps it takes pass
    // through the overrides.
    QVERIFY(log.WriteFileAtomically(root + "/data.txt", "bytes").ok());
    // The whole list is compared, so order and number both count. The directory sync has to come
    // last because it is what makes the renamed entry durable; synced earlier, it would not cover
    // the rename.
    QCOMPARE(log.calls,
             (std::vector<std::string>{"temporary beside " + root + "/data.txt",
                                       "rename to " + root + "/data.txt", "sync " + root}));
  }

  void aMissingDirectoryFailsAndAsksForNoBytes() {
    PosixFileSystem posix;
    bool asked = false;
    // This form takes a function that supplies the bytes. With no directory to hold the temporary
    // file, the write must stop with ENOENT before it calls that function.
    const FsStatus status =
        posix.WriteFileAtomically("/nonexistent-bramblequist-dir/data.txt", [&] {
          asked = true;
          return std::string_view("bytes");
        });
    QCOMPARE(status.error(), ENOENT);
    QVERIFY(!asked);
  }

  // Each row names a step to break and the error expected back. The number after "full" is how
  // many bytes may be written before the disk counts as full.
  void failureKeepsTheOldFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("error");
    QTest::newRow("cannot create") << "create" << EACCES;
    QTest::newRow("disk full at once") << "full 0" << ENOSPC;
    QTest::newRow("disk full in the middle") << "full 50" << ENOSPC;
    QTest::newRow("error at close") << "close" << EIO;
    QTest::newRow("rename refused") << "rename" << EXDEV;
  }
  void failureKeepsTheOldFile() {
    QFETCH(QString, fault);
    QFETCH(int, error);
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Put(root + "/data.txt", "old");
    PosixFileSystem posix;
    FaultFileSystem faults(&posix);
    // For "full 50", mid(5) skips "full " and leaves 50, so the budget runs out halfway through
    // the 100 bytes written below. The last branch takes the "rename" row.
    if (fault == "create")
      faults.createError = error;
    else if (fault.startsWith("full"))
      faults.writeBudget = fault.mid(5).toLongLong();
    else if (fault == "close")
      faults.closeError = error;
    else
      faults.renameError = error;
    // Declared outside the lambda because the returned string_view only points at these bytes,
    // which must outlive the call.
    const std::string bytes(100, 'n');
    int asked = 0;
    const FsStatus status = faults.WriteFileAtomically(root + "/data.txt", [&] {
      ++asked;
      return std::string_view(bytes);
    });
    QCOMPARE(status.error(), error);
    // The temporary file is created before the bytes are requested, so a failed create never asks.
    // In the other rows they are asked for exactly once.
    QCOMPARE(asked, fault == "create" ? 0 : 1);
    QCOMPARE(Contents(root + "/data.txt"), std::string("old"));
    // The temporary file must be gone after the failure, whichever step broke.
    QCOMPARE(Names(root), QStringList{"data.txt"});
  }

  // Here an error does not mean that the old file survived: the rename is already done when the
  // sync fails, so the caller gets EIO while the name holds the new bytes.
  void aFailedDirectorySyncIsReportedWithTheNewFileNamed() {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Put(root + "/data.txt", "old");
    PosixFileSystem posix;
    FaultFileSystem faults(&posix);
    faults.syncError = EIO;
    QCOMPARE(faults.WriteFileAtomically(root + "/data.txt", "new").error(), EIO);
    QCOMPARE(Contents(root + "/data.txt"), std::string("new"));
    QCOMPARE(Names(root), QStringList{"data.txt"});
  }
};

QTEST_APPLESS_MAIN(TestAtomicWrite)
#include "test_atomic_write.moc"

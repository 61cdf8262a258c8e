// The copy of one regular file by the real file system: what it reads, what it leaves.
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "posix/posix_file_system.h"
#include "support/copy_rig.h"

using namespace bq;
using namespace bq::testing;

namespace {

constexpr uid_t kNobody = 65534;

struct stat StatOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0)
    st.st_mode = 0;
  return st;
}

// Runs `body` in a child process as an ordinary user; its result is the child's exit
// code. The child never returns into the test.
int AsOrdinaryUser(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
      _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream one(a, std::ios::binary), two(b, std::ios::binary);
  std::vector<char> x(1 << 20), y(1 << 20);
  while (one && two) {
    one.read(x.data(), static_cast<std::streamsize>(x.size()));
    two.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (one.gcount() != two.gcount() || !std::equal(x.begin(), x.begin() + one.gcount(), y.begin()))
      return false;
  }
  return one.eof() && two.eof();
}

// Writes `length` bytes of 'd' at `offset`.
void WriteAt(int fd, int64_t offset, int64_t length) {
  const std::string data(static_cast<size_t>(length), 'd');
  QCOMPARE(pwrite(fd, data.data(), data.size(), offset), ssize_t(length));
}

}  // namespace

class TestFileCopy : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void fifoSourceIsRefusedAtOnce();
  void holesStay_data();
  void holesStay();
  void sourceEndingBeforeItsSizeFails();
  void ordinaryUser_data();
  void ordinaryUser();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::string root_;
  PosixFileSystem fs_;
};

void TestFileCopy::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  root_ = dir_->path().toStdString();
  // An ordinary user must reach the files of the cases that run as one.
  QVERIFY(chmod(root_.c_str(), 0777) == 0);
}

// A source that became a FIFO after the scan: an open that waits for a writer would
// hang the run for ever.
void TestFileCopy::fifoSourceIsRefusedAtOnce() {
  const std::string fifo = root_ + "/report.txt", target = root_ + "/copy.txt";
  QVERIFY(mkfifo(fifo.c_str(), 0644) == 0);
  // Nobody ever writes to it: a copy that waits for a writer hangs the test, which
  // QtTest's watchdog ends and names.
  QCOMPARE(fs_.CopyFile(fifo, target, SeenFile::Absent()).error(), FsStatus::kNotRegularFile);
  QCOMPARE(StatOf(target).st_mode, mode_t{0});
}

void TestFileCopy::holesStay_data() {
  QTest::addColumn<QList<qint64>>("data");  // offset, length, offset, length, ...
  QTest::addColumn<qint64>("size");
  const qint64 mib = 1 << 20;
  QTest::newRow("data at both ends, a hole between")
      << QList<qint64>{0, 4096, 15 * mib, mib} << 16 * mib;
  QTest::newRow("a hole at the end") << QList<qint64>{0, 8192} << 16 * mib;
  QTest::newRow("a hole at the start") << QList<qint64>{12 * mib, 4096} << 16 * mib;
  QTest::newRow("nothing but a hole") << QList<qint64>{} << 16 * mib;
  QTest::newRow("no hole at all") << QList<qint64>{0, 3 * mib} << 3 * mib;
}

void TestFileCopy::holesStay() {
  QFETCH(QList<qint64>, data);
  QFETCH(qint64, size);
  const std::string source = root_ + "/image", target = root_ + "/copy";
  const int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  QVERIFY(fd >= 0);
  for (qsizetype i = 0; i + 1 < data.size(); i += 2)
    WriteAt(fd, data[i], data[i + 1]);
  QVERIFY(ftruncate(fd, size) == 0);
  close(fd);

  QVERIFY(fs_.CopyFile(source, target, SeenFile::Absent()).ok());
  const struct stat from = StatOf(source), to = StatOf(target);
  QCOMPARE(to.st_size, from.st_size);
  QVERIFY(SameBytes(target, source));
  // The copy takes no more room than its source, give or take a few blocks.
  QVERIFY2(to.st_blocks <= from.st_blocks + 64,
           qPrintable(QString("%1 blocks for %2").arg(to.st_blocks).arg(from.st_blocks)));
}

// A file whose size tells more than it holds, as the attribute files of /sys do: the
// bytes stop before the size, as when a file is cut short while it is copied.
void TestFileCopy::sourceEndingBeforeItsSizeFails() {
  const std::string source = "/sys/devices/system/cpu/online";
  const struct stat st = StatOf(source);
  if (!S_ISREG(st.st_mode) || st.st_size <= static_cast<off_t>(ReadAll(source).size()))
    QSKIP("no file here holds less than its size");
  const std::string target = root_ + "/online";
  QCOMPARE(fs_.CopyFile(source, target, SeenFile::Absent()).error(), FsStatus::kSourceChanged);
  QCOMPARE(StatOf(target).st_mode, mode_t{0});
}

void TestFileCopy::ordinaryUser_data() {
  QTest::addColumn<QString>("kind");  // "file" or "directory", copied or created
  QTest::addColumn<uint>("sourceMode");
  QTest::addColumn<bool>("sourceMine");  // the source belongs to the ordinary user
  QTest::addColumn<int>("targetMode");   // an existing target's mode; -1: no target
  QTest::addColumn<bool>("targetMine");
  QTest::addColumn<int>("error");
  QTest::addColumn<uint>("resultMode");  // of the copy or the created directory

  QTest::newRow("another's setuid program loses its setuid bit")
      << "file" << 04755u << false << -1 << false << 0 << 0755u;
  QTest::newRow("another's setgid program loses its setgid bit")
      << "file" << 02755u << false << -1 << false << 0 << 0755u;
  QTest::newRow("the user's own setuid program keeps it")
      << "file" << 04755u << true << -1 << false << 0 << 04755u;
  QTest::newRow("a file of the user's that is read-only stays")
      << "file" << 0644u << true << 0444 << true << EACCES << 0444u;
  QTest::newRow("a file the user may not write stays")
      << "file" << 0644u << true << 0644 << false << EACCES << 0644u;
  QTest::newRow("a file the user may write is replaced")
      << "file" << 0640u << true << 0600 << true << 0 << 0640u;
  QTest::newRow("a directory keeps what it gives others")
      << "directory" << 0750u << true << -1 << false << 0 << 0750u;
  QTest::newRow("a directory its creator may not fill is made fillable")
      << "directory" << 0555u << true << -1 << false << 0 << 0755u;
}

void TestFileCopy::ordinaryUser() {
  QFETCH(QString, kind);
  QFETCH(uint, sourceMode);
  QFETCH(bool, sourceMine);
  QFETCH(int, targetMode);
  QFETCH(bool, targetMine);
  QFETCH(int, error);
  QFETCH(uint, resultMode);
  if (geteuid() != 0)
    QSKIP("the cases switch to an ordinary user, which needs root");

  const std::string source = root_ + "/source", target = root_ + "/target";
  if (kind == "file")
    WriteFile(source, 4, kBaseTime);
  else
    QVERIFY(mkdir(source.c_str(), 0700) == 0);
  if (sourceMine)
    QVERIFY(chown(source.c_str(), kNobody, kNobody) == 0);
  QVERIFY(chmod(source.c_str(), sourceMode) == 0);
  if (targetMode >= 0) {
    WriteFile(target, 9, kBaseTime, 'o');
    if (targetMine)
      QVERIFY(chown(target.c_str(), kNobody, kNobody) == 0);
    QVERIFY(chmod(target.c_str(), targetMode) == 0);
  }

  const int result = AsOrdinaryUser([&] {
    const FsStatus status =
        kind == "file" ? fs_.CopyFile(source, target, SeenFile()) : fs_.CreateDir(target, source);
    return status.error() == error ? 0 : 1;
  });
  QCOMPARE(result, 0);
  const struct stat st = StatOf(target);
  QCOMPARE(st.st_mode & 07777, mode_t(resultMode));
  if (error == 0) {
    QCOMPARE(st.st_uid, kNobody);
    if (kind == "file")
      QCOMPARE(ReadAll(target), ReadAll(source));
  } else {
    QCOMPARE(ReadAll(target), std::string(9, 'o'));
  }
}

QTEST_APPLESS_MAIN(TestFileCopy)
#include "test_file_copy.moc"

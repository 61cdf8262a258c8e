// One undo at a time, and none of a run still going on, between real processes: the
// tools themselves, each held where the test wants it by SIGSTOP once it holds its lock.

#include <QProcess>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "keep/keep_rig.h"
#include "keep/undo.h"
#include "support/private_trash.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

class TestUndoLocks : public QObject {
  Q_OBJECT

 private slots:
  void twoUndosAtOnce();
  void undoDuringACopy();
};

namespace {

constexpr int kAttempts = 50;

// Whether the process `pid` holds the flock of `path`, as the system lists its locks.
bool HoldsLock(qint64 pid, const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" FLOCK ") != std::string::npos &&
        line.find(" " + std::to_string(pid) + " ") != std::string::npos &&
        line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The state letter of the process or thread whose stat file is `path` ('T' once
// stopped); 0 once it has ended.
char StateIn(const std::string& path) {
  std::ifstream stat(path);
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? 0 : text[paren + 2];
}

// The state of `pid` as a whole: 'T' once every one of its threads has stopped (a stop
// reaches the threads one by one, and a worker still running would change the trees),
// else the state of one still running; 0 once it has ended.
char StateOf(qint64 pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  const char leader = StateIn(dir + "/stat");
  if (leader != 'T')
    return leader;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(dir + "/task", error)) {
    const char state = StateIn(task.path().string() + "/stat");
    if (state != 'T' && state != 0)
      return state;
  }
  return error ? char{0} : 'T';
}

// Stops `child` once it holds the lock of `path`: true when it is stopped holding it,
// false when it ended (or let the lock go) first.
bool StopHolding(QProcess& child, const std::string& path) {
  const qint64 pid = child.processId();
  while (!HoldsLock(pid, path)) {
    if (child.state() == QProcess::NotRunning || child.waitForFinished(0))
      return false;
  }
  kill(static_cast<pid_t>(pid), SIGSTOP);
  char state;
  while ((state = StateOf(pid)) != 'T' && state != 'Z' && state != 0) {
  }
  return state == 'T' && HoldsLock(pid, path);
}

// Lets a stopped child go on and waits for its end.
void Resume(QProcess& child) {
  kill(static_cast<pid_t>(child.processId()), SIGCONT);
  QVERIFY(child.waitForFinished(-1));
}

std::string Layout(const std::string& stem, int files, const std::string& sizes) {
  std::string layout;
  for (int k = 0; k < files; ++k)
    layout += "d" + std::to_string(k / 50) + "/" + stem + std::to_string(k) + ":" + sizes + ";";
  return layout;
}

QStringList Trees(const std::string& source, const std::string& destination) {
  return Snapshot(source) + QStringList{"--"} + Snapshot(destination);
}

void StartUndo(QProcess& undo, const QString& dir, const std::string& home) {
  undo.setProcessEnvironment(WithTrashIn(dir));
  undo.start(BQ_UNDO_BINARY, {"--log-dir", QString::fromStdString(home)});
  QVERIFY(undo.waitForStarted());
}

}  // namespace

// A second undo started while the first holds the journals refuses, with a message and
// exit 1, and changes nothing; the first then puts the trees back as they were.
void TestUndoLocks::twoUndosAtOnce() {
  bool caught = false;
  for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
    KeepRig rig(Layout("f", 300, "3:5"), Layout("f", 300, "2:1") + "gone:4");
    const QStringList before = Trees(rig.source, rig.destination);
    rig.Run(SyncMethodKind::kMasterSync);
    rig.Finish();
    const std::string journals = JournalDirOf(rig.home);

    QProcess first;
    StartUndo(first, rig.dir.path(), rig.home);
    caught = StopHolding(first, journals);
    if (caught) {
      const QStringList between = Trees(rig.source, rig.destination);
      QProcess second;
      StartUndo(second, rig.dir.path(), rig.home);
      QVERIFY(second.waitForFinished(-1));
      QCOMPARE(second.exitCode(), 1);
      QCOMPARE(QString::fromLocal8Bit(second.readAllStandardError()),
               QString("Another undo of these runs is going on, or a copy is removing what old "
                       "runs kept: nothing was undone.\n"));
      QCOMPARE(Trees(rig.source, rig.destination), between);
      Resume(first);
    } else if (first.state() != QProcess::NotRunning) {
      QVERIFY(first.waitForFinished(-1));
    }
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(Trees(rig.source, rig.destination), before);
  }
  QVERIFY2(caught, "no undo was caught holding its lock");
}

// An undo of a copy still under way refuses the run and changes nothing; once the copy
// has ended, the undo puts the whole run back.
void TestUndoLocks::undoDuringACopy() {
  bool caught = false;
  for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
    QTemporaryDir dir;
    const std::string source = dir.path().toStdString() + "/src";
    const std::string destination = dir.path().toStdString() + "/dst";
    const std::string home = dir.path().toStdString() + "/home";
    BuildTree(source, Layout("f", 300, "3:5"));
    BuildTree(destination, Layout("f", 300, "2:1") + Layout("gone", 100, "1"));
    fs::create_directories(home);
    const QStringList before = Trees(source, destination);

    QProcess copy;
    QProcessEnvironment environment = WithTrashIn(dir.path());
    environment.insert("BRAMBLEQUIST_THREADS", "4");
    copy.setProcessEnvironment(environment);
    copy.setStandardOutputFile(QProcess::nullDevice());
    copy.setStandardErrorFile(QProcess::nullDevice());
    copy.start(BQ_COPY_BINARY,
               {"--method", "master", "--log-dir", QString::fromStdString(home),
                QString::fromStdString(source), QString::fromStdString(destination)});
    QVERIFY(copy.waitForStarted());
    // Held once its journal and the parts of its workers hold some records, and only
    // while it has not ended.
    std::string journal;
    while (journal.empty() && copy.state() != QProcess::NotRunning && !copy.waitForFinished(0)) {
      std::error_code error;
      uintmax_t size = 0;
      std::string found;
      for (const auto& file : fs::directory_iterator(home + "/journal", error)) {
        size += fs::file_size(file.path(), error);
        if (file.path().extension() == ".journal")
          found = file.path().string();
      }
      if (size > 4000)
        journal = found;
    }
    JournalRun run;
    PosixFileSystem disk;
    caught = !journal.empty() && StopHolding(copy, journal) && ReadJournal(disk, journal, &run) &&
             !run.ended;
    if (caught) {
      const QStringList during = Trees(source, destination);
      QProcess undo;
      StartUndo(undo, dir.path(), home);
      QVERIFY(undo.waitForFinished(-1));
      QCOMPARE(undo.exitCode(), 1);
      const QString said = QString::fromLocal8Bit(undo.readAllStandardError());
      QVERIFY2(said.startsWith("This run is still going on: the run of "), qPrintable(said));
      QCOMPARE(Trees(source, destination), during);
    }
    if (copy.state() != QProcess::NotRunning)
      Resume(copy);
    QCOMPARE(copy.exitCode(), 0);
    QProcess undo;
    StartUndo(undo, dir.path(), home);
    QVERIFY(undo.waitForFinished(-1));
    QCOMPARE(undo.exitCode(), 0);
    QCOMPARE(Trees(source, destination), before);
  }
  QVERIFY2(caught, "no copy was caught in the middle of its run");
}

QTEST_APPLESS_MAIN(TestUndoLocks)
#include "test_undo_locks.moc"

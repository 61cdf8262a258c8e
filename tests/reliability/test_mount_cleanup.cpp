// A test that dies (a crash, a time-out's kill, a sanitizer's abort) runs no destructor:
// the mounts it made must still go, as UnmountWhenGone promises.
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/unmount_when_gone.h"

using bq::testing::UnmountWhenGone;

namespace {

bool Mounted(const std::string& path) {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    if (line.find(" " + path + " ") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

class TestMountCleanup : public QObject {
  Q_OBJECT

 private slots:
  void mountGoesWithADeadProcess_data() {
    QTest::addColumn<bool>("dies");
    QTest::newRow("the process dies with it mounted") << true;
    QTest::newRow("the owner unmounts and mounts again") << false;
  }
  void mountGoesWithADeadProcess() {
    QFETCH(bool, dies);
    if (geteuid() != 0)
      QSKIP("mounting needs root");
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString();
    const pid_t child = fork();
    if (child == 0) {
      if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") != 0)
        _exit(2);
      UnmountWhenGone watch(path);
      if (!dies) {
        // Let go as an owner does, then mount again at the same place: the watcher of the
        // first mount must leave the second alone.
        umount2(path.c_str(), MNT_DETACH);
        watch = UnmountWhenGone();
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") != 0)
          _exit(2);
      }
      _exit(0);  // no destructor runs
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (dies) {
      // The watcher unmounts once it sees the end of the pipe, in its own time.
      while (Mounted(path)) {
      }
    } else {
      // The second mount belongs to nobody's watcher: it stays until it is let go here.
      QVERIFY(Mounted(path));
      QCOMPARE(umount2(path.c_str(), MNT_DETACH), 0);
    }
    QVERIFY(!Mounted(path));
  }
};

QTEST_GUILESS_MAIN(TestMountCleanup)
#include "test_mount_cleanup.moc"

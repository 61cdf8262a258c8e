// One window per user and data directory: a second start of the real program hands over
// to the open window, which comes to the front, and ends; an unattended run does not.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "app/single_window.h"
#include "posix/posix_file_system.h"
#include "support/wait_until.h"
#include "ui/main_window.h"

using namespace bq;
using namespace bq::testing;

namespace {

// The program started as a user would, in an environment of the child's own: the
// offscreen platform, where a start without arguments would end with "no display"
// unless it handed over.
struct Start {
  QTemporaryDir runtime;
  QTemporaryDir home;
  std::string HomePath() const { return QFile::encodeName(home.path()).toStdString(); }
  QString SocketPath() const {
    return SingleWindowSocketPath(QFile::encodeName(runtime.path()).toStdString(), {}, HomePath(),
                                  getuid());
  }
  int Run(const QStringList& arguments = {}) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("BRAMBLEQUIST_HOME", home.path());
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(environment);
    process.start(BQ_PROGRAM_BINARY, arguments);
    if (!process.waitForStarted())
      qFatal("cannot start the program");
    // The open window answers from this process's event loop.
    WaitUntil([&] { return process.state() == QProcess::NotRunning; });
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
};

}  // namespace

class SingleWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void socketPathFitsAnAddress_data();
  void socketPathFitsAnAddress();
  void secondStartRaisesTheFirst();
  void unattendedRunGoesOnBeside();
};

void SingleWindowTest::socketPathFitsAnAddress_data() {
  QTest::addColumn<QString>("runtimeDir");
  QTest::addColumn<QString>("tmpDir");
  QTest::addColumn<QString>("directory");  // where the socket is made
  const QString longDir = "/tmp/" + QString(90, 'r');
  QTest::newRow("the runtime directory") << "/run/user/7"
                                         << "/t"
                                         << "/run/user/7";
  QTest::newRow("none: TMPDIR") << ""
                                << "/t"
                                << "/t";
  QTest::newRow("none at all: /tmp") << ""
                                     << ""
                                     << "/tmp";
  QTest::newRow("a long runtime directory: TMPDIR") << longDir << "/t"
                                                    << "/t";
  QTest::newRow("both long: /tmp") << longDir << longDir << "/tmp";
}

// A name too long for a socket's address would let every start open a window of its own.
void SingleWindowTest::socketPathFitsAnAddress() {
  QFETCH(QString, runtimeDir);
  QFETCH(QString, tmpDir);
  QFETCH(QString, directory);
  const QString path = SingleWindowSocketPath(runtimeDir.toStdString(), tmpDir.toStdString(),
                                              "/home/u/.local/share/bramblequist", 7);
  QCOMPARE(QFileInfo(path).path(), directory);
  QVERIFY2(path.size() < 108, qPrintable(path));
  // Another data directory has a window of its own; in a shared directory so has another user.
  QVERIFY(path != SingleWindowSocketPath(runtimeDir.toStdString(), tmpDir.toStdString(), "/d", 7));
  if (directory != "/run/user/7")
    QVERIFY(path != SingleWindowSocketPath(runtimeDir.toStdString(), tmpDir.toStdString(),
                                           "/home/u/.local/share/bramblequist", 8));
}

void SingleWindowTest::secondStartRaisesTheFirst() {
  Start start;
  PosixFileSystem disk;
  MainWindow window({disk, start.HomePath(), [] { return std::string(); }});
  window.FormCreate();
  window.show();
  window.Minimize();
  QVERIFY(!window.isVisible());
  {
    SingleWindow first(start.SocketPath());
    QVERIFY(!first.HandOverToRunning());
    int raised = 0;
    first.SetOnRaiseRequest([&] {
      ++raised;
      window.TrayIcon1LeftClick();
    });
    QCOMPARE(start.Run(), 0);
    QCOMPARE(raised, 1);
    QVERIFY(window.isVisible());
    // The second start added nothing to the data directory.
    QCOMPARE(QDir(start.home.path()).entryList(QDir::Files), QStringList());
  }
  // With the first window gone, the same start opens a window of its own, which the
  // offscreen platform refuses.
  QCOMPARE(start.Run(), int(kExitBadCommandLine));
  window.close();
}

void SingleWindowTest::unattendedRunGoesOnBeside() {
  Start start;
  SingleWindow first(start.SocketPath());
  QVERIFY(!first.HandOverToRunning());
  int raised = 0;
  first.SetOnRaiseRequest([&] { ++raised; });
  // An item that does not exist: the run's own answer, not a hand-over.
  QCOMPARE(start.Run({"7", "1", "1"}), int(kExitBadCommandLine));
  QCOMPARE(raised, 0);
}

QTEST_MAIN(SingleWindowTest)
#include "test_single_window.moc"

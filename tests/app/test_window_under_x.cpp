// End to end under a real X server with a window manager, both started and ended here:
// a second start of the program brings the first window back from its iconified state
// and opens no window of its own.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include "support/wait_until.h"

using namespace bq::testing;

namespace {

// A process of the test's own, ended however the test ends.
struct Child {
  QProcess process;
  ~Child() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(-1);
    }
  }
};

}  // namespace

class WindowUnderXTest : public QObject {
  Q_OBJECT

 private slots:
  void secondStartRaisesTheFirst() {
    for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty())
        QSKIP("needs Xvfb, openbox and xdotool");
    }
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("home") && QDir(dir.path()).mkpath("runtime"));
    // The server names its free display on a pipe once it accepts clients.
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    Child server;
    server.process.setChildProcessModifier([&] { ::close(ready[0]); });
    server.process.start("Xvfb", {"-displayfd", QString::number(ready[1]), "-screen", "0",
                                  "1024x768x24", "-nolisten", "tcp"});
    QVERIFY(server.process.waitForStarted());
    ::close(ready[1]);
    QByteArray number;
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(ready[0]);
    QVERIFY(!number.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(number));
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("BRAMBLEQUIST_HOME", dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", dir.path());
    env.insert("HOME", dir.path());
    Child manager;
    manager.process.setProcessEnvironment(env);
    manager.process.start("openbox", {});
    QVERIFY(manager.process.waitForStarted());

    auto xdotool = [&](const QStringList& arguments, int* exitCode = nullptr) {
      QProcess tool;
      tool.setProcessEnvironment(env);
      tool.start("xdotool", arguments);
      tool.waitForFinished(-1);
      if (exitCode != nullptr)
        *exitCode = tool.exitCode();
      return QString::fromLatin1(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    auto windows = [&](bool visibleOnly) {
      QStringList arguments{"search"};
      if (visibleOnly)
        arguments << "--onlyvisible";
      return xdotool(arguments << "--name"
                               << "Bramblequist 3.0 Pro");
    };
    Child first;
    first.process.setProcessEnvironment(env);
    first.process.start(BQ_PROGRAM_BINARY, {});
    QVERIFY(first.process.waitForStarted());
    WaitUntil([&] { return windows(true).size() == 1; });
    const QString id = windows(true).first();
    int minimized = -1;
    xdotool({"windowminimize", "--sync", id}, &minimized);
    QCOMPARE(minimized, 0);
    QVERIFY(windows(true).isEmpty());

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(BQ_PROGRAM_BINARY, {});
    QVERIFY(second.waitForFinished(-1));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    WaitUntil([&] { return windows(true) == QStringList{id}; });
    QCOMPARE(windows(false).size(), 1);
    QCOMPARE(first.process.state(), QProcess::Running);

    // The window ends on SIGTERM as on the tray menu's Close, saving what it keeps.
    ::kill(static_cast<pid_t>(first.process.processId()), SIGTERM);
    QVERIFY(first.process.waitForFinished(-1));
    QCOMPARE(first.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.process.exitCode(), 0);
  }
};

QTEST_MAIN(WindowUnderXTest)
#include "test_window_under_x.moc"

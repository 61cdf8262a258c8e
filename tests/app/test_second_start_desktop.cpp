// The real program on a real X server with a window manager, both of the test's own: a
// second start brings the iconified first window back and opens no window of its own.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include "support/x_desktop.h"

using namespace bq::testing;

namespace {

// The program's window, whatever its title goes on with.
const QRegularExpression kWindowName("^WM_NAME\\(\\w+\\) = \"(Bramblequist 3\\.0 Pro)");
const QRegularExpression kClientList("^_NET_CLIENT_LIST\\(WINDOW\\): window id #\\s*(.*)$");
const QRegularExpression kActiveWindow("^_NET_ACTIVE_WINDOW\\(WINDOW\\): window id # (\\S+)");
const QRegularExpression kWindowState("window state: (\\w+)");
const QRegularExpression kWindowId("0x[0-9a-f]+");

// Every window the window manager has managed so far, by the root's client lists.
QStringList ClientsEverManaged(PropertySpy& root) {
  QStringList ids;
  for (const QString& line : root.Lines()) {
    const QRegularExpressionMatch list = kClientList.match(line);
    for (const QRegularExpressionMatch& id : kWindowId.globalMatch(list.captured(1))) {
      if (!ids.contains(id.captured()))
        ids << id.captured();
    }
  }
  return ids;
}

// The program with a data directory, settings and runtime directory of the test's own.
struct Program {
  Program(const QTemporaryDir& dir, QProcessEnvironment env) {
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("BRAMBLEQUIST_HOME", dir.filePath("home"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(BQ_PROGRAM_BINARY, {});
  }
  ~Program() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(-1);
    }
  }
  bool Ended() {
    return WaitOnDesktop([this] { return process.state() == QProcess::NotRunning; });
  }
  QString Output() { return QString::fromLocal8Bit(process.readAll()); }
  QProcess process;
};

QStringList Listing(const QString& path) {
  QStringList entries;
  for (const QFileInfo& entry : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
    entries << entry.fileName() + ' ' + QString::number(entry.size());
  return entries;
}

// Runs xdotool to its end; its exit code, or -1 when it did not end.
int Xdotool(const QProcessEnvironment& env, const QStringList& arguments) {
  QProcess tool;
  tool.setProcessEnvironment(env);
  tool.start("xdotool", arguments);
  if (!tool.waitForFinished(kDesktopWaitMs))
    return -1;
  return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

}  // namespace

class SecondStartDesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void secondStartRaisesTheIconifiedFirst();
};

void SecondStartDesktopTest::secondStartRaisesTheIconifiedFirst() {
  XDesktop desktop(BQ_UNDER_WINDOW_MANAGER);
  QVERIFY2(!desktop.Display().isEmpty(), qPrintable(desktop.Failure()));
  const QProcessEnvironment env = desktop.Environment();
  QTemporaryDir dir;
  for (const char* sub : {"home", "config", "runtime"})
    QVERIFY(QDir(dir.path()).mkpath(sub));
  QVERIFY(QFile::setPermissions(dir.filePath("runtime"),
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  PropertySpy root(env, {"-root"}, {"_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW"});

  Program first(dir, env);
  QVERIFY2(WaitOnDesktop([&] { return ClientsEverManaged(root).size() == 1; }),
           qPrintable(root.Reported() + first.Output()));
  const QString id = ClientsEverManaged(root).first();
  PropertySpy window(env, {"-id", id}, {"WM_NAME", "WM_STATE"});
  QVERIFY2(window.WaitFor(kWindowState, "Normal"), qPrintable(window.Reported()));
  QVERIFY2(window.WaitFor(kWindowName, "Bramblequist 3.0 Pro"), qPrintable(window.Reported()));
  const QStringList before = Listing(dir.filePath("home"));

  QCOMPARE(Xdotool(env, {"windowminimize", id}), 0);
  QVERIFY2(window.WaitFor(kWindowState, "Iconic"), qPrintable(window.Reported()));

  Program second(dir, env);
  QVERIFY2(second.Ended(), "the second start did not end");
  QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
  QVERIFY2(second.process.exitCode() == 0, qPrintable(second.Output()));
  QVERIFY2(window.WaitFor(kWindowState, "Normal"),
           qPrintable("the first window stayed iconified:\n" + window.Reported()));
  QVERIFY2(root.WaitFor(kActiveWindow, id), qPrintable(root.Reported()));
  // No window of the second start's was ever managed, and it wrote nothing.
  QCOMPARE(ClientsEverManaged(root), QStringList{id});
  QCOMPARE(Listing(dir.filePath("home")), before);
  QCOMPARE(first.process.state(), QProcess::Running);

  // An idle window ends on SIGTERM with exit 0, as on the tray menu's Close.
  QVERIFY(::kill(static_cast<pid_t>(first.process.processId()), SIGTERM) == 0);
  QVERIFY2(first.Ended(), "the first window did not end on SIGTERM");
  QCOMPARE(first.process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(first.process.exitCode(), 0);
}

QTEST_MAIN(SecondStartDesktopTest)
#include "test_second_start_desktop.moc"

// End to end: SIGTERM or SIGINT to an unattended run of the real program in the middle of
// its copy stops it as Escape does: the log's record ends with "The operation was
// aborted.", no box is raised for it, and the run exits 1.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include "support/wait_until.h"

using namespace bq::testing;

namespace {

constexpr int kFiles = 20000;

QByteArray LogOf(const QTemporaryDir& dir) {
  QFile file(dir.filePath("home/log.txt"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class StopSignalTest : public QObject {
  Q_OBJECT

 private slots:
  void signalStopsTheCopy_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
  }
  void signalStopsTheCopy() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("home") && QDir(dir.path()).mkpath("src") &&
            QDir(dir.path()).mkpath("dst"));
    // Enough files that the copy, one worker taking them in turn, is still on them long
    // after its first "Copied : " line, when the signal comes.
    for (int i = 0; i < kFiles; ++i) {
      QFile file(dir.filePath(QString("src/f%1").arg(i, 5, 10, QChar('0'))));
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    }
    QFile projects(dir.filePath("home/projects.txt"));
    QVERIFY(projects.open(QIODevice::WriteOnly));
    projects.write("[Total Entries - 3.0 Beta 2]\r\n2\r\nBig\r\n1\r\n" +
                   QFile::encodeName(dir.filePath("src") + " <=> " + dir.filePath("dst")) +
                   "\r\n*.*\r\n\r\n");
    projects.close();

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
      env.remove(name);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("BRAMBLEQUIST_HOME", dir.filePath("home"));
    env.insert("BRAMBLEQUIST_THREADS", "1");
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", dir.path());
    env.insert("HOME", dir.path());
    run.setProcessEnvironment(env);
    run.start(BQ_PROGRAM_BINARY, {"oneway", "item", "0"});
    QVERIFY(run.waitForStarted());
    WaitUntil(
        [&] { return LogOf(dir).contains("Copied : ") || run.state() == QProcess::NotRunning; });
    QVERIFY(::kill(static_cast<pid_t>(run.processId()), signal) == 0);
    QVERIFY(run.waitForFinished(-1));

    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 1);
    const QByteArray log = LogOf(dir);
    QVERIFY2(log.endsWith("\r\nThe operation was aborted.\r\n"), log.constData());
    QVERIFY2(!log.contains("Total files copied"), log.constData());
    const QByteArray errors = run.readAllStandardError();
    QVERIFY2(!errors.contains("Operation aborted"), errors.constData());
    QVERIFY(QDir(dir.filePath("dst")).entryList(QDir::Files).size() < kFiles);
  }
};

QTEST_MAIN(StopSignalTest)
#include "test_stop_signal.moc"

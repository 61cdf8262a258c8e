// The Debian package as a user meets it: built, checked by lintian, installed into this
// machine, its programs run from /usr/bin by root and by an ordinary user made for the
// test, and removed again.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/manual_page.h"
#include "unattended_machine.h"

using namespace bq::testing;

class PackageTest : public QObject {
  Q_OBJECT

 private slots:
  void debianPackageInstallsAndRunsUnattended();

 private:
  void RunsOfAnOrdinaryUser(const Machine& machine);
  void NothingWrittenUnderUsr();
};

namespace {

// Every call of apt-get or dpkg goes through one lock, so that parallel test runs on
// one machine do not collide on dpkg's database.
int RunLocked(const QStringList& command, QString* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DEBIAN_FRONTEND", "noninteractive");
  process.setProcessEnvironment(env);
  process.start("flock", QStringList{"/tmp/bq-dpkg.lock"} + command);
  if (!process.waitForFinished(-1))
    return -1;
  if (output != nullptr)
    *output = QString::fromLocal8Bit(process.readAll());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// lintian, as Debian's archive would run it: no error, no warning, nothing printed but
// its own warning against running as root, which this test must.
void CheckWithLintian(const QString& deb) {
  QProcess lintian;
  lintian.start("lintian", {"--fail-on", "error,warning", deb});
  QVERIFY2(lintian.waitForFinished(-1), "lintian did not end");
  const QString findings = QString::fromLocal8Bit(lintian.readAllStandardOutput()) +
                           QString::fromLocal8Bit(lintian.readAllStandardError())
                               .remove("running with root privileges is not recommended!")
                               .trimmed();
  QVERIFY2(lintian.exitCode() == 0 && findings.isEmpty(), qPrintable(findings));
}

}  // namespace

namespace {

// An ordinary user, made for the test with no home of its own and removed at its end,
// with a tree of its own in the machine: home/ (its HOME, where its data directory is
// made), cfg/ (its settings), tmp/, and the pairs' trees.
struct OrdinaryUser {
  const QString name = QString("bqtest%1").arg(::getpid());
  uid_t uid = 0;
  gid_t gid = 0;
  QString root;

  explicit OrdinaryUser(const Machine& machine) : root(machine.Path("user")) {
    // The machine's directory is root's own (0700): the user may pass through it only.
    ::chmod(QFile::encodeName(machine.Path(".")).constData(), 0711);
    if (RunLocked({"useradd", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                   "/usr/sbin/nologin", "--user-group", name}) != 0)
      return;
    if (const passwd* entry = ::getpwnam(QFile::encodeName(name).constData())) {
      uid = entry->pw_uid;
      gid = entry->pw_gid;
    }
  }
  ~OrdinaryUser() { RunLocked({"userdel", name}); }

  QString Path(const QString& relative) const { return root + "/" + relative; }
  QString DataDir() const { return Path("home/.local/share/Tarnhollow/Bramblequist"); }
  void Write(const QString& relative, const QByteArray& contents, int ageSeconds = 0) const {
    QDir().mkpath(QFileInfo(Path(relative)).path());
    QFile file(Path(relative));
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
      qFatal("cannot write %s", qPrintable(relative));
    file.flush();  // else the close would write, and date, the contents after the time
    file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                     QFileDevice::FileModificationTime);
  }
  // Hands the whole tree to the user, as its own files would be.
  bool Own() const {
    return QProcess::execute("chown", {"-R", QString("%1:%2").arg(uid).arg(gid), root}) == 0;
  }
  // `program` started as the user, with the user's own variables and none of root's
  // data places.
  ScheduledOutcome Run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                 "BRAMBLEQUIST_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
      env.remove(variable);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", Path("home"));
    env.insert("XDG_CONFIG_HOME", Path("cfg"));
    env.insert("TMPDIR", Path("tmp"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(Path("home"));
    process.start("setpriv", QStringList{"--reuid", QString::number(uid), "--regid",
                                         QString::number(gid), "--clear-groups", program} +
                                 arguments);
    return EndingOf(process);
  }
  QStringList Listing(const QString& relative) const {
    QStringList lines;
    for (const QFileInfo& entry :
         QDir(Path(relative)).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
      QFile file(entry.filePath());
      lines << entry.fileName() + "=" +
                   (file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : "?");
    }
    return lines;
  }
};

// What a master synchronise of `pair` changes: one file replaced, one added, one deleted.
void WritePairTree(const OrdinaryUser& user, const QString& pair) {
  user.Write(pair + "/src/kept.txt", "new");
  user.Write(pair + "/src/added.txt", "added");
  user.Write(pair + "/dst/kept.txt", "old", 3600);
  user.Write(pair + "/dst/stale.txt", "stale", 3600);
}

const QStringList kPairBefore{"kept.txt=old", "stale.txt=stale"};
const QStringList kPairMirrored{"added.txt=added", "kept.txt=new"};

}  // namespace

// As an ordinary user, none of the programs is given a place: each keeps in the user's
// data directory, made for it, so the undo puts back a run of the copy tool and one of
// the window alike.
void PackageTest::RunsOfAnOrdinaryUser(const Machine& machine) {
  const OrdinaryUser user(machine);
  QVERIFY2(user.uid != 0, "useradd made no user");
  WritePairTree(user, "tool");
  WritePairTree(user, "window");
  QDir().mkpath(user.Path("cfg/Tarnhollow"));
  QVERIFY(QFile::copy(machine.Path("cfg/Tarnhollow/Bramblequist.conf"),
                      user.Path("cfg/Tarnhollow/Bramblequist.conf")));
  // The data directory is the program's to make, from the user's HOME and nothing more.
  for (const char* dir : {"tmp", "home"})
    QDir().mkpath(user.Path(dir));
  QVERIFY(user.Own());

  const QStringList tool{"--method", "master", user.Path("tool/src"), user.Path("tool/dst")};
  ScheduledOutcome run = user.Run("/usr/bin/bramblequist-copy", tool);
  QVERIFY2(run.ending == kDone, qPrintable(run.ending + ": " + run.errors));
  QCOMPARE(user.Listing("tool/dst"), kPairMirrored);
  QVERIFY(QFileInfo::exists(user.DataDir() + "/log.txt"));
  QVERIFY(!QDir(user.DataDir() + "/journal").isEmpty());
  struct stat facts {};
  QCOMPARE(::stat(QFile::encodeName(user.DataDir()).constData(), &facts), 0);
  QCOMPARE(facts.st_mode & 07777, mode_t{0700});
  QCOMPARE(facts.st_uid, user.uid);
  run = user.Run("/usr/bin/bramblequist-undo", {});
  QVERIFY2(run.ending == kDone, qPrintable(run.ending + ": " + run.errors));
  QCOMPARE(user.Listing("tool/dst"), kPairBefore);

  // The window's projects.txt, in the directory the copy made.
  user.Write("home/.local/share/Tarnhollow/Bramblequist/projects.txt",
             QFile::encodeName("[Total Entries - 3.0 Beta 2]\r\n2\r\nMine\r\n1\r\n" +
                               user.Path("window/src") + " <=> " + user.Path("window/dst") +
                               "\r\n*.*\r\n\r\n"));
  QVERIFY(user.Own());
  run = user.Run("/usr/bin/bramblequist", {"mastersynchronize", "item", "1"});
  QVERIFY2(run.ending == kDone, qPrintable(run.ending + ": " + run.errors));
  QCOMPARE(user.Listing("window/dst"), kPairMirrored);
  run = user.Run("/usr/bin/bramblequist-undo", {});
  QVERIFY2(run.ending == kDone, qPrintable(run.ending + ": " + run.errors));
  QCOMPARE(user.Listing("window/dst"), kPairBefore);

  // A remembering preview stores the pair's memory there too.
  run = user.Run("/usr/bin/bramblequist-status", {"--method", "full", "--remember-last-run",
                                                  user.Path("tool/src"), user.Path("tool/dst")});
  QVERIFY2(run.ending == kDone, qPrintable(run.ending + ": " + run.errors));
  QVERIFY(!QDir(user.DataDir() + "/memories").isEmpty());
}

// The package's files are as it installed them, and no program left one of its own beside
// them.
void PackageTest::NothingWrittenUnderUsr() {
  QString verify;
  QCOMPARE(RunLocked({"dpkg", "--verify", "bramblequist"}, &verify), 0);
  QCOMPARE(verify, QString());
  for (const char* name : {"log.txt", "projects.txt", "journal", "memories"})
    QVERIFY2(!QFileInfo::exists(QString("/usr/bin/") + name), name);
}

// Installs the package into this machine, so it runs only where asked to
// (BQ_TEST_PACKAGE=1, as scripts/test.sh does in its plain pass) and as root, and removes
// it again afterwards.
void PackageTest::debianPackageInstallsAndRunsUnattended() {
  if (qEnvironmentVariable("BQ_TEST_PACKAGE") != "1")
    QSKIP("installs a package into the machine: set BQ_TEST_PACKAGE=1 to run it");
  if (::geteuid() != 0)
    QSKIP("installing a package needs root");
  if (RunLocked({"dpkg-query", "-W", "bramblequist"}) == 0)
    QSKIP("a bramblequist package is installed already; it is left alone");
  Machine machine;
  const QString out = machine.Path("package");
  QCOMPARE(QProcess::execute(BQ_CPACK_COMMAND, {"-G", "DEB", "-B", out, "--config",
                                                QString(BQ_BUILD_DIR) + "/CPackConfig.cmake"}),
           0);
  const QStringList debs = QDir(out).entryList({"bramblequist_*.deb"}, QDir::Files);
  QCOMPARE(debs.size(), 1);
  const QString deb = out + "/" + debs.front();

  CheckWithLintian(deb);
  if (QTest::currentTestFailed())
    return;

  struct Removal {
    ~Removal() { RunLocked({"dpkg", "--purge", "bramblequist"}); }
  } removal;
  QString apt;
  QVERIFY2(RunLocked({"apt-get", "install", "-y", "-q", deb}, &apt) == 0, qPrintable(apt));
  const QStringList programs = QString(BQ_PROGRAM_NAMES).split('|');
  QStringList files = {"/usr/share/doc/bramblequist/Bramblequist.html",
                       "/usr/share/doc/bramblequist/copyright",
                       "/usr/share/doc/bramblequist/changelog.gz",
                       "/usr/share/applications/invalid.tarnhollow.bramblequist.desktop",
                       "/usr/share/metainfo/invalid.tarnhollow.bramblequist.metainfo.xml"};
  for (const char* size : {"16", "22", "24", "32", "48", "64", "128", "256"})
    files << QString("/usr/share/icons/hicolor/%1x%1/apps/bramblequist.png").arg(size);
  for (const QString& program : programs)
    files << "/usr/bin/" + program << "/usr/share/man/man1/" + program + ".1.gz";
  for (const QString& file : files)
    QVERIFY2(QFileInfo::exists(file), qPrintable(file));

  // Each program starts from the package; its page opens with man.
  for (const QString& program : programs) {
    QCOMPARE(machine.Run("--help", "/usr/bin/" + program).ending, kDone);
    QString errors;
    const QString page = bq::testing::ShowManualPage({program}, &errors);
    QVERIFY2(page.contains(program + " - "), qPrintable(program + ": " + errors));
  }
  const QString data = machine.Path("data/Tarnhollow/Bramblequist");
  QDir().mkpath(data);
  QVERIFY(QFile::copy(machine.Path("home/projects.txt"), data + "/projects.txt"));
  QCOMPARE(machine.Run("oneway item 1", "/usr/bin/bramblequist").ending, kDone);
  QVERIFY(machine.Exists("a/dst/one.txt"));
  QVERIFY(QFileInfo::exists(data + "/log.txt"));

  QProcess status;
  status.start("/usr/bin/bramblequist-status", {machine.Path("b/src"), machine.Path("b/dst")});
  QVERIFY(status.waitForFinished(-1));
  QCOMPARE(status.exitCode(), 0);
  QVERIFY(QString::fromLocal8Bit(status.readAllStandardOutput()).contains("three.txt"));
  const QString logDir = machine.Path("copy-log");
  QDir().mkpath(logDir);
  QCOMPARE(
      machine
          .Run("--log-dir " + logDir + " " + machine.Path("b/src") + " " + machine.Path("b/dst"),
               "/usr/bin/bramblequist-copy")
          .ending,
      kDone);
  QCOMPARE(machine.Read("b/dst/three.txt"), QByteArray("data"));
  QVERIFY(QFileInfo::exists(logDir + "/log.txt"));

  RunsOfAnOrdinaryUser(machine);
  if (QTest::currentTestFailed())
    return;
  NothingWrittenUnderUsr();
}

QTEST_GUILESS_MAIN(PackageTest)
#include "test_package.moc"

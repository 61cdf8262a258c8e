// The one choice of the data directory that the window, unattended runs and the tools
// share, given its sources as values; and the two disk facts it rests on, on a real
// temporary directory.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/data_dir.h"
#include "posix/posix_file_system.h"

using namespace bq;

namespace {

// Gives the path in the byte encoding the file system uses, which is what the functions under test
// take.
std::string S(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

// A failed stat gives 07777, which matches neither 0700 nor 0750, so a directory that is missing
// fails the comparison instead of passing unnoticed.
mode_t PermissionsOf(const QString& path) {
  struct stat facts {};
  return ::stat(QFile::encodeName(path).constData(), &facts) == 0 ? facts.st_mode & 07777 : 07777;
}

}  // namespace

class DataDirTest : public QObject {
  Q_OBJECT

 private slots:
  void picksOneDirectory_data();
  void picksOneDirectory();
  void buildTreeIsKnownByItsMarker_data();
  void buildTreeIsKnownByItsMarker();
  void makesTheDirectoryPrivate();
  void makingFailsOnAFileInTheWay();
};

// The rows fix the order of precedence: log directory, then home, then the build tree, then the
// data home. Where two sources are set together, the expected value shows which one wins.
void DataDirTest::picksOneDirectory_data() {
  QTest::addColumn<QString>("logDir");
  QTest::addColumn<QString>("home");
  QTest::addColumn<bool>("inBuildTree");
  QTest::addColumn<QString>("dataHome");
  QTest::addColumn<QString>("expected");
  const QString user = "/home/u/.local/share";
  const QString installed = user + "/Tarnhollow/Bramblequist";
  QTest::newRow("installed") << ""
                             << "" << false << user << installed;
  // The slash at the end of the data home must not be doubled in the joined path.
  QTest::newRow("installed, data home with /") << ""
                                               << "" << false << user + "/" << installed;
  QTest::newRow("build tree") << ""
                              << "" << true << user << "/build/src/tools";
  // An explicit home is used without the data home's subdirectories, and its trailing slash is
  // dropped: "/srv/bq/" gives "/srv/bq".
  QTest::newRow("home over installed") << ""
                                       << "/srv/bq/" << false << user << "/srv/bq";
  QTest::newRow("home over build tree") << ""
                                        << "/srv/bq" << true << user << "/srv/bq";
  QTest::newRow("log dir over home") << "/var/log/bq/"
                                     << "/srv/bq" << true << user << "/var/log/bq";
  // A relative log directory comes back as given, not made absolute.
  QTest::newRow("log dir, installed") << "logs"
                                      << "" << false << user << "logs";
  // With no source left to choose from, the answer is an empty string, which callers must be ready
  // for.
  QTest::newRow("installed without data home") << ""
                                               << "" << false << ""
                                               << "";
  QTest::newRow("build tree without data home") << ""
                                                << "" << true << ""
                                                << "/build/src/tools";
}

void DataDirTest::picksOneDirectory() {
  QFETCH(QString, logDir);
  QFETCH(QString, home);
  QFETCH(bool, inBuildTree);
  QFETCH(QString, dataHome);
  QFETCH(QString, expected);
  // The sources are filled by position, so the order of the fields matters. The third is the same
  // in every row and is the result expected when the build tree is chosen.
  const DataDirSources sources{S(logDir), S(home), "/build/src/tools", inBuildTree, S(dataHome)};
  QCOMPARE(QString::fromStdString(PickDataDir(sources)), expected);
}

void DataDirTest::buildTreeIsKnownByItsMarker_data() {
  QTest::addColumn<QString>("marker");  // what lies at the marker's name: "", file, dir
  QTest::addColumn<bool>("inBuildTree");
  QTest::newRow("a file") << "file" << true;
  QTest::newRow("nothing") << "" << false;
  QTest::newRow("a directory of its name") << "dir" << false;
}

void DataDirTest::buildTreeIsKnownByItsMarker() {
  QFETCH(QString, marker);
  QFETCH(bool, inBuildTree);
  QTemporaryDir tmp;
  QVERIFY(tmp.isValid());
  const QString path = tmp.filePath(kBuildTreeMarker);
  if (marker == "file") {
    // Opening for writing creates the file, and it stays empty: the marker counts by being a file,
    // not by its contents.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
  } else if (marker == "dir") {
    QVERIFY(QDir().mkdir(path));
  }
  PosixFileSystem fs;
  QCOMPARE(RunsFromBuildTree(fs, S(tmp.path())), inBuildTree);
  // The same directory with a slash at its end must give the same answer.
  QCOMPARE(RunsFromBuildTree(fs, S(tmp.path() + "/")), inBuildTree);
}

void DataDirTest::makesTheDirectoryPrivate() {
  QTemporaryDir tmp;
  QVERIFY(tmp.isValid());
  const QString dir = tmp.filePath("share/Tarnhollow/Bramblequist");
  PosixFileSystem fs;
  QVERIFY(MakeDataDir(fs, S(dir)).ok());
  // Each level that had to be created is checked, not just the last, since a parent open to others
  // would show the names beneath it.
  for (const char* made : {"share", "share/Tarnhollow", "share/Tarnhollow/Bramblequist"})
    QCOMPARE(PermissionsOf(tmp.filePath(made)), mode_t{0700});
  // A directory that is there is taken as it is, mode and all.
  QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup));
  // The mode was widened by hand to 0750, that is rwx for the owner and r-x for the group. A
  // second call must succeed and leave it so, not set it back to 0700.
  QVERIFY(MakeDataDir(fs, S(dir)).ok());
  QCOMPARE(PermissionsOf(dir), mode_t{0750});
}

void DataDirTest::makingFailsOnAFileInTheWay() {
  QTemporaryDir tmp;
  QVERIFY(tmp.isValid());
  QFile file(tmp.filePath("share"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  // Closing leaves an empty regular file named "share" where a directory is wanted.
  file.close();
  PosixFileSystem fs;
  // The file is the last part of the path here and a parent in the next check. Both must report
  // ENOTDIR, so an existing name is accepted only if it is a directory.
  QCOMPARE(MakeDataDir(fs, S(tmp.filePath("share"))).error(), ENOTDIR);
  QCOMPARE(MakeDataDir(fs, S(tmp.filePath("share/Tarnhollow"))).error(), ENOTDIR);
}

// Runs the slots without creating an application object; nothing here needs an event loop.
QTEST_APPLESS_MAIN(DataDirTest)
#include "test_data_dir.moc"

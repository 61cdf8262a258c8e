/*
 * Checks the pieces around the program's main window: how it finds its own directory, its data
 * directory and its guide, the folder tree, and the runtime directory it makes when the session
 * gives none. Qt Test calls a slot once for each row of the _data slot of the same name, and
 * QFETCH reads that row's columns by name. The tests touch the real file system, but in temporary
 * directories that remove themselves. The settings two of them need from outside, the organization
 * and application names and the environment, are put back or only read, so the slots don't depend
 * on each other's order.
 */
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "app/help.h"
#include "app/program_dir.h"
#include "app/runtime_dir.h"
#include "core/data_dir.h"
#include "keep/trash.h"
#include "support/wait_until.h"
#include "ui/folder_list_view.h"

class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void programDir_data();
  void programDir();
  void installedDataDirIsTheWindowsOwn();
  void helpOpensTheGuideWhereItLies_data();
  void helpOpensTheGuideWhereItLies();
  void helpWithoutAViewerSaysSo();
  void folderTree_data();
  void folderTree();
  void privateRuntimeDir_data();
  void privateRuntimeDir();
};

void ShellTest::programDir_data() {
  QTest::addColumn<QString>("home");
  QTest::addColumn<QString>("commandLine");
  QTest::addColumn<QString>("expected");
  // Without quotes the program's path ends at the first space, so the arguments "oneway item 3"
  // play no part in the directory.
  QTest::newRow("unquoted") << ""
                            << "/opt/tools/bramblequist oneway item 3"
                            << "/opt/tools";
  // The quotes keep the space in "my tools" inside the path; cut at the first space, it would give
  // /opt instead.
  QTest::newRow("quoted") << ""
                          << "\"/opt/my tools/bramblequist\" oneway"
                          << "/opt/my tools";
  // A relative path with a slash is taken from the current directory, which programDir passes as
  // /cwd: build/bramblequist gives /cwd/build.
  QTest::newRow("relative") << ""
                            << "build/bramblequist"
                            << "/cwd/build";
  // A name without a slash tells nothing of its place, so the fallback directory, the last
  // argument, is the answer.
  QTest::newRow("bare name") << ""
                             << "bramblequist"
                             << "/exe/dir";
  // The root comes out as an empty string, not as "/".
  QTest::newRow("in the root") << ""
                               << "/bramblequist"
                               << "";
  // A home that is set beats the command line, and its trailing slash is dropped.
  QTest::newRow("home wins") << "/srv/bq/"
                             << "/opt/tools/bramblequist"
                             << "/srv/bq";
}

void ShellTest::programDir() {
  QFETCH(QString, home);
  QFETCH(QString, commandLine);
  QFETCH(QString, expected);
  QCOMPARE(QString::fromStdString(bq::ResolveProgramDir(
               home.toStdString(), commandLine.toStdString(), "/cwd", "/exe/dir")),
           expected);
}

// What an installed window kept in Qt's data directory for its names stays where it is,
// now that every program picks the directory without Qt.
void ShellTest::installedDataDirIsTheWindowsOwn() {
  // writableLocation builds its path from the application's names at the time of the call. They
  // are global to the process, so they are saved here and put back before the first check that can
  // leave the function.
  const QString organization = QCoreApplication::organizationName();
  const QString application = QCoreApplication::applicationName();
  QCoreApplication::setOrganizationName(QStringLiteral("Tarnhollow"));
  QCoreApplication::setApplicationName(QStringLiteral("Bramblequist"));
  const QString qt = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QCoreApplication::setOrganizationName(organization);
  QCoreApplication::setApplicationName(application);
  // qgetenv gives an empty array for an unset variable and constData() is then an empty string,
  // not null, so unset and empty look alike to DataHomeOf.
  const std::string dataHome =
      bq::DataHomeOf(qgetenv("XDG_DATA_HOME").constData(), qgetenv("HOME").constData());
  QVERIFY(!dataHome.empty());
  QCOMPARE(QFile::decodeName(QByteArray::fromStdString(bq::InstalledDataDir(dataHome))), qt);
}

// A build keeps the guide beside the executable; an installed copy in
// share/doc/bramblequist beside bin/.
void ShellTest::helpOpensTheGuideWhereItLies_data() {
  QTest::addColumn<QStringList>("guides");  // relative to the prefix
  QTest::addColumn<QString>("opened");      // empty: none found
  const QString beside = QStringLiteral("bin/Bramblequist.html");
  const QString installed = QStringLiteral("share/doc/bramblequist/Bramblequist.html");
  QTest::newRow("beside the executable") << QStringList{beside} << beside;
  QTest::newRow("installed") << QStringList{installed} << installed;
  QTest::newRow("both: beside first") << QStringList{installed, beside} << beside;
  QTest::newRow("missing") << QStringList{} << QString();
  // Making the parent of index.html turns bin/Bramblequist.html into a directory; the right name
  // alone must not count as a guide.
  QTest::newRow("a directory of its name") << QStringList{beside + "/index.html"} << QString();
}

void ShellTest::helpOpensTheGuideWhereItLies() {
  QFETCH(QStringList, guides);
  QFETCH(QString, opened);
  QTemporaryDir prefix;
  // bin has to exist in each row, also where no guide lies in it, as the search starts from there.
  QDir(prefix.path()).mkpath(QStringLiteral("bin"));
  for (const QString& guide : guides) {
    QDir(prefix.path()).mkpath(QFileInfo(guide).path());
    QFile file(prefix.filePath(guide));
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  const std::string bin = QFile::encodeName(prefix.filePath(QStringLiteral("bin"))).toStdString();
  std::vector<QUrl> urls;
  bq::HelpViewer help(bq::GuideDirs(bin), [&](const QUrl& url) {
    urls.push_back(url);
    return true;
  });
  const std::string failure = help.Open();
  if (opened.isEmpty()) {
    QVERIFY(urls.empty());
    QVERIFY2(QString::fromStdString(failure).startsWith(
                 "The user guide Bramblequist.html was not found (looked in " +
                 prefix.filePath("bin") + " and " + prefix.filePath("share/doc/bramblequist")),
             failure.c_str());
    QCOMPARE(bq::InstalledGuideDir(bin), std::string());
  } else {
    QCOMPARE(failure, std::string());
    QCOMPARE(urls.size(), size_t(1));
    QCOMPARE(urls[0], QUrl::fromLocalFile(prefix.filePath(opened)));
  }
  // InstalledGuideDir looks at the installed place alone: in the row with both guides, Open takes
  // the one beside the executable, yet this directory is not empty.
  QCOMPARE(bq::InstalledGuideDir(bin).empty(),
           !guides.contains("share/doc/bramblequist/Bramblequist.html"));
}

void ShellTest::helpWithoutAViewerSaysSo() {
  QTemporaryDir dir;
  QFile guide(dir.filePath(QStringLiteral("Bramblequist.html")));
  QVERIFY(guide.open(QIODevice::WriteOnly));
  // The guide exists, so the search succeeds and the failure comes from the viewer's false; the
  // message must name the file found.
  bq::HelpViewer help({QFile::encodeName(dir.path()).toStdString()},
                      [](const QUrl&) { return false; });
  QCOMPARE(QString::fromStdString(help.Open()),
           "The user guide " + guide.fileName() +
               " could not be opened: no viewer for HTML pages could be started.");
}

void ShellTest::folderTree_data() {
  QTest::addColumn<QString>("base");
  // The top-level row the path must be found under: 0 is the root directory, 1 is home.
  QTest::addColumn<int>("topRow");
  QTest::newRow("under the root") << QDir::tempPath() << 0;
  QTest::newRow("under home") << QDir::homePath() << 1;
}

void ShellTest::folderTree() {
  QFETCH(QString, base);
  QFETCH(int, topRow);
  QTemporaryDir dir(base + "/bq-folder-XXXXXX");
  QVERIFY(dir.isValid());
  // Both roots show a directory below, even in a fresh home with nothing in it.
  QTemporaryDir inHome(QDir::homePath() + "/bq-folder-XXXXXX");
  QVERIFY(inHome.isValid());
  // One directory with a child, one hidden and empty, and one plain file: the tree has to list the
  // first two and leave out the file.
  QDir(dir.path()).mkpath("sub/inner");
  QDir(dir.path()).mkpath(".hidden");
  QFile file(dir.filePath("plain.txt"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();

  bq::FolderListView tree;
  tree.resize(300, 400);
  tree.show();
  bq::testing::WaitUntil(
      [&] { return tree.windowHandle() != nullptr && tree.windowHandle()->isExposed(); });
  tree.Fill();
  QAbstractItemModel* model = tree.model();
  QCOMPARE(model->rowCount(), 2);
  QCOMPARE(model->index(0, 0).data().toString(), QDir::rootPath());
  QCOMPARE(model->index(1, 0).data().toString(), QDir::homePath());
  QVERIFY(model->hasChildren(model->index(0, 0)));
  QVERIFY(model->hasChildren(model->index(1, 0)));

  QSignalSpy changes(&tree, &bq::FolderListView::Change);
  QCOMPARE(tree.Path(), QString());
  tree.SetPath(dir.path());
  QCOMPARE(tree.Path(), dir.path());
  QCOMPARE(changes.count(), 1);
  QModelIndex top = tree.currentIndex();
  // Climbs to the top-level ancestor: a directory in /tmp is reached through the root's branch and
  // ends at row 0, one in home ends at row 1.
  while (top.parent().isValid())
    top = top.parent();
  QCOMPARE(top.row(), topRow);

  const QModelIndex parent = tree.currentIndex();
  tree.expand(parent);
  tree.collapse(parent);
  tree.expand(parent);  // listed once, not twice
  QCOMPARE(model->rowCount(parent), 2);
  QCOMPARE(model->index(0, 0, parent).data().toString(), QString(".hidden"));
  QCOMPARE(model->index(1, 0, parent).data().toString(), QString("sub"));
  // An empty directory must not offer to expand, while sub holds inner and must.
  QVERIFY(!model->hasChildren(model->index(0, 0, parent)));
  QVERIFY(model->hasChildren(model->index(1, 0, parent)));

  // The base directory can hold many entries and the view is 400 pixels high; unless the row is
  // scrolled into sight, its rectangle may lie outside the viewport and the click would miss.
  tree.scrollTo(model->index(1, 0, parent));
  const QRect sub = tree.visualRect(model->index(1, 0, parent));
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, sub.center());
  QCOMPARE(tree.Path(), dir.filePath("sub"));
  QCOMPARE(changes.count(), 2);
  // A path that is no directory leaves the selection as it was and sends no Change.
  tree.SetPath(dir.filePath("plain.txt"));
  QCOMPARE(tree.Path(), dir.filePath("sub"));
  QCOMPARE(changes.count(), 2);

  // The parent was listed before this directory existed, so SetPath must find a path its first
  // listing lacks.
  QVERIFY(QDir(dir.path()).mkdir("late"));
  tree.SetPath(dir.filePath("late"));
  QCOMPARE(tree.Path(), dir.filePath("late"));

  tree.Release();
  QCOMPARE(tree.Path(), QString());
}

void ShellTest::privateRuntimeDir_data() {
  // Tells a null pointer from an empty string; the value can't, since constData() of a null
  // QByteArray is not null.
  QTest::addColumn<bool>("set");
  QTest::addColumn<QByteArray>("value");
  QTest::newRow("unset") << false << QByteArray();
  QTest::newRow("empty") << true << QByteArray();
  QTest::newRow("a session's own") << true << QByteArray("/run/user/1000");
}

void ShellTest::privateRuntimeDir() {
  QFETCH(bool, set);
  QFETCH(QByteArray, value);
  QTemporaryDir tmp;
  const QByteArray tmpDir = QFile::encodeName(tmp.path());
  // Declared outside the block, so that the path outlives the object and can be looked up after
  // its destructor has run.
  std::string made;
  {
    const bq::PrivateRuntimeDir dir(set ? value.constData() : nullptr, tmpDir.constData());
    made = dir.Path();
    if (value.isEmpty()) {
      // Qt accepts only a directory of the user's own that nobody else may enter.
      QVERIFY(!made.empty());
      QVERIFY(made.starts_with(tmp.path().toStdString() + "/"));
      struct stat st {};
      QCOMPARE(::stat(made.c_str(), &st), 0);
      QVERIFY(S_ISDIR(st.st_mode));
      // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
      // bits: a mode of 040700 gives 0700.
      QCOMPARE(st.st_mode & 07777, mode_t{0700});
      QCOMPARE(st.st_uid, ::getuid());
    } else {
      QVERIFY(made.empty());
    }
  }
  // The directory goes with the object that made it; for a session's own directory nothing was
  // made and there is nothing to look for.
  if (!made.empty())
    QVERIFY(!QFileInfo::exists(QString::fromStdString(made)));
}

QTEST_MAIN(ShellTest)
#include "test_shell.moc"

/*
 * Checks three parts of the shell layer: how the program's directory is resolved, which guide file
 * the help opens, and how the folder tree lists, selects and reports directories. The first two
 * run on made-up paths, with the opener replaced by a lambda, so nothing has to exist on disk. The
 * tree test works on a real temporary directory and a shown widget, and its steps build on each
 * other: the selection and the signal count carry over from one check to the next.
 */
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "shell/folder_list_view.h"
#include "shell/help.h"
#include "shell/program_dir.h"

class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void programDir_data();
  void programDir();
  void helpOpensTheGuideBesideTheProgram();
  void folderTree_data();
  void folderTree();
};

void ShellTest::programDir_data() {
  QTest::addColumn<QString>("home");
  QTest::addColumn<QString>("commandLine");
  QTest::addColumn<QString>("expected");
  QTest::newRow("unquoted") << ""
                            << "/opt/tools/bramblequist oneway item 3"
                            << "/opt/tools";
  QTest::newRow("quoted") << ""
                          << "\"/opt/my tools/bramblequist\" oneway"
                          << "/opt/my tools";
  QTest::newRow("relative") << ""
                            << "build/bramblequist"
                            << "/cwd/build";
  // Without a slash the command line says nothing about a directory, so the result is the last
  // argument, "/exe/dir", and not the working directory "/cwd".
  QTest::newRow("bare name") << ""
                             << "bramblequist"
                             << "/exe/dir";
  // The directory of "/bramblequist" comes back as an empty string, not "/", so that appending
  // "/name" still gives a path with one slash.
  QTest::newRow("in the root") << ""
                               << "/bramblequist"
                               << "";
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

void ShellTest::helpOpensTheGuideBesideTheProgram() {
  QUrl opened;
  bq::HelpViewer help("/opt/tools", [&](const QUrl& url) {
    opened = url;
    return true;
  });
  QVERIFY(help.Open());
  QCOMPARE(opened, QUrl::fromLocalFile("/opt/tools/Bramblequist.html"));
}

void ShellTest::folderTree_data() {
  QTest::addColumn<QString>("base");
  QTest::addColumn<int>("topRow");
  // Expects the temporary directory to lie outside the home directory; otherwise the home row
  // would be the top one.
  QTest::newRow("under the root") << QDir::tempPath() << 0;
  QTest::newRow("under home") << QDir::homePath() << 1;
}

void ShellTest::folderTree() {
  QFETCH(QString, base);
  QFETCH(int, topRow);
  QTemporaryDir dir(base + "/bq-folder-XXXXXX");
  QVERIFY(dir.isValid());
  QDir(dir.path()).mkpath("sub/inner");
  QDir(dir.path()).mkpath(".hidden");
  QFile file(dir.filePath("plain.txt"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();

  bq::FolderListView tree;
  tree.resize(300, 400);
  tree.show();
  // The click further down needs a laid-out, visible viewport.
  QVERIFY(QTest::qWaitForWindowExposed(&tree));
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
  while (top.parent().isValid())
    top = top.parent();
  QCOMPARE(top.row(), topRow);

  const QModelIndex parent = tree.currentIndex();
  tree.expand(parent);
  tree.collapse(parent);
  tree.expand(parent);  // listed once, not twice
  // Two rows are "sub" and ".hidden": hidden directories are listed, plain.txt is not.
  QCOMPARE(model->rowCount(parent), 2);
  QCOMPARE(model->index(0, 0, parent).data().toString(), QString(".hidden"));
  QCOMPARE(model->index(1, 0, parent).data().toString(), QString("sub"));
  QVERIFY(!model->hasChildren(model->index(0, 0, parent)));
  QVERIFY(model->hasChildren(model->index(1, 0, parent)));

  // visualRect gives a usable click position only for a row inside the viewport.
  tree.scrollTo(model->index(1, 0, parent));
  const QRect sub = tree.visualRect(model->index(1, 0, parent));
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, sub.center());
  QCOMPARE(tree.Path(), dir.filePath("sub"));
  QCOMPARE(changes.count(), 2);
  // A path that names a file leaves the selection as it was and emits no Change.
  tree.SetPath(dir.filePath("plain.txt"));
  QCOMPARE(tree.Path(), dir.filePath("sub"));
  QCOMPARE(changes.count(), 2);

  // Created after its parent was listed, so SetPath must reach a directory that the rows read
  // earlier do not hold.
  QVERIFY(QDir(dir.path()).mkdir("late"));
  tree.SetPath(dir.filePath("late"));
  QCOMPARE(tree.Path(), dir.filePath("late"));

  tree.Release();
  QCOMPARE(tree.Path(), QString());
}

QTEST_MAIN(ShellTest)
#include "test_shell.moc"

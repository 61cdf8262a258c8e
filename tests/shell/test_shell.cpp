#include <QDir>
#include <QFileSystemModel>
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
  void folderTreeListsDirectoriesOnly();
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
  QTest::newRow("bare name") << ""
                             << "bramblequist"
                             << "/exe/dir";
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

void ShellTest::folderTreeListsDirectoriesOnly() {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("sub/inner");
  QFile file(dir.filePath("plain.txt"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();

  bq::FolderListView tree;
  tree.Fill();
  QSignalSpy changes(&tree, &bq::FolderListView::Change);
  QCOMPARE(tree.Path(), QString());
  tree.SetPath(dir.path());
  QCOMPARE(tree.Path(), dir.path());
  QCOMPARE(changes.count(), 1);

  auto* model = qobject_cast<QFileSystemModel*>(tree.model());
  const QModelIndex parent = model->index(dir.path());
  tree.expand(parent);
  QTRY_COMPARE(model->rowCount(parent), 1);
  QCOMPARE(model->fileName(model->index(0, 0, parent)), QString("sub"));
  tree.SetPath(dir.filePath("plain.txt"));
  QCOMPARE(tree.Path(), dir.path());

  tree.Release();
  QCOMPARE(tree.Path(), QString());
}

QTEST_MAIN(ShellTest)
#include "test_shell.moc"

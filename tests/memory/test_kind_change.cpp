// A name that is a file on one side and a directory on the other, with the real tools on
// real trees: one run replaces the loser's old entry (kept in the trash) by the winner's,
// the next status run lists nothing, and the undo puts both trees back.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

#include "memory_rig.h"
#include "support/private_trash.h"
#include "support/tree_builder.h"

using bq::testing::BuildTree;
using bq::testing::Edit;
using bq::testing::TrashHeld;
using bq::testing::Tree;

namespace {

struct Ran {
  int exitCode = -1;
  QString output;
  QString errors;
};

// Two trees below one temporary directory, their tools' data and trash there too.
struct Pair {
  QTemporaryDir dir;
  std::string root = dir.path().toStdString();
  std::string source = root + "/src";
  std::string destination = root + "/dst";
  QString threads = "1";

  explicit Pair(const std::string& layout) {
    BuildTree(source, layout);
    BuildTree(destination, layout);
  }

  Ran Run(const char* tool, QStringList arguments) const {
    QProcessEnvironment env = bq::testing::WithTrashIn(dir.path());
    env.insert("BRAMBLEQUIST_THREADS", threads);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(tool, arguments << "--log-dir" << dir.path() + "/home");
    Ran ran;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
      return ran;
    ran.exitCode = process.exitCode();
    ran.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    ran.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return ran;
  }
  // bramblequist-copy or -status over the pair with `method` and its options.
  Ran Sync(const char* tool, const QStringList& options) const {
    return Run(tool, QStringList(options)
                         << QString::fromStdString(source) << QString::fromStdString(destination));
  }
  // The entry rows of a listing, without its headers, sorted: a directory lists in an
  // order of its own.
  static QStringList Rows(const QString& output) {
    QStringList rows;
    for (const QString& line : output.split('\n')) {
      if (line.contains('\t'))
        rows << line;
    }
    rows.sort();
    return rows;
  }
  QString Kept() const { return TrashHeld(root + "/data/Trash", root).join(';'); }
};

QStringList Options(const QString& method, bool remember) {
  QStringList options{"--method", method};
  if (remember)
    options << "--remember-last-run";
  return options;
}

}  // namespace

class TestKindChange : public QObject {
  Q_OBJECT

 private slots:
  void converges_data();
  void converges();
  void conflictDoesNothing_data();
  void conflictDoesNothing();
  void directoryWithEntriesOutsideTheMasksStays();
};

void TestKindChange::converges_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<bool>("remember");
  QTest::addColumn<QString>("layout");  // both sides at first
  QTest::addColumn<bool>("onSource");   // the side changed
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("tree");  // both sides after the run
  QTest::addColumn<QString>("kept");  // the trash after the run

  const QString file = "x:3:5", dir = "x/a:2:5;x/b/c:1:5";
  // New files of other names beside the change, which workers copy ahead.
  const QString others = ";+k/y1:2:6;+k/y2:2:6;+k/y3:2:6;+k/y4:2:6";
  const QString toDir = "-x;+x/n:4:6" + others, toFile = "-x/;+x:4:6" + others;
  // With the memory, the changed side is the older one: the newer would lose.
  const QString toOlderDir = "-x;+x/n:4:1" + others, toOlderFile = "-x/;+x:4:1" + others;
  const QString copied = "k/;k/y1:2;k/y2:2;k/y3:2;k/y4:2;";
  const QString asDir = copied + "x/;x/n:4", asFile = copied + "x:4";
  const QString keptFile = "%1/x xxx", keptDir = "%1/x/a xx;%1/x/b/c x";
  for (const QString method : {"oneway", "master"}) {
    QTest::addRow("%s, file became a directory", qPrintable(method))
        << method << false << file << true << toDir << asDir << keptFile.arg("dst");
    QTest::addRow("%s, directory became a file", qPrintable(method))
        << method << false << dir << true << toFile << asFile << keptDir.arg("dst");
  }
  for (const bool remember : {false, true}) {
    for (const bool onSource : {true, false}) {
      const char* label = remember ? "full, with the memory" : "full, the newer wins";
      const char* side = onSource ? "on the source" : "on the destination";
      const QString loser = onSource ? "dst" : "src";
      QTest::addRow("%s, file became a directory %s", label, side)
          << "full" << remember << file << onSource << (remember ? toOlderDir : toDir) << asDir
          << keptFile.arg(loser);
      QTest::addRow("%s, directory became a file %s", label, side)
          << "full" << remember << dir << onSource << (remember ? toOlderFile : toFile) << asFile
          << keptDir.arg(loser);
    }
  }
}

void TestKindChange::converges() {
  QFETCH(QString, method);
  QFETCH(bool, remember);
  QFETCH(QString, layout);
  QFETCH(bool, onSource);
  QFETCH(QString, edit);
  QFETCH(QString, tree);
  QFETCH(QString, kept);
  const QStringList options = Options(method, remember);
  // Workers give the one-thread outcome.
  for (const char* threads : {"1", "4"}) {
    Pair pair(layout.toStdString());
    pair.threads = threads;
    QCOMPARE(pair.Sync(BQ_COPY_BINARY, options).exitCode, 0);
    Edit(onSource ? pair.source : pair.destination, edit.toStdString());
    const QString source = Tree(pair.source), destination = Tree(pair.destination);

    const Ran copy = pair.Sync(BQ_COPY_BINARY, options);
    QVERIFY2(copy.exitCode == 0, qPrintable(copy.output + copy.errors));
    QCOMPARE(Tree(pair.source), tree);
    QCOMPARE(Tree(pair.destination), tree);
    QCOMPARE(pair.Kept(), kept);
    const Ran status = pair.Sync(BQ_STATUS_BINARY, options);
    QCOMPARE(status.exitCode, 0);
    QCOMPARE(Pair::Rows(status.output), QStringList());

    const Ran undo = pair.Run(BQ_UNDO_BINARY, {});
    QVERIFY2(undo.exitCode == 0, qPrintable(undo.output + undo.errors));
    QCOMPARE(Tree(pair.source), source);
    QCOMPARE(Tree(pair.destination), destination);
  }
}

void TestKindChange::conflictDoesNothing_data() {
  QTest::addColumn<QString>("layout");
  QTest::addColumn<QString>("sourceEdit");
  QTest::addColumn<QString>("destinationEdit");
  QTest::addColumn<QStringList>("rows");
  QTest::newRow("a directory on the source, the file edited on the destination")
      << "x:3:5"
      << "-x;+x/n:4:6"
      << "+x:7:7" << QStringList{"x\tConflict\t0", "x/n\tConflict\t0"};
  QTest::newRow("a file on the source, a file added below the directory on the destination")
      << "x/a:2:5"
      << "-x/;+x:4:6"
      << "+x/m:5:7" << QStringList{"x\tConflict\t0", "x/a\tConflict\t0", "x/m\tConflict\t0"};
}

// The memory finds the loser changed too: nothing of the name is done, now or next time.
void TestKindChange::conflictDoesNothing() {
  QFETCH(QString, layout);
  QFETCH(QString, sourceEdit);
  QFETCH(QString, destinationEdit);
  QFETCH(QStringList, rows);
  const QStringList options = Options("full", true);
  Pair pair(layout.toStdString());
  QCOMPARE(pair.Sync(BQ_COPY_BINARY, options).exitCode, 0);
  Edit(pair.source, sourceEdit.toStdString());
  Edit(pair.destination, destinationEdit.toStdString());
  const QString source = Tree(pair.source), destination = Tree(pair.destination);
  // A conflict left alone is no success for a scheduler.
  const Ran copy = pair.Sync(BQ_COPY_BINARY, options);
  QCOMPARE(copy.exitCode, 1);
  QCOMPARE(Pair::Rows(copy.output), rows);
  QCOMPARE(Tree(pair.source), source);
  QCOMPARE(Tree(pair.destination), destination);
  QCOMPARE(pair.Kept(), QString());
  QCOMPARE(Pair::Rows(pair.Sync(BQ_STATUS_BINARY, options).output), rows);
}

// The loser's directory holds a file the masks leave out: the files in the masks go, the
// directory and that file stay, and the copy that needs the name says why it failed.
void TestKindChange::directoryWithEntriesOutsideTheMasksStays() {
  Pair pair("");
  BuildTree(pair.source, "x:3:5");
  BuildTree(pair.destination, "x/a:2:1;x/keep.bak:5:1");
  const Ran copy = pair.Sync(BQ_COPY_BINARY, {"--method", "master", "--exclude", "*.bak"});
  QCOMPARE(copy.exitCode, 1);
  QVERIFY2(copy.errors.contains("Reason: A directory of this name holds entries this run does "
                                "not delete"),
           qPrintable(copy.errors));
  QCOMPARE(Tree(pair.destination), QString("x/;x/keep.bak:5"));
  QCOMPARE(Tree(pair.source), QString("x:3"));
  QCOMPARE(pair.Kept(), QString("dst/x/a xx"));
}

QTEST_GUILESS_MAIN(TestKindChange)
#include "test_kind_change.moc"

// The window's end while a copy runs, and projects.txt saved by another window under it.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QTest>
#include <QTreeView>

#include "projects/projects_messages.h"
#include "ui/input_prompt.h"
#include "ui/project_tree_model.h"
#include "window_fixture.h"

using namespace bq;
using namespace bq::testing;

namespace {

QStringList LogLines(const QTemporaryDir& programDir) {
  QFile file(programDir.filePath("log.txt"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromLocal8Bit(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

}  // namespace

class WindowClosingTest : public QObject {
  Q_OBJECT

 private slots:
  void closeDuringACopy_data();
  void closeDuringACopy();
  void closeDuringAnUndo();
  void projectsSavedByAnotherWindowAreKept();
};

void WindowClosingTest::closeDuringACopy_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("asked");
  QTest::addColumn<bool>("stopped");
  QTest::newRow("closed, Yes") << "Yes" << true << true;
  QTest::newRow("closed, No") << "No" << true << false;
  QTest::newRow("the tray menu's Close") << "tray" << false << true;
  // What the session manager's request at logout calls.
  QTest::newRow("the session's end") << "session" << false << true;
}

// The close reaches the window at the copy's first pump, after its first file, as an
// Escape pressed then would.
void WindowClosingTest::closeDuringACopy() {
  QFETCH(QString, how);
  QFETCH(bool, asked);
  QFETCH(bool, stopped);
  WindowFixture f;
  QTemporaryDir source, destination;
  for (int i = 0; i < 40; ++i)
    WriteFile(source.filePath(QString("f%1.txt").arg(i)));
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog("OneWayNormal");
  f.Button("NextButton")->click();
  QVERIFY(f.Button("FinishButton")->isEnabled());
  if (how == "tray") {
    QMetaObject::invokeMethod(f.window->findChild<QAction*>("TrayClose"), &QAction::trigger,
                              Qt::QueuedConnection);
  } else if (how == "session") {
    QMetaObject::invokeMethod(f.window.get(), &MainWindow::EndForUser, Qt::QueuedConnection);
  } else {
    f.window->Boxes().SetNextAnswer(how == "Yes" ? BoxAnswer::kOk : BoxAnswer::kAbort);
    QMetaObject::invokeMethod(f.window.get(), &QWidget::close, Qt::QueuedConnection);
  }
  f.Button("FinishButton")->click();

  const std::vector<std::string> question = {kStopCopyQuestion};
  // No "Operation aborted" box holds up the close.
  QCOMPARE(f.window->Boxes().Shown(), asked ? question : std::vector<std::string>{});
  const QStringList log = LogLines(f.programDir);
  QVERIFY(!log.isEmpty());
  QVERIFY(!f.window->State().Busy);
  if (!stopped) {
    QCOMPARE(QDir(destination.path()).entryList(QDir::Files).size(), 40);
    QCOMPARE(log.last(), QString("Total files copied : 40"));
    QVERIFY(f.window->isVisible());
    return;
  }
  QCOMPARE(QDir(destination.path()).entryList(QDir::Files).size(), 1);
  QCOMPARE(log.last(), QString("The operation was aborted."));
  QCOMPARE(log.filter("Copied : ").size(), 1);
  WaitUntil([&] { return !f.window->isVisible(); });
  QVERIFY(f.window->Closing());
}

// The undo pumps between its steps; the close reaches it there, and Yes stops it with
// its record in the log and no report box.
void WindowClosingTest::closeDuringAnUndo() {
  WindowFixture f;
  QTemporaryDir source, destination;
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i)
    WriteFile(source.filePath(QString("f%1.txt").arg(i)));
  f.ClickTab(3);
  auto* keep = f.Find<QCheckBox>("KeepInTrash");
  if (!keep->isChecked())
    keep->click();
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog("OneWayNormal");
  f.Button("NextButton")->click();
  QVERIFY(f.Button("FinishButton")->isEnabled());
  f.Button("FinishButton")->click();
  QCOMPARE(QDir(destination.path()).entryList(QDir::Files).size(), kFiles);
  f.ClickTab(3);
  QVERIFY(f.Button("UndoButton")->isEnabled());

  f.window->Boxes().SetNextAnswer(BoxAnswer::kOk);  // undo the run
  f.window->Boxes().SetNextAnswer(BoxAnswer::kOk);  // stop it and close
  QMetaObject::invokeMethod(f.window.get(), &QWidget::close, Qt::QueuedConnection);
  f.Button("UndoButton")->click();

  const std::vector<std::string>& shown = f.window->Boxes().Shown();
  QCOMPARE(shown.size(), size_t{2});
  QVERIFY(shown[0].starts_with("Undo the run of "));
  QCOMPARE(shown[1], std::string(kStopUndoQuestion));
  // Stopped before its end (at its first step or later: it pumps between any two).
  const qsizetype left = QDir(destination.path()).entryList(QDir::Files).size();
  QVERIFY2(left > 0, qPrintable(QString::number(left)));
  QVERIFY(LogLines(f.programDir).filter("Run undone : ").size() == 1);
  QVERIFY(!f.window->State().Busy);
  WaitUntil([&] { return !f.window->isVisible(); });
}

// A project added in this window after another saved one of its own: both stay, in the
// tree and in the file, and the user is told.
void WindowClosingTest::projectsSavedByAnotherWindowAreKept() {
  WindowFixture f;
  QVERIFY(f.window->Projects().ProjectCount() == 0);
  WriteFile(f.programDir.filePath("projects.txt"),
            "[Total Entries - 3.0 Beta 2]\r\n2\r\nHome\r\n1\r\n/h <=> /i\r\n*\r\n\r\n");
  f.window->Prompt().SetNextAnswer(std::string("New"));
  f.window->findChild<QAction*>("Addnewproject1")->trigger();
  f.TypeDirectories("/n", "/m");
  f.Button("Button2")->click();

  // After the OK mode's own hint.
  const std::vector<std::string> shown = f.window->Boxes().Shown();
  QCOMPARE(shown.size(), size_t{2});
  QCOMPARE(shown.back(), std::string(kProjectsChangedMessage));
  const ProjectTree& tree = f.window->Projects();
  QCOMPARE(tree.ProjectCount(), 2);
  QCOMPARE(tree.Project(0)->Caption(), std::string("New"));
  QCOMPARE(tree.Project(1)->Caption(), std::string("Home"));
  QCOMPARE(f.window->ProjectsModel().rowCount(), 2);
  QFile file(f.programDir.filePath("projects.txt"));
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray saved = file.readAll();
  QVERIFY2(saved.contains("\r\nNew\r\n") && saved.contains("\r\nHome\r\n1\r\n/h <=> /i\r\n"),
           saved.constData());
  // Closing now rewrites nothing and asks nothing more.
  f.window->close();
  QCOMPARE(f.window->Boxes().Shown().size(), size_t{2});
}

QTEST_MAIN(WindowClosingTest)
#include "test_window_closing.moc"

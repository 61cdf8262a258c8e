// What the window's status area and Finish button say of a copy: the conflicts a
// remembered full synchronise left alone, the copy stopped with Escape, and a Finish that
// cannot be pressed twice.

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>
#include <functional>

#include "window_fixture.h"

using namespace bq;
using namespace bq::testing;

namespace {

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class WindowReportTest : public QObject {
  Q_OBJECT

 private slots:
  void rememberedConflictsAreReported_data();
  void rememberedConflictsAreReported();
  void escapeLeavesTheStatusAbortedAndFinishDisabled();
};

void WindowReportTest::rememberedConflictsAreReported_data() {
  QTest::addColumn<bool>("remember");
  QTest::newRow("remembered: the line and the log's conflict line") << true;
  QTest::newRow("not remembered: the report as it was") << false;
}

// A file changed on both sides since the last run is left alone, and the status area, the
// report and log.txt say so; without the memory the newer side wins and nothing is added.
void WindowReportTest::rememberedConflictsAreReported() {
  QFETCH(bool, remember);
  WindowFixture f;
  QTemporaryDir source, destination;
  WriteFile(source.filePath("a.txt"), "1");
  if (remember) {
    f.ClickTab(3);
    f.Find<QCheckBox>("RememberFullSync")->click();
  }
  QString listed;
  const auto finish = [&f, &listed] {
    f.ClickTab(1);
    f.AnswerMethodDialog("FullSync");
    f.Button("NextButton")->click();
    listed = f.Find<QPlainTextEdit>("Memo1")->toPlainText();
    QVERIFY(f.Button("FinishButton")->isEnabled());
    f.Button("FinishButton")->click();
    QVERIFY(!f.window->State().Busy);
  };
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  finish();
  WriteFile(source.filePath("a.txt"), "22");
  WriteFile(destination.filePath("a.txt"), "333");
  // Something to copy beside the conflict, or Finish stays disabled.
  WriteFile(source.filePath("n.txt"), "4444");
  finish();
  // The status run already tells that a Finish leaves the conflict as it is.
  QCOMPARE(listed.endsWith("\n\nConflicts left alone : 1"), remember);
  QVERIFY(QFileInfo::exists(destination.filePath("n.txt")));

  const QStringList memo = f.Find<QPlainTextEdit>("Memo1")->toPlainText().split('\n');
  QCOMPARE(memo.first(), QString("Operation complete."));
  QCOMPARE(f.Find<QPlainTextEdit>("Memo3")->toPlainText().split('\n'), memo);
  const QString log = ReadText(f.programDir.filePath("log.txt"));
  const QString conflictLine =
      "Status: Conflict, changed on both sides or changed on one and deleted on the other, "
      "left alone: " +
      source.filePath("a.txt") + " <=> " + destination.filePath("a.txt");
  if (remember) {
    QCOMPARE(memo.last(), QString("Conflicts left alone : 1"));
    QVERIFY2(log.contains(conflictLine), qPrintable(log));
    QCOMPARE(ReadText(destination.filePath("a.txt")), QString("333"));
  } else {
    QVERIFY2(memo.last().startsWith("Directories created : "), qPrintable(memo.join('\n')));
    QVERIFY2(!log.contains("Conflict"), qPrintable(log));
  }
}

// While the copy runs Finish is disabled; after Escape the status memos say the copy was
// aborted behind the box, and are empty once it is answered, as the list is.
void WindowReportTest::escapeLeavesTheStatusAbortedAndFinishDisabled() {
  WindowFixture f;
  QTemporaryDir source, destination;
  for (int i = 0; i < 40; ++i)
    WriteFile(source.filePath(QString("f%1.txt").arg(i)));
  f.ClickTab(1);
  f.TypeDirectories(source.path(), destination.path());
  f.AnswerMethodDialog("OneWayNormal");
  f.Button("NextButton")->click();
  QVERIFY(f.Button("FinishButton")->isEnabled());
  bool finishEnabledDuring = true;
  std::function<void()> press = [&] {
    if (!f.window->State().Busy) {
      QTimer::singleShot(0, f.window.get(), press);
      return;
    }
    finishEnabledDuring = f.Button("FinishButton")->isEnabled();
    QTest::keyClick(f.Find<QTreeView>("ListView1"), Qt::Key_Escape);
  };
  QString memo1AtBox, memo3AtBox;
  f.window->Boxes().SetOnShown([&](const std::string&) {
    memo1AtBox = f.Find<QPlainTextEdit>("Memo1")->toPlainText();
    memo3AtBox = f.Find<QPlainTextEdit>("Memo3")->toPlainText();
  });
  // Answered here, as a user would, where the box is shown.
  f.window->Boxes().SetNextAnswer(BoxAnswer::kOk);
  QTimer::singleShot(0, f.window.get(), press);
  f.Button("FinishButton")->click();

  QVERIFY(!finishEnabledDuring);
  QCOMPARE(f.window->Boxes().Shown(), std::vector<std::string>{"Operation aborted"});
  QCOMPARE(memo1AtBox, QString("The operation was aborted."));
  QCOMPARE(memo3AtBox, QString("The operation was aborted."));
  QVERIFY(f.Find<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());
  QVERIFY(!f.Button("FinishButton")->isEnabled());
  QVERIFY(!f.window->State().Busy);
  const QString log = ReadText(f.programDir.filePath("log.txt"));
  QVERIFY2(log.contains("The operation was aborted."), qPrintable(log));
}

QTEST_MAIN(WindowReportTest)
#include "test_window_report.moc"

// bramblequist-copy, which nobody watches, goes on past a row that fails, as an
// unattended run of the window does with "Break synchronize on file errors." unticked;
// --break-on-errors stops at the first one.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/private_trash.h"
#include "support/tree_builder.h"

namespace fs = std::filesystem;
using namespace bq::testing;

class TestHeadlessFailures : public QObject {
  Q_OBJECT

 private slots:
  void oneFailedRowAmongMany_data();
  void oneFailedRowAmongMany();
};

namespace {

constexpr int kFiles = 1000;
constexpr int kFailing = 500;
constexpr int64_t kOldTime = 1'600'000'000;

std::string NameOf(int k) {
  std::string name = std::to_string(k);
  return "f" + std::string(4 - name.size(), '0') + name;
}

}  // namespace

void TestHeadlessFailures::oneFailedRowAmongMany_data() {
  QTest::addColumn<QString>("threads");
  QTest::addColumn<bool>("breakOnErrors");
  QTest::newRow("goes on, one thread") << "1" << false;
  QTest::newRow("goes on, workers") << "4" << false;
  QTest::newRow("--break-on-errors stops") << "1" << true;
}

// The row that fails is a file with no write bit for anyone (which no copy replaces, as
// root too): the other rows are all copied, the failure is logged, and the exit is 1.
void TestHeadlessFailures::oneFailedRowAmongMany() {
  QFETCH(QString, threads);
  QFETCH(bool, breakOnErrors);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const std::string source = dir.path().toStdString() + "/src";
  const std::string destination = dir.path().toStdString() + "/dst";
  for (int k = 0; k < kFiles; ++k)
    WriteFile(source + "/" + NameOf(k), 8, kOldTime + 100);
  const std::string locked = destination + "/" + NameOf(kFailing);
  WriteFile(locked, 3, kOldTime, 'o');
  QCOMPARE(::chmod(locked.c_str(), 0444), 0);

  QProcessEnvironment env = WithTrashIn(dir.path());
  env.insert("BRAMBLEQUIST_THREADS", threads);
  QProcess child;
  child.setProcessEnvironment(env);
  QStringList arguments{"--log-dir", dir.path()};
  if (breakOnErrors)
    arguments << "--break-on-errors";
  child.start(BQ_COPY_BINARY,
              arguments << QString::fromStdString(source) << QString::fromStdString(destination));
  QVERIFY(child.waitForFinished(-1));
  QCOMPARE(child.exitCode(), 1);
  QVERIFY(QString::fromLocal8Bit(child.readAllStandardError()).contains("Copying failed!"));

  // The rows as listed, in the order the copy takes them: one thread stops right at the
  // failed one.
  const QStringList rows = QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n');
  int before = 0;
  bool met = false;
  for (const QString& row : rows) {
    met = met || row.startsWith(QString::fromStdString(NameOf(kFailing)));
    before += !met && row.startsWith('f');
  }
  QVERIFY(met);
  const int copied = breakOnErrors ? before : kFiles - 1;
  int done = 0;
  for (const auto& entry : fs::directory_iterator(destination))
    done += entry.path() != locked && fs::file_size(entry.path()) == 8;
  QCOMPARE(done, copied);
  QCOMPARE(fs::file_size(locked), uintmax_t{3});
  QFile log(dir.filePath("log.txt"));
  QVERIFY(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromLocal8Bit(log.readAll());
  const QString failedLine =
      "Failed copy : " + QString::fromStdString(source + "/" + NameOf(kFailing)) + " => " +
      QString::fromStdString(locked);
  // A row passed over is logged as such; a copy stopped there says only what it failed.
  QCOMPARE(text.count(failedLine), breakOnErrors ? 0 : 1);
  QVERIFY2(text.contains("Files failed : 1"), qPrintable(text.right(400)));
}

QTEST_GUILESS_MAIN(TestHeadlessFailures)
#include "test_headless_failures.moc"

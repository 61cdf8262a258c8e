#include <QtTest>

#include <sched.h>

#include <cstdlib>

#include "core/thread_count.h"

using namespace bq;

class TestPipeline : public QObject {
  Q_OBJECT

 private slots:
  void cleanup();
  void threadCount_data();
  void threadCount();
  void threadCountFollowsTheAffinityMask();
};

void TestPipeline::cleanup() {
  unsetenv("BRAMBLEQUIST_THREADS");
}

// -1 in `expected`: the default, the usable cores at most 32.
void TestPipeline::threadCount_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<int>("expected");
  QTest::newRow("one") << QByteArray("1") << 1;
  QTest::newRow("four") << QByteArray("4") << 4;
  QTest::newRow("the most") << QByteArray("64") << 64;
  QTest::newRow("too many") << QByteArray("65") << -1;
  QTest::newRow("far too many") << QByteArray("99999999999999999999") << -1;
  QTest::newRow("zero") << QByteArray("0") << -1;
  QTest::newRow("negative") << QByteArray("-2") << -1;
  QTest::newRow("with a tail") << QByteArray("4x") << -1;
  QTest::newRow("spaced") << QByteArray(" 4") << -1;
  QTest::newRow("empty") << QByteArray("") << -1;
}

void TestPipeline::threadCount() {
  QFETCH(QByteArray, value);
  QFETCH(int, expected);
  unsetenv("BRAMBLEQUIST_THREADS");
  const int byDefault = WorkerThreadCount();
  QVERIFY(byDefault >= 1 && byDefault <= 32);
  setenv("BRAMBLEQUIST_THREADS", value.constData(), 1);
  QCOMPARE(WorkerThreadCount(), expected == -1 ? byDefault : expected);
}

// `taskset -c 0` must give one worker, that is today's sequential copy.
void TestPipeline::threadCountFollowsTheAffinityMask() {
  cpu_set_t saved;
  QCOMPARE(sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved))
    ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
  const int pinned = WorkerThreadCount();
  setenv("BRAMBLEQUIST_THREADS", "3", 1);
  const int chosen = WorkerThreadCount();
  sched_setaffinity(0, sizeof saved, &saved);
  QCOMPARE(pinned, 1);
  QCOMPARE(chosen, 3);
}

QTEST_APPLESS_MAIN(TestPipeline)
#include "test_pipeline.moc"

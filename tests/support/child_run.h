#pragma once

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTest>

#include <QStringList>

#include <cstdlib>

namespace bq::testing {

// A test that needs its own environment (a time zone, a locale, a runtime directory) runs
// the case again in a child process of this test executable, which gets the variables at
// its start: a test process never changes its own environment, which QtTest's watchdog
// thread reads at any moment.
inline constexpr char kTestChildVariable[] = "BRAMBLEQUIST_TEST_CHILD";

// True in the child that RunCaseInChild started.
inline bool InTestChild() {
  return std::getenv(kTestChildVariable) != nullptr;
}

struct ChildCase {
  bool passed = false;
  QString output;  // the child's standard output and error together
};

// Runs the current test function, for the current data row, in a child of this
// executable with `variables` set (an empty value unsets the variable).
inline ChildCase RunCaseInChild(const QMap<QString, QString>& variables) {
  const QString function = QString::fromLatin1(QTest::currentTestFunction());
  const QString tag =
      QTest::currentDataTag() != nullptr ? QString::fromUtf8(QTest::currentDataTag()) : QString();
  const QString selected = tag.isEmpty() ? function : function + ':' + tag;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kTestChildVariable, "1");
  for (auto it = variables.begin(); it != variables.end(); ++it) {
    if (it.value().isEmpty())
      env.remove(it.key());
    else
      env.insert(it.key(), it.value());
  }
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  QFile self("/proc/self/exe");
  child.start(self.symLinkTarget(), {selected});
  // No limit of our own: the child's own watchdog ends a case that hangs.
  const bool ended = child.waitForFinished(-1);
  ChildCase result;
  result.output = QString::fromLocal8Bit(child.readAll());
  // The case itself must have passed there: a selection that matched nothing, or a
  // skip, is no pass.
  const QString passLine = "::" + function + '(' + tag + ")\n";
  bool casePassed = false;
  for (const QString& line : result.output.split('\n')) {
    if (line.startsWith("PASS   : ") && (line + '\n').endsWith(passLine))
      casePassed = true;
  }
  result.passed =
      ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && casePassed;
  return result;
}

}  // namespace bq::testing

// Runs the rest of the current case in a child with the variables given (a
// QMap<QString, QString>) and passes or fails with it; in that child, goes on with the case.
#define BQ_RUN_IN_CHILD(...)                                                          \
  do {                                                                                \
    if (!bq::testing::InTestChild()) {                                                \
      const bq::testing::ChildCase child_ = bq::testing::RunCaseInChild(__VA_ARGS__); \
      QVERIFY2(child_.passed, qPrintable(child_.output));                             \
      return;                                                                         \
    }                                                                                 \
  } while (false)

// Each installed program's manual page as `man` shows it, against the program itself:
// the page lists exactly the options the program's --help lists, and has the sections
// a user looks for.

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "support/manual_page.h"

using bq::testing::ManualHeadings;
using bq::testing::ManualSection;
using bq::testing::OptionsNamed;
using bq::testing::ShowManualPage;

class ManualPagesTest : public QObject {
  Q_OBJECT

 private slots:
  void pageListsTheOptionsOfHelp_data();
  void pageListsTheOptionsOfHelp();
  void pageHasTheSectionsAUserLooksFor_data();
  void pageHasTheSectionsAUserLooksFor();

 private:
  void AddProgramRows();
  QString Page(const QString& name);
};

// A row per installed program: its name and its built executable.
void ManualPagesTest::AddProgramRows() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("program");
  for (const QString& entry : QString(BQ_PROGRAMS).split('|')) {
    const QStringList parts = entry.split('=');
    QTest::newRow(qPrintable(parts[0])) << parts[0] << parts[1];
  }
}

QString ManualPagesTest::Page(const QString& name) {
  QString errors;
  const QString page = ShowManualPage({"-l", QString(BQ_MANUAL_DIR) + "/" + name + ".1"}, &errors);
  if (page.isEmpty() || !errors.isEmpty())
    qWarning("%s", qPrintable(errors));
  return errors.isEmpty() ? page : QString();
}

void ManualPagesTest::pageListsTheOptionsOfHelp_data() {
  AddProgramRows();
}

void ManualPagesTest::pageListsTheOptionsOfHelp() {
  QFETCH(QString, name);
  QFETCH(QString, program);
  QProcess help;
  help.start(program, {"--help"});
  QVERIFY(help.waitForFinished(-1));
  QCOMPARE(help.exitCode(), 0);
  const QString helpText = QString::fromLocal8Bit(help.readAllStandardOutput());
  QCOMPARE(QString::fromLocal8Bit(help.readAllStandardError()), QString());
  QVERIFY2(helpText.startsWith("usage: " + name), qPrintable(helpText));

  const QString page = Page(name);
  QVERIFY2(!page.isEmpty(), "man shows no page, or warns about it");
  const QStringList options = OptionsNamed(ManualSection(page, "OPTIONS"));
  QVERIFY(options.contains("--help"));
  // As words, so that a failure names the option that drifted.
  QCOMPARE(options.join(' '), OptionsNamed(helpText).join(' '));
  // The synopsis names no option that the page does not describe.
  for (const QString& option : OptionsNamed(ManualSection(page, "SYNOPSIS")))
    QVERIFY2(options.contains(option), qPrintable(option));
}

void ManualPagesTest::pageHasTheSectionsAUserLooksFor_data() {
  AddProgramRows();
}

void ManualPagesTest::pageHasTheSectionsAUserLooksFor() {
  QFETCH(QString, name);
  const QString page = Page(name);
  QVERIFY2(!page.isEmpty(), "man shows no page, or warns about it");
  const QStringList headings = ManualHeadings(page);
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES",
                              "ENVIRONMENT", "EXAMPLES", "SEE ALSO"}) {
    QVERIFY2(headings.contains(heading), qPrintable(headings.join(", ") + ": no " + heading));
  }
  QVERIFY(ManualSection(page, "NAME").trimmed().startsWith(name + " - "));
  // Each exit code a scheduler reads.
  const QString exits = ManualSection(page, "EXIT STATUS");
  for (const char* code : {"0", "1", "2"})
    QVERIFY2(exits.contains(QRegularExpression(QString("^\\s+%1\\s*$").arg(code),
                                               QRegularExpression::MultilineOption)),
             code);
  // A line for crontab: five time fields, then the program.
  const QRegularExpression cron("^\\s+[0-9*]+ [0-9*]+ \\* \\* \\* \\S*" + name + " ",
                                QRegularExpression::MultilineOption);
  QVERIFY2(ManualSection(page, "EXAMPLES").contains(cron), "no cron line");
}

QTEST_GUILESS_MAIN(ManualPagesTest)
#include "test_manual_pages.moc"

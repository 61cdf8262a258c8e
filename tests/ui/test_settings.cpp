/*
 * Checks how settings are read at start-up and written at close, against a QSettings store
 * redirected to a temporary directory. Each case first makes a PrivateSettings and, where it needs
 * stored values, fills the store through Store before the code under test opens it. The reading
 * cases run bq::ReadSettings or bq::ReadColumnWidths on Target, a bare set of widgets, and compare
 * what the widgets then hold; the closing cases drive a whole WindowFixture window and read the
 * store back. The redirection is process-wide, so a case without a PrivateSettings would go on
 * with the path set before it.
 */
#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>

#include "ui/settings.h"
#include "window_fixture.h"

namespace {

// A private settings location for every case, never the user's.
struct PrivateSettings {
  QTemporaryDir dir;
  PrivateSettings() {
    QStandardPaths::setTestModeEnabled(true);
    // setPath affects only QSettings objects made later, so this has to run before anything in the
    // case opens the settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
  }
  static QSettings Open() {
    return QSettings(QStringLiteral("Tarnhollow"), QStringLiteral("Bramblequist"));
  }
  // "name=value;name=value"; written as the program writes them.
  static void Store(const QString& values) {
    QSettings settings = Open();
    // Empty parts are skipped, so an empty string stores nothing and a trailing semicolon does no
    // harm. Every other part needs an equals sign, since parts[1] is read next.
    for (const QString& pair : values.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QStringList parts = pair.split(QLatin1Char('='));
      bool isNumber = false;
      const int number = parts[1].toInt(&isNumber);
      settings.setValue(parts[0], isNumber ? QVariant(number) : QVariant(parts[1]));
    }
    settings.sync();
  }
  static bool FileExists() { return QFileInfo::exists(Open().fileName()); }
};

// The parts of a main window that the settings touch, at the designed placement: the
// main window's client size, which the stored outer size 593 by 426 holds.
struct Target {
  // Declared first because the widgets below take it as their parent while the members are
  // initialised; it also deletes them.
  QWidget window;
  QCheckBox* minimize = new QCheckBox(&window);
  QCheckBox* breakOnErrors = new QCheckBox(&window);
  QCheckBox* remember = new QCheckBox(&window);
  QTreeView* list = new QTreeView(&window);
  QStandardItemModel model{0, 3};
  Target() {
    window.setGeometry(246, 106, 585, 399);
    // Minimize starts ticked and breakOnErrors unticked, so stored values of 0 and 1 flip both,
    // and an untouched box can be told from one that was set.
    minimize->setChecked(true);
    list->setModel(&model);
    model.setHorizontalHeaderLabels({"Filename", "Status of source file", "Size needed"});
    // 50 differs from the widths the cases expect, so a column left alone shows. The model has to
    // be attached by now, or the header has no sections to size.
    for (int k = 0; k < 3; ++k)
      list->setColumnWidth(k, 50);
  }
  // Filled by position: the three boxes share one type, so a swap would still compile. The list
  // comes before remember here.
  bq::SettingsTarget Parts() { return {&window, minimize, breakOnErrors, list, remember}; }
  // Client size plus frame, 585 + 8 by 399 + 27, gives 593 by 426, the form in which placements
  // are stored.
  QRect Outer() const { return QRect(window.pos(), window.size() + bq::kDesignedFrame); }
};

QSize Screen() {
  return QGuiApplication::primaryScreen()->geometry().size();
}

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void firstRunWritesThePlacementAndTheOptions();
  void startUpRead_data();
  void startUpRead();
  void columnWidths_data();
  void columnWidths();
  void formCloseWritesEverythingAndSavesTheProjects();
  void formCloseWithoutSettingsWritesNothing();
  void rememberFullSync_data();
  void rememberFullSync();
};

void SettingsTest::firstRunWritesThePlacementAndTheOptions() {
  PrivateSettings home;
  Target target;
  // Unticked here, yet 1 is expected in the store: the first run does not take this option from
  // the box.
  target.minimize->setChecked(false);
  QVERIFY(bq::ReadSettings(target.Parts(), Screen()));
  QSettings stored = PrivateSettings::Open();
  QCOMPARE(stored.value("WindowX").toInt(), 246);
  QCOMPARE(stored.value("WindowY").toInt(), 106);
  QCOMPARE(stored.value("WindowW").toInt(), 593);
  QCOMPARE(stored.value("WindowH").toInt(), 426);
  QCOMPARE(stored.value("Minimize when working unattended").toInt(), 1);
  QCOMPARE(stored.value("Break on Automate errors").toInt(), 0);
  QVERIFY(!stored.contains("Columns 0"));
  // Nothing is applied at first run.
  QVERIFY(!target.minimize->isChecked());
}

void SettingsTest::startUpRead_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QRect>("geometry");  // outer
  QTest::addColumn<bool>("minimize");
  QTest::addColumn<bool>("breakOnErrors");
  const QSize s = Screen();
  const QString options = ";Break on Automate errors=1;Minimize when working unattended=0";
  QTest::newRow("everything applied") << "WindowX=10;WindowY=20;WindowW=500;WindowH=300" + options
                                      << QRect(10, 20, 500, 300) << false << true;
  // Tops of 500 and 400 put the limit between them. The designed outer height of 426 fits; the
  // stored height of 30 does not, as 400 is well past it and still used.
  QTest::newRow("top past the window's height goes to 0")
      << "WindowX=10;WindowY=500;WindowW=500;WindowH=30" + options << QRect(10, 0, 500, 30) << false
      << true;
  QTest::newRow("top within the window's height is used")
      << "WindowX=10;WindowY=400;WindowW=500;WindowH=30" + options << QRect(10, 400, 500, 30)
      << false << true;
  // On a screen 800 wide the right edge would be at 246 + 800 = 1046; the left goes to 0 and the
  // width stays. The next row does the same with top and height.
  QTest::newRow("width past the screen: whole width")
      << QString("WindowX=246;WindowY=10;WindowW=%1;WindowH=300").arg(s.width()) + options
      << QRect(0, 10, s.width(), 300) << false << true;
  QTest::newRow("height past the screen: whole height")
      << QString("WindowX=10;WindowY=100;WindowW=300;WindowH=%1").arg(s.height()) + options
      << QRect(10, 0, 300, s.height()) << false << true;
  // -1 keeps a value without ending the reading: the options are still applied.
  QTest::newRow("all -1 keeps the designed placement")
      << "WindowX=-1;WindowY=-1;WindowW=-1;WindowH=-1" + options << QRect(246, 106, 593, 426)
      << false << true;
  // Values take effect as they are read: left and top are already in place when the width turns
  // out missing, while the stored height and both options are no longer applied.
  QTest::newRow("missing width stops the reading")
      << "WindowX=10;WindowY=20;WindowH=300" + options << QRect(10, 20, 593, 426) << true << false;
  QTest::newRow("a word stops the reading at once")
      << "WindowX=left;WindowY=20;WindowW=500;WindowH=300" + options << QRect(246, 106, 593, 426)
      << true << false;
  QTest::newRow("missing minimize option keeps its state")
      << "WindowX=10;WindowY=20;WindowW=500;WindowH=300;Break on Automate errors=1"
      << QRect(10, 20, 500, 300) << true << true;
  QTest::newRow("an option other than 1 unticks")
      << "WindowX=10;WindowY=20;WindowW=500;WindowH=300;Break on Automate errors=7;"
         "Minimize when working unattended=2"
      << QRect(10, 20, 500, 300) << false << false;
}

void SettingsTest::startUpRead() {
  QFETCH(QString, stored);
  QFETCH(QRect, geometry);
  QFETCH(bool, minimize);
  QFETCH(bool, breakOnErrors);
  PrivateSettings home;
  PrivateSettings::Store(stored);
  Target target;
  QVERIFY(bq::ReadSettings(target.Parts(), Screen()));
  QCOMPARE(target.Outer(), geometry);
  QCOMPARE(target.minimize->isChecked(), minimize);
  QCOMPARE(target.breakOnErrors->isChecked(), breakOnErrors);
}

void SettingsTest::columnWidths_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QList<int>>("widths");  // -2: the header's own width
  QTest::newRow("none stored") << "" << QList<int>{140, 110, 80};
  QTest::newRow("stored widths") << "Columns 0=200;Columns 1=100;Columns 2=60"
                                 << QList<int>{200, 100, 60};
  // All or nothing: one missing or unusable width discards the valid 200 and 60 too, and the three
  // columns get 140, 110 and 80.
  QTest::newRow("column 1 of 0") << "Columns 0=200;Columns 1=0;Columns 2=60"
                                 << QList<int>{140, 110, 80};
  QTest::newRow("below -2") << "Columns 0=200;Columns 1=-3;Columns 2=60"
                            << QList<int>{140, 110, 80};
  QTest::newRow("not a number") << "Columns 0=200;Columns 1=wide;Columns 2=60"
                                << QList<int>{140, 110, 80};
  QTest::newRow("missing last") << "Columns 0=200;Columns 1=100" << QList<int>{140, 110, 80};
  QTest::newRow("fit the header") << "Columns 0=200;Columns 1=-2;Columns 2=60"
                                  << QList<int>{200, -2, 60};
}

void SettingsTest::columnWidths() {
  QFETCH(QString, stored);
  QFETCH(QList<int>, widths);
  PrivateSettings home;
  // WindowX keeps the store from being empty in the row without widths.
  PrivateSettings::Store("WindowX=1;" + stored);
  Target target;
  bq::ReadColumnWidths(target.list);
  for (int k = 0; k < 3; ++k) {
    const int expected = widths[k] == -2 ? target.list->header()->sectionSizeHint(k) : widths[k];
    QCOMPARE(target.list->columnWidth(k), expected);
  }
}

void SettingsTest::formCloseWritesEverythingAndSavesTheProjects() {
  PrivateSettings home;
  // Closing writes the settings only where some already exist, as the next case shows, so one
  // value is put there before the window is made.
  PrivateSettings::Store("WindowX=1");
  bq::testing::WindowFixture f;
  f.Find<QCheckBox>("AutomateMinimize")->setChecked(false);
  f.Find<QCheckBox>("BreakOnAutomateErrors")->setChecked(true);
  f.Find<QTreeView>("ListView1")->setColumnWidth(1, 123);
  f.window->move(30, 40);
  f.window->resize(600, 450);
  const QSize outer = f.window->size() + bq::kDesignedFrame;
  f.window->close();
  QSettings stored = PrivateSettings::Open();
  QCOMPARE(stored.value("WindowX").toInt(), f.window->x());
  QCOMPARE(stored.value("WindowY").toInt(), f.window->y());
  QCOMPARE(stored.value("WindowW").toInt(), outer.width());
  QCOMPARE(stored.value("WindowH").toInt(), outer.height());
  QCOMPARE(stored.value("Minimize when working unattended").toInt(), 0);
  QCOMPARE(stored.value("Break on Automate errors").toInt(), 1);
  QCOMPARE(stored.value("Columns 1").toInt(), 123);
  QVERIFY(stored.contains("Columns 0"));
  QVERIFY(stored.contains("Columns 2"));
  QVERIFY(QFileInfo::exists(f.programDir.filePath("projects.txt")));
}

void SettingsTest::formCloseWithoutSettingsWritesNothing() {
  PrivateSettings home;
  bq::testing::WindowFixture f;
  f.window->close();
  QVERIFY(!PrivateSettings::FileExists());
  QVERIFY(QFileInfo::exists(f.programDir.filePath("projects.txt")));
}

void SettingsTest::rememberFullSync_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<bool>("ticked");
  const QString placement = "WindowX=10;WindowY=20;WindowW=500;WindowH=300";
  QTest::newRow("settings of an earlier version: off") << placement << false;
  QTest::newRow("1: on") << placement + ";Full synchronise remembers the last run=1" << true;
  QTest::newRow("0: off") << placement + ";Full synchronise remembers the last run=0" << false;
  QTest::newRow("another number: off")
      << placement + ";Full synchronise remembers the last run=2" << false;
  // Read apart from the placement, which stops at its first gap.
  QTest::newRow("on, after a placement that stops the reading")
      << "WindowX=10;Full synchronise remembers the last run=1" << true;
}

void SettingsTest::rememberFullSync() {
  QFETCH(QString, stored);
  QFETCH(bool, ticked);
  PrivateSettings home;
  PrivateSettings::Store(stored);
  Target target;
  // Started at the opposite, so the box has to be set in both directions. Even a missing key must
  // untick it, unlike the minimize option, which then keeps its state.
  target.remember->setChecked(!ticked);
  QVERIFY(bq::ReadSettings(target.Parts(), Screen()));
  QCOMPARE(target.remember->isChecked(), ticked);
  target.remember->setChecked(!ticked);
  bq::WriteSettings(target.Parts());
  QCOMPARE(PrivateSettings::Open().value("Full synchronise remembers the last run").toInt(),
           ticked ? 0 : 1);
}

QTEST_MAIN(SettingsTest)
#include "test_settings.moc"

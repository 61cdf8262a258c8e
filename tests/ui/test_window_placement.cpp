// Where the main window opens: inside the available area of its screen, at any scale
// factor. The window cases run the test binary again as a child process whose
// environment holds the scale factor and a small offscreen screen, since a scale factor
// is read once, at the start of the process.

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <string_view>

#include "posix/posix_file_system.h"
#include "support/wait_until.h"
#include "ui/main_window.h"
#include "ui/settings.h"
#include "ui/window_placement.h"

namespace {

// The binary plays two roles. Without this option, main runs the tests: the first two call
// FitInside and ScreenOf on plain rectangles, and the last starts the same binary with the option.
// That child opens a real window and reports over standard output and its exit code, which the
// parent parses, so what ShowWindow prints and what opensInsideASmallScreen reads must change
// together.
constexpr char kChildOption[] = "--show-window";

// The child: the window as the program's entry makes it, shown on its screen; prints
// its outer placement, then each visible control that does not lie inside the
// screen's available area, on any page.
int ShowWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  // On Unix a default QSettings builds its path under XDG_CONFIG_HOME from these two names, so
  // they must match the path of the .conf file that opensInsideASmallScreen writes.
  QApplication::setOrganizationName(QStringLiteral("Tarnhollow"));
  QApplication::setApplicationName(QStringLiteral("Bramblequist"));
  // Declared ahead of the window, so that the directory and the file system are destroyed after
  // it.
  QTemporaryDir programDir;
  bq::PosixFileSystem fileSystem;
  bq::MainWindow window({fileSystem, QFile::encodeName(programDir.path()).toStdString(),
                         [] { return std::string(); }});
  window.FormCreate();
  // The exit code 1 fails the parent's check before it looks at the output.
  if (!bq::ReadSettings(window.SettingsParts(), window.screen()->geometry().size()))
    return 1;
  window.CreateSyncMethodForm();
  window.show();
  bq::testing::WaitUntil(
      [&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); });
  const QRect available = window.screen()->availableGeometry();
  // pos() is the corner of the frame but size() leaves the frame out, so kDesignedFrame is added
  // to get the outer size.
  const QRect outer(window.pos(), window.size() + bq::kDesignedFrame);
  // This has to be the first line printed: the parent takes four numbers from it and counts each
  // later line as a fault, "window" included.
  std::printf("%d %d %d %d\n", outer.x(), outer.y(), outer.width(), outer.height());
  if (!available.contains(outer))
    std::printf("window\n");
  auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  for (int page = 0; page < pages->count(); ++page) {
    window.SetActivePageQuietly(static_cast<bq::Page>(page));
    for (const QWidget* control : window.findChildren<QWidget*>()) {
      // isVisible() is false for controls on a page that is not current, hence the loop over the
      // pages. A control outside the notebook is checked again on each page and may be printed
      // more than once.
      if (control->objectName().isEmpty() || !control->isVisible() || control->x() < 0)
        continue;
      // geometry() would be relative to the parent widget, while the available area is in global
      // coordinates.
      const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
      if (!available.contains(onScreen))
        std::printf("%s\n", qPrintable(control->objectName()));
    }
  }
  return 0;
}

}  // namespace

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void fitInside_data();
  void fitInside();
  void screenOf_data();
  void screenOf();
  void opensInsideASmallScreen_data();
  void opensInsideASmallScreen();
};

// Moving comes before shrinking. In the third row 246 + 593 = 839 passes the right edge at 800, so
// x becomes 800 - 593 = 207, and likewise y becomes 500 - 426 = 74. The minimum wins over the
// area: in a 300 x 200 area the frame stays 400 x 300 and runs out of it.
void WindowPlacementTest::fitInside_data() {
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<QRect>("available");
  QTest::addColumn<QSize>("minimum");
  QTest::addColumn<QRect>("placed");
  const QRect laptop(0, 0, 800, 500);
  const QSize minimum(400, 300);
  QTest::newRow("fits: stays") << QRect(10, 20, 593, 426) << laptop << minimum
                               << QRect(10, 20, 593, 426);
  QTest::newRow("fills the area exactly: stays")
      << QRect(0, 0, 800, 500) << laptop << minimum << QRect(0, 0, 800, 500);
  QTest::newRow("off the right and bottom: moved, not shrunk")
      << QRect(246, 106, 593, 426) << laptop << minimum << QRect(207, 74, 593, 426);
  QTest::newRow("off the left and top: moved")
      << QRect(-300, -50, 593, 426) << laptop << minimum << QRect(0, 0, 593, 426);
  QTest::newRow("on no screen: brought back")
      << QRect(3000, 2000, 593, 426) << laptop << minimum << QRect(207, 74, 593, 426);
  QTest::newRow("taller than the area: moved to its top, then shrunk")
      << QRect(100, 50, 593, 700) << laptop << minimum << QRect(100, 0, 593, 500);
  QTest::newRow("larger than the area: fills it")
      << QRect(100, 50, 1200, 900) << laptop << minimum << QRect(0, 0, 800, 500);
  QTest::newRow("never below the minimum: at the area's corner")
      << QRect(50, 50, 593, 426) << QRect(0, 0, 300, 200) << minimum << QRect(0, 0, 400, 300);
  // The area spans x 1920 to 3200 and y 32 to 1024, so x is raised to 1920 and y drops to 1024 -
  // 426 = 598.
  QTest::newRow("area of a second screen, below a panel")
      << QRect(1500, 700, 593, 426) << QRect(1920, 32, 1280, 992) << minimum
      << QRect(1920, 598, 593, 426);
}

void WindowPlacementTest::fitInside() {
  QFETCH(QRect, frame);
  QFETCH(QRect, available);
  QFETCH(QSize, minimum);
  QFETCH(QRect, placed);
  QCOMPARE(bq::FitInside(frame, available, minimum), placed);
}

void WindowPlacementTest::screenOf_data() {
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<int>("screen");
  QTest::newRow("on the first") << QRect(100, 100, 593, 426) << 0;
  QTest::newRow("on the second") << QRect(2000, 100, 593, 426) << 1;
  // 220 of the 593 columns lie on the first screen (1700 to 1920) and 373 on the second, so the
  // larger share decides, not the top left corner.
  QTest::newRow("mostly on the second") << QRect(1700, 100, 593, 426) << 1;
  QTest::newRow("on none: the fallback") << QRect(5000, 3000, 593, 426) << 2;
}

void WindowPlacementTest::screenOf() {
  QFETCH(QRect, frame);
  QFETCH(int, screen);
  const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024),
                             QRect(0, 1080, 1920, 1080)};
  // The fallback is 2 rather than 0, so a result that merely defaulted to the first screen would
  // fail the last row.
  QCOMPARE(bq::ScreenOf(frame, screens, 2), screen);
}

// A stored value is four numbers, x, y, width and height, in logical pixels with the frame
// included. A row with -1 for width and height expects the designed 593 x 426.
void WindowPlacementTest::opensInsideASmallScreen_data() {
  QTest::addColumn<QSize>("screen");  // in device pixels
  QTest::addColumn<QString>("scale");
  QTest::addColumn<QString>("stored");  // the placement saved; empty: the first start
  QTest::addColumn<QRect>("outer");     // in logical pixels
  // At scale factor 2, 1600 x 1000 device pixels are 800 x 500: the designed place
  // 246, 106, 593 x 426 runs off the right and bottom.
  const QSize laptop(1600, 1000);
  QTest::newRow("first start: moved from the designed place") << laptop << "2"
                                                              << "" << QRect(207, 74, 593, 426);
  QTest::newRow("saved on a monitor that is gone") << laptop << "2"
                                                   << "3000 1500 -1 -1" << QRect(207, 0, 593, 426);
  QTest::newRow("saved place that fits: kept") << laptop << "2"
                                               << "10 20 600 450" << QRect(10, 20, 600, 450);
  QTest::newRow("saved size past the screen: the whole screen")
      << laptop << "2"
      << "0 0 1000 700" << QRect(0, 0, 800, 500);
  QTest::newRow("at scale 1 the designed place fits: kept") << laptop << "1"
                                                            << "" << QRect(246, 106, 593, 426);
}

void WindowPlacementTest::opensInsideASmallScreen() {
  QFETCH(QSize, screen);
  QFETCH(QString, scale);
  QFETCH(QString, stored);
  QFETCH(QRect, outer);
  QTemporaryDir dir;
  const QString config = dir.filePath("screens.json");
  QFile json(config);
  QVERIFY(json.open(QIODevice::WriteOnly));
  // The screen itself has a ratio of 1, so only QT_SCALE_FACTOR scales it.
  json.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1,
                               "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96,
                               "dpr": 1}]})")
                 .arg(screen.width())
                 .arg(screen.height())
                 .toUtf8());
  // Closing flushes the file, which the child reads as it starts.
  json.close();
  if (!stored.isEmpty()) {
    const QStringList values = stored.split(' ');
    // The settings reach the disk when this object is destroyed at the end of the block, before
    // the child starts. With nothing stored, no file exists and the child sees a first start.
    QSettings settings(dir.filePath("cfg/Tarnhollow/Bramblequist.conf"), QSettings::IniFormat);
    int k = 0;
    for (const char* name : {"WindowX", "WindowY", "WindowW", "WindowH"})
      settings.setValue(name, values[k++].toInt());
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
  env.insert("QT_SCALE_FACTOR", scale);
  // Both variables point into the temporary directory, which keeps the child away from the user's
  // own settings.
  env.insert("XDG_CONFIG_HOME", dir.filePath("cfg"));
  env.insert("HOME", dir.path());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {kChildOption});
  // -1 sets no time limit; the call returns false if the child could not be started.
  QVERIFY(child.waitForFinished(-1));
  QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
  QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
  // The output ends in a newline, so split leaves an empty last entry that would otherwise count
  // as a fault.
  lines.removeAll(QString());
  QVERIFY(!lines.isEmpty());
  const QStringList placed = lines.takeFirst().split(' ');
  // Every control, on every page, lies inside the screen.
  QCOMPARE(lines, QStringList());
  QCOMPARE(QRect(placed[0].toInt(), placed[1].toInt(), placed[2].toInt(), placed[3].toInt()),
           outer);
}

int main(int argc, char** argv) {
  // Tested before anything else, because ShowWindow makes its own QApplication and a process may
  // hold only one.
  if (argc == 2 && std::string_view(argv[1]) == kChildOption)
    return ShowWindow(argc, argv);
  QApplication app(argc, argv);
  WindowPlacementTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_window_placement.moc"

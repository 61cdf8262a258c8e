/*
 * Checks the tray icon class and the main window's use of it: when the icon is added, how button
 * presses become events, which picture the animation shows and what minimising does to the window.
 * The cases call ButtonDown, DoubleClick or TrayIcon1LeftClick directly, and poll with WaitUntil
 * where a timer or the window system answers later. A single click is held back by a timer, and a
 * double click or a press of another button cancels it. Clicks turns handler calls into strings,
 * so that their order and number are compared in one step.
 */
#include <unistd.h>

#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <stdexcept>

#include "support/wait_until.h"
#include "ui/tray_icon.h"
#include "window_fixture.h"

namespace {

// Bound handlers hold this object's address, so it has to stay in place and alive until the last
// event. Single middle clicks are not recorded.
struct Clicks {
  std::vector<QString> events;  // "left 3,4", "leftdbl 3,4", ...
  void Bind(bq::TTrayIcon& icon) {
    const auto record = [this](const char* name) {
      return [this, name](QObject*, int x, int y) {
        events.push_back(QStringLiteral("%1 %2,%3").arg(QLatin1String(name)).arg(x).arg(y));
      };
    };
    icon.OnLeftClick = record("left");
    icon.OnLeftDblClick = record("leftdbl");
    icon.OnRightClick = record("right");
    icon.OnRightDblClick = record("rightdbl");
    icon.OnMiddleDblClick = record("middledbl");
  }
};

// Standard error of this process, sent to a file while the capture lives.
class StandardErrorCapture {
 public:
  // dup keeps a second descriptor for the real standard error, which Restore needs once dup2 has
  // replaced the first.
  StandardErrorCapture() : saved_(dup(STDERR_FILENO)) {
    file_.open();
    // Text buffered earlier belongs to the old destination, so it goes out before the switch.
    std::fflush(stderr);
    dup2(file_.handle(), STDERR_FILENO);
  }
  ~StandardErrorCapture() { Restore(); }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
  // What was written so far; ends the capture.
  QString Text() {
    Restore();
    // The duplicated descriptor shares its offset with the file, so after the writes it stands at
    // the end.
    file_.seek(0);
    return QString::fromLocal8Bit(file_.readAll());
  }

 private:
  void Restore() {
    // -1 marks a capture that has already ended, so the destructor does nothing after Text.
    if (saved_ < 0)
      return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  QTemporaryFile file_;
  int saved_;
};

// Icons have no comparison of their own, so they are drawn at one size in one pixel format and
// compared as images.
QImage Picture(const QIcon& icon) {
  return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TrayIconTest : public QObject {
  Q_OBJECT

 private slots:
  void visibleAddsChangesAndRemovesTheIcon();
  void hintKeeps63Characters_data();
  void hintKeeps63Characters();
  void singleClickComesAfterItsTimer();
  void doubleClickRaisesOnlyTheDoubleClick();
  void anotherButtonCancelsAPendingClick();
  void leftClickPopsUpTheMenu();
  void aThrowingHandlerGoesNoFurther();
  void framesAreTwentyOneDistinctPictures();

  void minimizingHidesTheWindowAndAClickBringsItBack();
  void minimizingWithoutATrayIconifiesWhereThereIsADisplay();
  void clickDuringAnUnattendedRunMeansTheOperatorTookOver();
  void timerAnimatesWhileTrayAnimating();
};

void TrayIconTest::visibleAddsChangesAndRemovesTheIcon() {
  QObject owner;
  bq::TTrayIcon icon(&owner, false);
  int changes = 0;
  icon.OnChange = [&](QObject* sender) {
    QCOMPARE(sender, &icon);
    ++changes;
  };
  QVERIFY(!icon.Visible());
  icon.SetHint("tip");
  QCOMPARE(changes, 1);
  QVERIFY(!icon.Added());
  icon.SetVisible(true);
  QVERIFY(icon.Added());
  icon.SetIcon(bq::TrayAnimationFrames()[3]);
  QVERIFY(icon.Added());
  QCOMPARE(Picture(icon.Icon()), Picture(bq::TrayAnimationFrames()[3]));
  icon.SetVisible(false);
  QVERIFY(!icon.Added());
  // One call each for the hint, the showing, the new icon and the hiding; the hint counted
  // although the icon was not visible yet.
  QCOMPARE(changes, 4);
}

void TrayIconTest::hintKeeps63Characters_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("kept");
  QTest::newRow("empty") << 0 << 0;
  QTest::newRow("short") << 20 << 20;
  QTest::newRow("63") << 63 << 63;
  QTest::newRow("64") << 64 << 63;
  QTest::newRow("100") << 100 << 63;
}

void TrayIconTest::hintKeeps63Characters() {
  QFETCH(int, length);
  QFETCH(int, kept);
  QObject owner;
  bq::TTrayIcon icon(&owner, false);
  QString text;
  for (int i = 0; i < length; ++i)
    text += QChar('a' + i % 26);
  icon.SetHint(text);
  const QString buffer = icon.Hint();
  QCOMPARE(buffer.size(), 64);
  QCOMPARE(buffer.left(kept), text.left(kept));
  // The buffer has 64 characters whatever the text: 100 letters give 63 and one zero, 20 letters
  // give 20 and 44 zeros, so a zero ends it in every row.
  QCOMPARE(buffer.mid(kept), QString(64 - kept, QChar(0)));
}

void TrayIconTest::singleClickComesAfterItsTimer() {
  QObject owner;
  bq::TTrayIcon icon(&owner, false);
  Clicks clicks;
  clicks.Bind(icon);
  icon.ButtonDown(Qt::LeftButton, QPoint(3, 4));
  // The click waits for its timer, so that a double click can still replace it.
  QVERIFY(clicks.events.empty());
  QVERIFY(icon.ClickPending(Qt::LeftButton));
  bq::testing::WaitUntil([&] { return clicks.events == std::vector<QString>{"left 3,4"}; });
  // Pressed only after the left click has been delivered; any earlier it would cancel that click.
  icon.ButtonDown(Qt::RightButton, QPoint(5, 6));
  bq::testing::WaitUntil([&] {
    return clicks.events == (std::vector<QString>{"left 3,4", "right 5,6"});
  });
}

void TrayIconTest::doubleClickRaisesOnlyTheDoubleClick() {
  QObject owner;
  bq::TTrayIcon icon(&owner, false);
  Clicks clicks;
  clicks.Bind(icon);
  icon.ButtonDown(Qt::LeftButton, QPoint(3, 4));
  icon.DoubleClick(Qt::LeftButton, QPoint(9, 9));
  // The left double click reports where the button went down.
  QCOMPARE(clicks.events, std::vector<QString>{"leftdbl 3,4"});
  QVERIFY(!icon.ClickPending(Qt::LeftButton));
  icon.ButtonDown(Qt::MiddleButton, QPoint(1, 1));
  icon.DoubleClick(Qt::MiddleButton, QPoint(7, 8));
  // Unlike the left button, the middle one reports the double click's own position, 7,8 and not
  // 1,1.
  QCOMPARE(clicks.events.back(), QString("middledbl 7,8"));
  QVERIFY(!icon.ClickPending(Qt::MiddleButton));
}

void TrayIconTest::anotherButtonCancelsAPendingClick() {
  QObject owner;
  bq::TTrayIcon icon(&owner, false);
  Clicks clicks;
  clicks.Bind(icon);
  icon.ButtonDown(Qt::LeftButton, QPoint(1, 1));
  icon.ButtonDown(Qt::RightButton, QPoint(2, 2));
  QVERIFY(!icon.ClickPending(Qt::LeftButton));
  bq::testing::WaitUntil([&] { return clicks.events == std::vector<QString>{"right 2,2"}; });
}

void TrayIconTest::leftClickPopsUpTheMenu() {
  QObject owner;
  bq::TTrayIcon icon(&owner, false);
  QMenu menu;
  menu.addAction("Open");
  icon.SetPopupMenu(&menu);
  bool clicked = false;
  // Records whether the menu was already up when the handler ran: the popup has to come first.
  icon.OnLeftClick = [&](QObject*, int, int) { clicked = menu.isVisible(); };
  icon.ButtonDown(Qt::LeftButton, QPoint(10, 10));
  bq::testing::WaitUntil([&] { return clicked; });
}

// An exception from a handler is reported on standard error and stops there: it leaves
// neither the call that raised the event nor the event loop that ran the click's timer,
// and the icon goes on raising its events.
void TrayIconTest::aThrowingHandlerGoesNoFurther() {
  QObject owner;
  bq::TTrayIcon icon(&owner, false);
  Clicks clicks;
  clicks.Bind(icon);
  // Both replacements come after Bind, which would otherwise overwrite them.
  icon.OnLeftDblClick = [](QObject*, int, int) { throw std::runtime_error("handler failed"); };
  // An int is no std::exception, so this brings out the message for unknown errors.
  icon.OnRightClick = [](QObject*, int, int) { throw 7; };
  StandardErrorCapture errors;
  icon.ButtonDown(Qt::LeftButton, QPoint(3, 4));
  QVERIFY_THROWS_NO_EXCEPTION(icon.DoubleClick(Qt::LeftButton, QPoint()));
  QVERIFY(!icon.ClickPending(Qt::LeftButton));
  // Raised from the timer, inside the event loop.
  icon.ButtonDown(Qt::RightButton, QPoint(5, 6));
  bq::testing::WaitUntil([&] { return !icon.ClickPending(Qt::RightButton); });
  QCOMPARE(errors.Text(), QString("handler failed\nUnknown error in a tray icon event\n"));
  icon.ButtonDown(Qt::MiddleButton, QPoint(1, 1));
  icon.DoubleClick(Qt::MiddleButton, QPoint(7, 8));
  icon.ButtonDown(Qt::LeftButton, QPoint(9, 9));
  bq::testing::WaitUntil([&] {
    return clicks.events == (std::vector<QString>{"middledbl 7,8", "left 9,9"});
  });
}

void TrayIconTest::framesAreTwentyOneDistinctPictures() {
  const std::vector<QIcon> frames = bq::TrayAnimationFrames();
  QCOMPARE(frames.size(), size_t(bq::kTrayFrameCount));
  QCOMPARE(frames.size(), size_t(21));
  // Each frame is compared with the one before it only, so the same picture could still return
  // further on.
  for (size_t i = 1; i < frames.size(); ++i) {
    QCOMPARE(Picture(frames[i]).size(), QSize(16, 16));
    QVERIFY2(Picture(frames[i]) != Picture(frames[i - 1]), qPrintable(QString::number(i)));
  }
}

void TrayIconTest::minimizingHidesTheWindowAndAClickBringsItBack() {
  bq::testing::WindowFixture f;
  f.window->showMinimized();
  bq::testing::WaitUntil([&] { return !f.window->isVisible(); });
  // No desktop session here: no icon, the window only hides.
  QVERIFY(!f.window->TrayIcon1->Visible());
  f.window->TrayIcon1LeftClick();
  bq::testing::WaitUntil([&] { return f.window->isVisible(); });
  QVERIFY(!f.window->isMinimized());
  QVERIFY(!f.window->TrayIcon1->Visible());
  // Automated is not set in this case; the unattended case below sets it and expects the opposite.
  QVERIFY(!f.window->OperatorTookOver);
}

// ctest runs this case on the offscreen platform and on the minimal one, which stands
// for a desktop without a tray: there a hidden window could not be brought back.
void TrayIconTest::minimizingWithoutATrayIconifiesWhereThereIsADisplay() {
  const bool display = QGuiApplication::platformName() != QLatin1String("offscreen");
  bq::testing::WindowFixture f;
  QVERIFY(!f.window->TrayIcon1->TrayAvailable());
  f.window->showMinimized();  // the title bar's button
  // With a display the wait below holds from the start, so pending events run first and a late
  // hide would still be seen.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  bq::testing::WaitUntil([&] { return f.window->isVisible() == display; });
  // The title bar's way leaves the window minimized even where it is hidden; Minimize, further
  // down, does not without a display.
  QVERIFY(f.window->isMinimized());
  f.window->TrayIcon1LeftClick();
  bq::testing::WaitUntil([&] { return f.window->isVisible() && !f.window->isMinimized(); });
  // The unattended start minimises by itself.
  f.window->Minimize();
  QCOMPARE(f.window->isVisible(), display);
  QCOMPARE(f.window->isMinimized(), display);
  f.window->TrayIcon1LeftClick();
  QVERIFY(!f.window->TrayIcon1->Visible());
}

void TrayIconTest::clickDuringAnUnattendedRunMeansTheOperatorTookOver() {
  bq::testing::WindowFixture f;
  f.window->State().Automated = true;
  f.window->Minimize();
  // Checked without waiting: Minimize has to hide the window before it returns.
  QVERIFY(!f.window->isVisible());
  f.window->TrayIcon1LeftClick();
  QVERIFY(f.window->OperatorTookOver);
  QVERIFY(f.window->isVisible());
  f.window->State().Automated = false;
}

void TrayIconTest::timerAnimatesWhileTrayAnimating() {
  bq::testing::WindowFixture f;
  // Stopped so that only the direct calls below advance the animation.
  f.Find<QTimer>("Timer1")->stop();
  const std::vector<QIcon> frames = bq::TrayAnimationFrames();
  bq::MainWindow& w = *f.window;
  const auto shown = [&] { return Picture(w.TrayIcon1->Icon()); };
  w.Timer1Timer();
  QCOMPARE(shown(), Picture(frames[0]));
  w.Timer1Timer();
  QCOMPARE(shown(), Picture(frames[0]));
  w.State().TrayAnimating = true;
  // Runs past the last frame: tick 19 shows frame 20, tick 20 wraps to 21 % 21 = 0 and tick 22
  // shows frame 2.
  for (int tick = 0; tick < 23; ++tick) {
    w.Timer1Timer();
    QCOMPARE(shown(), Picture(frames[(tick + 1) % 21]));
  }
  w.State().TrayAnimating = false;
  // A single tick goes from frame 2 straight back to frame 0.
  w.Timer1Timer();
  QCOMPARE(shown(), Picture(frames[0]));
}

QTEST_MAIN(TrayIconTest)
#include "test_tray_icon.moc"

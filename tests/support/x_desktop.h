#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

namespace bq::testing {

// How long a test waits for the X server, the window manager or a window to report what
// it waits for. Far beyond what a loaded machine takes; only a fault gets there, and the
// test then fails saying what did not come instead of hanging.
inline constexpr int kDesktopWaitMs = 60000;

// Lets the event loop run until `done` holds; false once kDesktopWaitMs have passed.
inline bool WaitOnDesktop(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(kDesktopWaitMs);
  while (!done()) {
    if (deadline.hasExpired())
      return false;
    QTest::qWait(1);
  }
  return true;
}

// A desktop of the test's own for the programs it starts: an X server and a window
// manager managing it (the script tests/support/under_window_manager.sh, `script`), up
// once the constructor returns. The test's own process keeps its environment; children
// get Environment(). Everything ends with the object, and also when the test process dies
// however it dies: the script's command waits on a pipe that only this process holds.
class XDesktop {
 public:
  explicit XDesktop(const QString& script) {
    session_.start("sh", {script, "sh", "-c", "printf '%s\\n' \"$DISPLAY\"; exec cat >/dev/null"});
    // The script starts its command only once the window manager manages the screen.
    WaitOnDesktop([this] { return session_.canReadLine() || !Running(); });
    display_ = QString::fromLocal8Bit(session_.readLine()).trimmed();
  }
  ~XDesktop() {
    session_.closeWriteChannel();
    if (!session_.waitForFinished(kDesktopWaitMs))
      session_.kill();
    session_.waitForFinished(-1);
  }

  // Empty when the server or the window manager did not come up; Failure() says why.
  const QString& Display() const { return display_; }
  QString Failure() { return QString::fromLocal8Bit(session_.readAllStandardError()); }
  // The system's environment on this display, for an X program (not Wayland, not offscreen).
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("WAYLAND_DISPLAY");
    return env;
  }

 private:
  bool Running() const { return session_.state() != QProcess::NotRunning; }

  QProcess session_;
  QString display_;
};

// What xprop reports of some X properties: their values at its start and again at each
// change (xprop -spy), so that a test waits on the server's events, not on a guess of time.
// `target` is {"-root"} or {"-id", window}.
class PropertySpy {
 public:
  PropertySpy(const QProcessEnvironment& env, const QStringList& target,
              const QStringList& properties) {
    spy_.setProcessEnvironment(env);
    spy_.setProcessChannelMode(QProcess::MergedChannels);
    spy_.start("xprop", QStringList{"-spy"} + target + properties);
  }
  ~PropertySpy() {
    spy_.kill();
    spy_.waitForFinished(-1);
  }

  // Every complete line reported so far.
  QStringList Lines() {
    text_ += QString::fromLocal8Bit(spy_.readAll());
    return text_.left(text_.lastIndexOf('\n') + 1).split('\n', Qt::SkipEmptyParts);
  }
  // The first group of `pattern` in the last line that matches it; empty when none does.
  QString Last(const QRegularExpression& pattern) {
    QString value;
    for (const QString& line : Lines()) {
      const QRegularExpressionMatch match = pattern.match(line);
      if (match.hasMatch())
        value = match.captured(1);
    }
    return value;
  }
  // Waits until Last(pattern) is `value`; false, after kDesktopWaitMs, when it never was.
  bool WaitFor(const QRegularExpression& pattern, const QString& value) {
    return WaitOnDesktop([&] { return Last(pattern) == value; });
  }
  QString Reported() {
    Lines();
    return text_;
  }

 private:
  QProcess spy_;
  QString text_;
};

}  // namespace bq::testing

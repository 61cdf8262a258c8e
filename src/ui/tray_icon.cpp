/*
 * Shows one icon through QSystemTrayIcon and turns its activation reports into click events. The
 * setters store a value and call Update, which brings the tray object in line and raises OnChange.
 * A press goes to ButtonDown, which starts a timer; then either DoubleClick stops it or
 * TimerExpired raises the single click. Mouse handlers run through Raise, which catches their
 * exceptions, while OnChange is called directly.
 */
#include "ui/tray_icon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstdio>
#include <exception>

namespace bq {

TTrayIcon::TTrayIcon(QObject* owner, bool trayAvailable)
    : QObject(owner), trayAvailable_(trayAvailable) {
  for (QTimer* timer : {&leftTimer_, &rightTimer_, &middleTimer_}) {
    timer->setSingleShot(true);
    timer->setInterval(kClickInterval);
  }
  connect(&leftTimer_, &QTimer::timeout, this, [this] { TimerExpired(Qt::LeftButton); });
  connect(&rightTimer_, &QTimer::timeout, this, [this] { TimerExpired(Qt::RightButton); });
  connect(&middleTimer_, &QTimer::timeout, this, [this] { TimerExpired(Qt::MiddleButton); });
}

TTrayIcon::~TTrayIcon() {
  if (tray_ != nullptr && added_)
    tray_->hide();
  // The tray object has no Qt parent, so it is deleted here; it is null when the icon was never
  // shown in a tray.
  delete tray_;
}

void TTrayIcon::SetIcon(const QIcon& icon) {
  icon_ = icon;
  Update();
}

void TTrayIcon::SetVisible(bool visible) {
  visible_ = visible;
  Update();
}

QString TTrayIcon::Hint() const {
  // A tip of 3 characters gets 61 zeros. SetHint cuts at 63, so at least one zero follows.
  return hint_ + QString(kTipLength + 1 - hint_.size(), QChar(0));
}

void TTrayIcon::SetHint(const QString& hint) {
  hint_ = hint.left(kTipLength);
  Update();
}

bool TTrayIcon::ClickPending(Qt::MouseButton button) const {
  return const_cast<TTrayIcon*>(this)->TimerOf(button).isActive();
}

void TTrayIcon::Update() {
  if (visible_) {
    if (trayAvailable_) {
      // Made once, on the first visible update; hiding keeps the object, so the connection below
      // is not made again.
      if (tray_ == nullptr) {
        tray_ = new QSystemTrayIcon;
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                  // The activation signal carries no position, so the cursor is read as the report
                  // arrives.
                  const QPoint at = QCursor::pos();
                  switch (reason) {
                    case QSystemTrayIcon::Trigger:
                      ButtonDown(Qt::LeftButton, at);
                      break;
                    case QSystemTrayIcon::DoubleClick:
                      DoubleClick(Qt::LeftButton, at);
                      break;
                    case QSystemTrayIcon::Context:
                      ButtonDown(Qt::RightButton, at);
                      break;
                    case QSystemTrayIcon::MiddleClick:
                      ButtonDown(Qt::MiddleButton, at);
                      break;
                    default:
                      break;
                  }
                });
      }
      tray_->setIcon(icon_);
      tray_->setToolTip(hint_);
      tray_->show();
    }
    // Set without a tray too, so that Added() follows Visible() there as well.
    added_ = true;
  } else if (added_) {
    if (tray_ != nullptr)
      tray_->hide();
    added_ = false;
  }
  if (OnChange)
    OnChange(this);
}

QTimer& TTrayIcon::TimerOf(Qt::MouseButton button) {
  if (button == Qt::RightButton)
    return rightTimer_;
  if (button == Qt::MiddleButton)
    return middleTimer_;
  return leftTimer_;
}

void TTrayIcon::BringActiveFormToFront() {
  if (QWidget* form = QApplication::activeWindow()) {
    form->raise();
    form->activateWindow();
  }
}

void TTrayIcon::MouseMove(QPoint at) {
  Raise(OnMouseMove, at);
}

// A left press followed within 250 ms by a right one raises only the right click. Stopping the
// other timers also lets one pressedAt_ serve all buttons, as at most one click is waiting; a
// second press of the same button restarts its wait.
void TTrayIcon::ButtonDown(Qt::MouseButton button, QPoint at) {
  BringActiveFormToFront();
  for (QTimer* timer : {&leftTimer_, &rightTimer_, &middleTimer_}) {
    if (timer != &TimerOf(button))
      timer->stop();
  }
  pressedAt_ = at;
  TimerOf(button).start();
}

void TTrayIcon::DoubleClick(Qt::MouseButton button, QPoint at) {
  BringActiveFormToFront();
  // A double click 180 ms after the press finds the timer still running and stops it, so no single
  // click follows.
  TimerOf(button).stop();
  if (button == Qt::LeftButton)
    Raise(OnLeftDblClick, pressedAt_);
  else if (button == Qt::RightButton)
    Raise(OnRightDblClick, at);
  else
    Raise(OnMiddleDblClick, at);
}

void TTrayIcon::TimerExpired(Qt::MouseButton button) {
  TimerOf(button).stop();
  if (button == Qt::LeftButton) {
    // popup() returns at once, unlike exec(), so OnLeftClick is raised while the menu is open. The
    // QPointer turns null when the menu is deleted.
    if (popupMenu_)
      popupMenu_->popup(pressedAt_);
    Raise(OnLeftClick, pressedAt_);
  } else if (button == Qt::RightButton) {
    Raise(OnRightClick, pressedAt_);
  } else {
    // The middle click reports where the mouse is when the timer expires.
    Raise(OnMiddleClick, QCursor::pos());
  }
}

void TTrayIcon::Raise(const MouseEvent& event, QPoint at) {
  if (!event)
    return;
  // Handlers are called from Qt's event loop, which exceptions must not pass through.
  try {
    event(this, at.x(), at.y());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown error in a tray icon event\n");
  }
}

}  // namespace bq

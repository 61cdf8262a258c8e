#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class QSystemTrayIcon;

namespace bq {

// TTrayIcon: one icon in the desktop's notification area, over QSystemTrayIcon, with
// the properties and events of the component the main window was designed with.
//
// Every setter stores its value and then updates the notification area: a Visible icon
// is added the first time and changed afterwards, an invisible one that was added is
// removed; then OnChange is raised. Without a system tray (no desktop session) nothing
// is added, but the properties and events work the same.
//
// Clicks: a button going down starts that button's 250 ms timer (stopping the other
// two); a double click stops it and raises only the double-click event; a timer that
// expires raises the click event (the left one first pops up PopupMenu, when set).
// QSystemTrayIcon reports a left press as Trigger, a right one as Context and a middle
// one as MiddleClick; those reports are fed in here as button-down messages. An
// exception from an event handler is reported on standard error and goes no further.
//
// Owned by its Qt parent; removes its icon when destroyed. UI thread only.
class TTrayIcon : public QObject {
  Q_OBJECT

 public:
  // The X and Y screen coordinates of the mouse.
  using MouseEvent = std::function<void(QObject* sender, int x, int y)>;

  // `trayAvailable`: whether to use the desktop's notification area.
  explicit TTrayIcon(QObject* owner, bool trayAvailable);
  ~TTrayIcon() override;

  const QIcon& Icon() const { return icon_; }
  void SetIcon(const QIcon& icon);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // The tip buffer: the tip (at most 63 characters) followed by zero characters up to
  // 64 characters.
  QString Hint() const;
  // Keeps the first 63 characters of `hint`.
  void SetHint(const QString& hint);
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

  // Whether the icon is in the notification area now.
  bool Added() const { return added_; }
  bool TrayAvailable() const { return trayAvailable_; }
  // Whether a click of that button waits for its 250 ms timer.
  bool ClickPending(Qt::MouseButton button) const;

  MouseEvent OnLeftClick, OnLeftDblClick, OnRightClick, OnRightDblClick, OnMiddleClick,
      OnMiddleDblClick, OnMouseMove;
  std::function<void(QObject* sender)> OnChange;

  // The notification area's mouse messages, with the mouse position at the time.
  void MouseMove(QPoint at);
  void ButtonDown(Qt::MouseButton button, QPoint at);
  void DoubleClick(Qt::MouseButton button, QPoint at);

  static constexpr int kClickInterval = 250;  // ms
  static constexpr int kTipLength = 63;

 private:
  void Update();
  QTimer& TimerOf(Qt::MouseButton button);
  void TimerExpired(Qt::MouseButton button);
  void Raise(const MouseEvent& event, QPoint at);
  static void BringActiveFormToFront();

  bool trayAvailable_;
  QIcon icon_;
  bool visible_ = false;
  QString hint_;
  QPointer<QMenu> popupMenu_;
  bool added_ = false;
  QSystemTrayIcon* tray_ = nullptr;
  QTimer leftTimer_, rightTimer_, middleTimer_;
  QPoint pressedAt_;
};

// ImageList1: the 21 animation frames of 16 by 16 pixels, a white sheet dropping into
// a grey folder; frame 0 is the empty folder. Drawn in code.
std::vector<QIcon> TrayAnimationFrames();
inline constexpr int kTrayFrameCount = 21;

}  // namespace bq

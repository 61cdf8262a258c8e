#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "ui/settings.h"

namespace bq {
namespace {

// The start of a span of `length` moved into [low, low + room) as little as it can be;
// at `low` when it is longer than the room.
int MoveInto(int start, int length, int low, int room) {
  return std::max(low, std::min(start, low + room - length));
}

}  // namespace

QRect FitInside(QRect frame, QRect available, QSize minimum) {
  const int width = std::max(std::min(frame.width(), available.width()), minimum.width());
  const int height = std::max(std::min(frame.height(), available.height()), minimum.height());
  return QRect(MoveInto(frame.x(), width, available.x(), available.width()),
               MoveInto(frame.y(), height, available.y(), available.height()), width, height);
}

int ScreenOf(QRect frame, const QList<QRect>& screens, int fallback) {
  int best = fallback;
  qint64 bestArea = 0;
  for (int i = 0; i < screens.size(); ++i) {
    const QRect common = frame.intersected(screens[i]);
    const qint64 area = qint64(common.width()) * common.height();
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  return best;
}

void KeepInsideScreen(QWidget* window) {
  // pos() is the frame's corner; size() the client's. Before the window manager has
  // framed the window, its frame reads as none.
  const QSize frameMargins =
      (window->frameGeometry().size() - window->size()).expandedTo(kDesignedFrame);
  const QRect frame(window->pos(), window->size() + frameMargins);
  const QList<QScreen*> screens = QGuiApplication::screens();
  QList<QRect> areas;
  for (const QScreen* screen : screens)
    areas << screen->geometry();
  if (screens.isEmpty())
    return;
  const int own = std::max<int>(0, screens.indexOf(window->screen()));
  const QRect available = screens[ScreenOf(frame, areas, own)]->availableGeometry();
  const QRect fitted = FitInside(frame, available, window->minimumSize() + frameMargins);
  if (fitted == frame)
    return;
  window->move(fitted.topLeft());
  window->resize(fitted.size() - frameMargins);
}

}  // namespace bq

// The tray animation: a white sheet that drops into a grey folder, 16 by 16 pixels.

#include <QPainter>
#include <QPixmap>

#include "ui/tray_icon.h"

namespace bq {
namespace {

constexpr int kSide = 16;

void DrawFolderBack(QPainter& p) {
  p.setPen(QColor(70, 70, 70));
  p.setBrush(QColor(120, 120, 120));
  p.drawRect(1, 6, 13, 8);
  p.drawRect(1, 5, 5, 1);  // the tab
}

void DrawFolderFront(QPainter& p) {
  p.setPen(QColor(70, 70, 70));
  p.setBrush(QColor(180, 180, 180));
  p.drawRect(1, 9, 13, 5);
}

// The sheet's top edge for `frame` 1 to 20: it enters from above the icon and sinks
// until the folder's front hides it.
int SheetTop(int frame) {
  return -9 + frame;
}

QPixmap DrawFrame(int frame) {
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  DrawFolderBack(p);
  if (frame > 0) {
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(5, SheetTop(frame), 6, 8);
    p.setPen(QColor(150, 150, 150));
    for (int line = 2; line < 8; line += 2)
      p.drawLine(6, SheetTop(frame) + line, 9, SheetTop(frame) + line);
  }
  DrawFolderFront(p);
  return pixmap;
}

}  // namespace

std::vector<QIcon> TrayAnimationFrames() {
  std::vector<QIcon> frames;
  frames.reserve(kTrayFrameCount);
  for (int frame = 0; frame < kTrayFrameCount; ++frame)
    frames.emplace_back(DrawFrame(frame));
  return frames;
}

}  // namespace bq

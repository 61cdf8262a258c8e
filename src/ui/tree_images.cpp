/*
 * Draws the project tree's four small pictures with QPainter and chooses one of them for a node.
 * The choosing functions return SmallImage values, which index the array that DrawSmallImages
 * fills, so the drawing order and the enum must change together.
 */
#include "ui/tree_images.h"

#include <QPainter>
#include <QPainterPath>

#include "core/text.h"

namespace bq {
namespace {

constexpr int kSize = 16;

QPixmap Blank() {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// With a pen, drawRect covers one pixel more than its width and height: the shut body (1, 4, 13,
// 9) fills x 1 to 14 and y 4 to 13. It is painted over the tab, of which only row 3 stays visible.
QPixmap Folder(bool open) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor edge(128, 96, 0);
  p.setPen(edge);
  p.setBrush(QColor(255, 204, 51));
  p.drawRect(1, 3, 5, 2);  // the tab
  if (!open) {
    p.drawRect(1, 4, 13, 9);
  } else {
    p.setBrush(QColor(230, 180, 40));
    p.drawRect(1, 4, 12, 9);  // the back
    p.setBrush(QColor(255, 224, 102));
    const QPointF front[] = {{1, 13}, {4, 7}, {15, 7}, {12, 13}};
    p.drawPolygon(front, 4);
  }
  return pixmap;
}

QPixmap Page(bool crossed) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setPen(QColor(96, 96, 96));
  p.setBrush(QColor(224, 224, 224));
  p.drawRect(3, 1, 9, 13);
  p.setPen(QColor(128, 128, 128));
  // Four lines of text, at y 4, 6, 8 and 10.
  for (int y = 4; y <= 11; y += 2)
    p.drawLine(5, y, 10, y);
  if (crossed) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(220, 0, 0), 2));
    p.drawLine(6, 6, 14, 14);
    p.drawLine(14, 6, 6, 14);
  }
  return pixmap;
}

}  // namespace

std::array<QPixmap, 4> DrawSmallImages() {
  // In the order of SmallImage: closed, open, filter, exclude.
  return {Folder(false), Folder(true), Page(false), Page(true)};
}

int TreeView1GetImageIndex(const ProjectNode& node) {
  if (node.Level() != kMaskLevel)
    return kClosedFolderImage;
  // Compares without regard to ASCII case, so "Filter copies" gives "filter". A shorter or empty
  // caption is compared whole and gets the exclude picture.
  return AsciiLower(std::string_view(node.Caption()).substr(0, 6)) == "filter" ? kFilterImage
                                                                               : kExcludeImage;
}

int TreeView1GetSelectedIndex(const ProjectNode& node, bool expanded) {
  if (node.Level() != kMaskLevel)
    return expanded ? kOpenFolderImage : kClosedFolderImage;
  return node.Row() == 0 ? kFilterImage : kExcludeImage;
}

}  // namespace bq

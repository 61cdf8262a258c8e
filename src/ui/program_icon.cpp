/*
 * Paints the icon with vector shapes whose coordinates are fractions of the side, so one drawing
 * routine serves every size. ProgramIcon calls Draw once per size and collects the pixmaps in one
 * QIcon, which then picks a fitting one instead of scaling a single image.
 */
#include "ui/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace bq {
namespace {

// The outline's top edge drops by 22% of the height between 40% and 50% of the width, which leaves
// the tab standing at the left.
void DrawFolder(QPainter& p, QRectF body, const QColor& colour) {
  const qreal tab = body.height() * 0.22;
  QPainterPath path;
  path.moveTo(body.left(), body.top());
  path.lineTo(body.left() + body.width() * 0.4, body.top());
  path.lineTo(body.left() + body.width() * 0.5, body.top() + tab);
  path.lineTo(body.right(), body.top() + tab);
  path.lineTo(body.right(), body.bottom());
  path.lineTo(body.left(), body.bottom());
  path.closeSubpath();
  p.setPen(QPen(colour.darker(160), body.width() * 0.05));
  p.setBrush(colour);
  p.drawPath(path);
}

void DrawArrow(QPainter& p, QPointF from, QPointF to, qreal size) {
  p.setPen(QPen(QColor(30, 90, 40), size * 0.35, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(from, to);
  // The barbs run back from the tip, against the arrow's direction: from 0.58 to 0.9 gives -1, so
  // they lie left of it. Only x is looked at, so arrows must be horizontal.
  const qreal dir = to.x() > from.x() ? -1 : 1;
  p.drawLine(to, QPointF(to.x() + dir * size, to.y() - size * 0.8));
  p.drawLine(to, QPointF(to.x() + dir * size, to.y() + size * 0.8));
}

QPixmap Draw(int side) {
  QPixmap pixmap(side, side);
  // A new pixmap's content is undefined, so it has to be cleared before painting.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = side;
  DrawFolder(p, QRectF(s * 0.04, s * 0.08, s * 0.52, s * 0.42), QColor(235, 190, 70));
  DrawFolder(p, QRectF(s * 0.44, s * 0.5, s * 0.52, s * 0.42), QColor(110, 160, 225));
  DrawArrow(p, QPointF(s * 0.58, s * 0.2), QPointF(s * 0.9, s * 0.2), s * 0.1);
  DrawArrow(p, QPointF(s * 0.42, s * 0.8), QPointF(s * 0.1, s * 0.8), s * 0.1);
  return pixmap;
}

}  // namespace

// QPixmap needs the GUI application object to exist, so call this after its creation.
QIcon ProgramIcon() {
  QIcon icon;
  for (const int side : kProgramIconSizes)
    icon.addPixmap(Draw(side));
  return icon;
}

}  // namespace bq

#include "ui/widget_place.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace bq {

void Describe(QWidget* widget, const QString& name, const QString& description) {
  widget->setAccessibleName(name);
  widget->setAccessibleDescription(description.isEmpty() ? widget->toolTip() : description);
}

void NarrowFontUntil(QWidget* widget, const std::function<bool()>& fits) {
  constexpr int kSmallestPixels = 9;
  QFont font = widget->font();
  for (int stretch : {QFont::SemiCondensed, QFont::Condensed}) {
    if (fits())
      return;
    font.setStretch(stretch);
    widget->setFont(font);
  }
  const int pixels = QFontInfo(font).pixelSize();
  for (int size = pixels - 1; size >= kSmallestPixels && !fits(); --size) {
    font.setPixelSize(size);
    widget->setFont(font);
  }
}

int WidthForTitle(const QString& title) {
  // Window managers draw titles in a bold face of about the system's title size; the
  // icon, the three buttons and the frame take about as much again as a short title.
  constexpr int kDecorations = 140;
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + kDecorations;
}

}  // namespace bq

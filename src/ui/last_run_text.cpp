#include "ui/last_run_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <climits>

namespace bq {
namespace {

QString Composed(const QString& lead, const QString& pair, const QString& counts) {
  return lead + " (" + pair + "): " + counts;
}

bool Fits(const QLabel& label, const QString& text) {
  const QRect needed = label.fontMetrics().boundingRect(QRect(0, 0, label.width(), INT_MAX),
                                                        Qt::AlignLeft | Qt::TextWordWrap, text);
  return needed.height() <= label.height() && needed.width() <= label.width();
}

}  // namespace

void ShowFittedLastRun(QLabel& label, const QString& lead, const QString& pair,
                       const QString& counts) {
  label.ensurePolished();  // its style sheet may give it another font
  const QString whole = Composed(lead, pair, counts);
  label.setToolTip(whole);
  QString shown = whole;
  const QFontMetrics metrics = label.fontMetrics();
  // Each step takes a tenth off the pair's width: a few tries at most for any path.
  for (int width = metrics.horizontalAdvance(pair); !Fits(label, shown) && width > 0;
       width = width * 9 / 10 - 1) {
    shown = Composed(lead, metrics.elidedText(pair, Qt::ElideMiddle, width), counts);
  }
  label.setText(shown);
}

}  // namespace bq

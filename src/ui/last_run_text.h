#pragma once

#include <QString>

class QLabel;

namespace bq {

// The Options page's line on the run an undo would take back: `lead` (its date), `pair`
// (its two roots) and `counts`, as "LEAD (PAIR): COUNTS". Where the label cannot show it
// whole, the pair gives way in its middle, so that the date and the counts always show;
// the whole text is the label's tip. Sets both on `label`; the UI thread only.
void ShowFittedLastRun(QLabel& label, const QString& lead, const QString& pair,
                       const QString& counts);

}  // namespace bq

#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

namespace bq {

// Where a window whose outer rectangle (frame included) is `frame` goes so that it lies
// inside `available`: where it is, when it fits; otherwise moved just far enough, and
// only where moving cannot make it fit also shrunk to the area, never below `minimum`
// (an outer size). A window wider or taller than the area even at its minimum starts
// at the area's left or top edge. Pure.
QRect FitInside(QRect frame, QRect available, QSize minimum);

// Which of `screens` (their geometries) a window of outer rectangle `frame` opens on:
// the one it covers most; `fallback` when it lies on none (its saved place belongs to
// a monitor that is no longer attached). Pure.
int ScreenOf(QRect frame, const QList<QRect>& screens, int fallback);

// Moves and, where moving is not enough, shrinks the top-level `window` into the
// available area of the screen it opens on (ScreenOf, falling back to the window's own
// screen), in Qt's logical pixels, so at any scale factor. Its minimum size must be
// set. Its frame counts as at least kDesignedFrame, which stands for it before the window
// manager has framed the window. UI thread.
void KeepInsideScreen(QWidget* window);

}  // namespace bq

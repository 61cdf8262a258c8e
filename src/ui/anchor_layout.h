#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <map>

namespace bq {

// How a control follows a change dW, dH of its window's size.
enum AnchorKind : int {
  kStretchDown = 0,                // height + dH
  kStretchRightDown = 1,           // width + dW, height + dH
  kFollowBottomRight = 2,          // left + dW, top + dH
  kMoveDownStretchBoth = 3,        // top + dH, width + dW, height + dH
  kFollowBottomStretchAcross = 4,  // top + dH, width + dW
  kFollowRightStretchDown = 5,     // left + dW, height + dH
  kStretchAcross = 6,              // width + dW
  kFollowBottom = 7,               // top + dH
  kFollowRight = 8,                // left + dW
};

// `bounds` moved and stretched as `kind` says.
QRect Anchored(QRect bounds, AnchorKind kind, int dW, int dH);

struct AnchorEntry {
  QPointer<QWidget> control;
  AnchorKind kind = kStretchDown;
};

// Room for 101 entries; Last is the index of the last one filled, -1 while empty.
struct AnchorTable {
  std::array<AnchorEntry, 101> Entries;
  int Last = -1;
};

// The main window's own anchoring on resize. The table is filled once by
// BuildAnchorTable, from the controls found by their component names in `form`
// (a control that is missing is left out); every resize then applies the change in
// size since the previous one, and places the folder trees, their fields, Label11,
// ListView1 and the method group boxes by formula. The first two relayout requests are
// ignored, so the two passes made while the window is created move nothing. Sizes are
// the window's client size: its changes equal those of the outer size. The layout has
// no floor of its own: shrinking can bring a width or height to zero or below, which Qt
// shows as nothing, while the layout keeps each control's bounds as computed, so that
// growing back restores them exactly; the window keeps above MinimumFormSize. Borrows
// `form`; UI thread only.
class AnchorLayout {
 public:
  explicit AnchorLayout(QWidget* form) : form_(form) {}

  void BuildAnchorTable();
  // The resize handler: the change since the last resize, then Relayout.
  void FormResize();
  void Relayout(int dW, int dH);
  // The smallest window size at which no control overlaps another or leaves its page:
  // the three group boxes of "Projects" close up as the notebook narrows, and the
  // controls of "Options", which no rule moves, must stay on their page. Reads the
  // window as it stands, shown and laid out.
  QSize MinimumFormSize() const;

  const AnchorTable& Table() const { return table_; }
  int LastFormWidth = 0;
  int LastFormHeight = 0;
  int RelayoutSkips = 0;

 private:
  QWidget* Control(const char* name) const;
  // The bounds as this layout last computed them (sizes may be below 0), else the
  // control's geometry.
  QRect Bounds(QWidget* control) const;
  void SetBounds(QWidget* control, QRect bounds);

  QWidget* form_;
  AnchorTable table_;
  std::map<QWidget*, QRect> bounds_;
};

}  // namespace bq

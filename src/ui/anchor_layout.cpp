/*
 * Lays out a form's named controls again when the form changes size. BuildAnchorTable notes the
 * form's size and looks up the widgets; it has to run before FormResize, which turns each new size
 * into a difference from the last one. Relayout applies that difference to the table's controls
 * through Anchored, then places a few by formula. Both steps read and write rectangles through
 * Bounds and SetBounds, which remember the computed values in bounds_. MinimumFormSize repeats
 * some of those formulas to find how small the form may become.
 */
#include "ui/anchor_layout.h"

#include <QTabWidget>
#include <algorithm>
#include <optional>

namespace bq {
namespace {

struct AnchorRow {
  const char* name;
  AnchorKind kind;
};

// The names are the widgets' object names. One that the form lacks is skipped when the table is
// built.
constexpr AnchorRow kAnchorRows[] = {
    {"HelpButton", kFollowRight},
    {"PageControl1", kStretchRightDown},
    {"TreeView1", kStretchRightDown},
    {"Memo3", kFollowRightStretchDown},
    {"Label8", kFollowRight},
    {"FinishButton", kFollowBottomRight},
    {"NextButton", kFollowBottomRight},
    {"Button2", kFollowBottom},
    {"Label9", kFollowRight},
    {"Label3", kFollowBottom},
    {"Exclude", kFollowBottom},
    {"Label4", kFollowBottom},
    {"GroupBox2", kFollowBottom},
    {"GroupBox3", kFollowBottom},
    {"GroupBox4", kFollowBottom},
    {"Memo1", kFollowRightStretchDown},
    {"GroupBox1", kFollowBottomRight},
    {"ProgressBar1", kFollowBottomStretchAcross},
    {"RemoveFiles", kFollowBottomRight},
    {"Bevel1", kFollowBottomStretchAcross},
    {"SwapPanels", kFollowBottomRight},
    {"FilterMask", kFollowBottom},
    {"Label12", kFollowBottom},
    {"FolderListView1", kStretchDown},
    {"FolderListView2", kStretchDown},
};

}  // namespace

// "Follow" shifts the control by the difference and "stretch" adds it to the size. With dW 20 and
// dH 5, kFollowRightStretchDown turns a 100 by 50 control at (10, 10) into a 100 by 55 one at (30,
// 10). The size may become negative here; SetBounds deals with that.
QRect Anchored(QRect bounds, AnchorKind kind, int dW, int dH) {
  int left = bounds.x();
  int top = bounds.y();
  int width = bounds.width();
  int height = bounds.height();
  switch (kind) {
    case kStretchDown:
      height += dH;
      break;
    case kStretchRightDown:
      width += dW;
      height += dH;
      break;
    case kFollowBottomRight:
      left += dW;
      top += dH;
      break;
    case kMoveDownStretchBoth:
      top += dH;
      width += dW;
      height += dH;
      break;
    case kFollowBottomStretchAcross:
      top += dH;
      width += dW;
      break;
    case kFollowRightStretchDown:
      left += dW;
      height += dH;
      break;
    case kStretchAcross:
      width += dW;
      break;
    case kFollowBottom:
      top += dH;
      break;
    case kFollowRight:
      left += dW;
      break;
  }
  return QRect(left, top, width, height);
}

QWidget* AnchorLayout::Control(const char* name) const {
  return form_->findChild<QWidget*>(QString::fromLatin1(name));
}

void AnchorLayout::BuildAnchorTable() {
  LastFormWidth = form_->width();
  LastFormHeight = form_->height();
  // Last is the index of the last filled entry, -1 for an empty table. It grows only for controls
  // that were found, so the entries have no gaps.
  table_.Last = -1;
  for (const AnchorRow& row : kAnchorRows) {
    QWidget* control = Control(row.name);
    if (control == nullptr)
      continue;
    ++table_.Last;
    table_.Entries[static_cast<size_t>(table_.Last)] = {control, row.kind};
  }
}

void AnchorLayout::FormResize() {
  const int dW = form_->width() - LastFormWidth;
  const int dH = form_->height() - LastFormHeight;
  // Updated before Relayout and whether or not that moves anything, so each difference is handed
  // over once.
  LastFormWidth = form_->width();
  LastFormHeight = form_->height();
  Relayout(dW, dH);
}

void AnchorLayout::Relayout(int dW, int dH) {
  // Until RelayoutSkips reaches 2 a call only counts itself. The differences of those calls are
  // dropped, not saved up, because FormResize has already taken the new size as its base.
  if (RelayoutSkips < 2) {
    ++RelayoutSkips;
    return;
  }
  for (int i = 0; i <= table_.Last; ++i) {
    const AnchorEntry& entry = table_.Entries[static_cast<size_t>(i)];
    if (entry.control)
      SetBounds(entry.control, Anchored(Bounds(entry.control), entry.kind, dW, dH));
  }
  using Keep = std::optional<int>;
  const Keep keep;
  // One call per control that replaces the bounds named and keeps the others.
  const auto place = [this](const char* name, Keep left, Keep top, Keep width, Keep height) {
    QWidget* control = Control(name);
    if (control == nullptr)
      return;
    const QRect now = Bounds(control);
    SetBounds(control, QRect(left.value_or(now.x()), top.value_or(now.y()),
                             width.value_or(now.width()), height.value_or(now.height())));
  };
  const auto bounds = [this](const char* name) {
    QWidget* control = Control(name);
    return control ? Bounds(control) : QRect();
  };
  // These placements read PageControl1 and ProgressBar1, so they must follow the loop that moves
  // them. The list's height ends 13 pixels short of the progress bar's top position.
  place("ListView1", keep, keep, bounds("ProgressBar1").width(), bounds("ProgressBar1").y() - 13);
  place("GroupBox3", bounds("PageControl1").width() / 2 - bounds("GroupBox3").width() / 2, keep,
        keep, keep);
  place("GroupBox4", bounds("PageControl1").width() - bounds("GroupBox4").width() - 10, keep, keep,
        keep);
  // Two equal columns share the notebook's width. At 630 wide, w is 300 and the right column
  // starts at x = 630 - 20 - 300 = 310. FolderListView1 must get its width first, because x is
  // worked out from it.
  const int w = (bounds("PageControl1").width() - 30) / 2;
  place("FolderListView1", keep, keep, w, keep);
  const int x = bounds("PageControl1").width() - 20 - bounds("FolderListView1").width();
  place("FolderListView2", x, keep, w, keep);
  place("Label11", x, keep, keep, keep);
  place("DirPath1", keep, keep, w, keep);
  place("DirPath2", x, keep, w, keep);
}

// Returns an invalid QSize when a control it needs is missing. Otherwise the result is the larger
// of two widths, one for the page's contents and one for the three boxes side by side, with the
// height the contents need.
QSize AnchorLayout::MinimumFormSize() const {
  // The least room between two controls that must not touch.
  constexpr int kGap = 4;
  auto* notebook = qobject_cast<QTabWidget*>(Control("PageControl1"));
  QWidget* options = Control("TabSheet4");
  QWidget* boxes[] = {Control("GroupBox2"), Control("GroupBox3"), Control("GroupBox4")};
  if (notebook == nullptr || notebook->currentWidget() == nullptr || options == nullptr ||
      std::count(std::begin(boxes), std::end(boxes), nullptr) > 0)
    return {};
  // Every page has the size of the one shown.
  const QSize area = notebook->currentWidget()->size();
  const QRect fixed = options->childrenRect();
  // The form's size less the page's is what surrounds the page; the contents and the gap are added
  // to it. QRect::right is the last pixel inside, hence the + 1. A form 800 wide with a page of
  // 780 and contents up to pixel 500 needs 20 + 501 + 4 = 525.
  int width = form_->width() - area.width() + fixed.right() + 1 + kGap;
  const int height = form_->height() - area.height() + fixed.bottom() + 1 + kGap;

  const QRect box2 = Bounds(boxes[0]);
  const int width3 = Bounds(boxes[1]).width();
  const int width4 = Bounds(boxes[2]).width();
  // The placements of Relayout for a notebook `pages` wide.
  const auto boxesFit = [&](int pages) {
    const int left3 = pages / 2 - width3 / 2;
    const int left4 = pages - width4 - 10;
    return left3 >= box2.right() + 1 + kGap && left4 >= left3 + width3 + kGap;
  };
  // Tries widths upward, so the first fit is the smallest. With box2 ending at pixel 109 and both
  // other boxes 100 wide, it stops at 328: left3 is 114 and left4 is 218, each just 4 clear of its
  // neighbour. The limit ends the search if nothing fits.
  int pages = 0;
  while (pages < 100000 && !boxesFit(pages))
    ++pages;
  width = std::max(width, form_->width() - Bounds(notebook).width() + pages);
  return {width, height};
}

// Once a control has an entry in bounds_, that is used in place of the widget's own geometry.
QRect AnchorLayout::Bounds(QWidget* control) const {
  const auto it = bounds_.find(control);
  return it != bounds_.end() ? it->second : control->geometry();
}

// The rectangle is stored unclamped and only the widget gets a size of at least 0, so shrinking
// can be reversed. A height of 30 reduced by 50 is kept as -20 and shown as 0; growing by 50
// brings back 30.
void AnchorLayout::SetBounds(QWidget* control, QRect bounds) {
  bounds_[control] = bounds;
  control->setGeometry(bounds.x(), bounds.y(), std::max(bounds.width(), 0),
                       std::max(bounds.height(), 0));
}

}  // namespace bq

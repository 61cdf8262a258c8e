#pragma once

#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <functional>

namespace bq {

// Creates a `W` child of `parent` named `name` (its component name) at the designed
// geometry, in pixels relative to the parent.
template <typename W, typename... Args>
W* Place(QWidget* parent, const char* name, int left, int top, int width, int height,
         Args&&... args) {
  W* widget = new W(std::forward<Args>(args)..., parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// What assistive technology announces for `widget`: `name`, and `description` (its
// tip when none is given). Labels beside a control are its buddies as well, so that
// their caption names it and their mnemonic reaches it.
void Describe(QWidget* widget, const QString& name, const QString& description = {});

// Narrows `widget`'s font until `fits` holds: a condensed face first, then smaller
// sizes, never below 9 pixels (where it stops, fitting or not). For captions that the
// designed geometry holds only in the designed, narrower typeface.
void NarrowFontUntil(QWidget* widget, const std::function<bool()>& fits);

// The width a top-level window needs for the window manager to show `title` whole
// beside its icon and buttons.
int WidthForTitle(const QString& title);

// A memo as the pages use it: read-only, no border, the colour of buttons.
void StyleAsPanelMemo(QPlainTextEdit* memo);

// The bold "Status:" caption (`labelName`, `labelWidth` x `labelHeight` at 364, 8) and
// the panel memo `memoName` below it (197 x `memoHeight` at 364, 22) that two pages show
// in the same place; the caption is the memo's buddy, and the memo is described for
// assistive technology by `name` and `description`.
QPlainTextEdit* PlaceStatusMemo(QWidget* page, const char* labelName, int labelWidth,
                                int labelHeight, const char* memoName, int memoHeight,
                                const QString& name, const QString& description);

// Draws `view`'s selection in the same colours whether or not the view has the focus.
void KeepSelectionVisible(QAbstractItemView* view);

}  // namespace bq

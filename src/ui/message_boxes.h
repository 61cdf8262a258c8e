#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/message_sink.h"

class QMessageBox;
class QString;
class QWidget;

namespace bq {

// The warning with Abort, Retry and Ignore, Abort the default. Escape or closing it
// presses none of the three (Qt would take Abort, its only reject button): AnswerOf then
// gives kOk, "closed without a button". The caller owns the box.
QMessageBox* NewAbortRetryIgnoreBox(QWidget* parent, const QString& text);
// The answer of a box made by NewAbortRetryIgnoreBox once it has closed.
BoxAnswer AnswerOf(const QMessageBox& box);

// The modal boxes of the main window. A test scripts the answers of the next boxes in
// advance with SetNextAnswer; a scripted box is recorded and never shown. Without a
// display (the offscreen platform) a box cannot be answered either: its text goes to
// standard error, an information box counts as OK and Abort/Retry/Ignore as Abort.
// UI thread only.
class MessageBoxes {
 public:
  explicit MessageBoxes(QWidget* parent) : parent_(parent) {}

  void SetNextAnswer(BoxAnswer answer) { answers_.push_back(answer); }
  // Runs with a box's text when it opens, before it is answered: what a user does
  // while the box waits (the run that raised it is held meanwhile).
  void SetOnShown(std::function<void(const std::string&)> onShown) {
    onShown_ = std::move(onShown);
  }
  // Every box's text, in the order raised.
  const std::vector<std::string>& Shown() const { return shown_; }

  void Information(const std::string& text);
  BoxAnswer AbortRetryIgnore(const std::string& text);
  // OK and Cancel, Cancel the default: kOk for OK, kAbort otherwise (headless: Cancel,
  // nobody having agreed).
  BoxAnswer Confirm(const std::string& text);
  // Yes and No, No the default: kOk for Yes, kAbort otherwise (headless: No).
  BoxAnswer YesNo(const std::string& text);

 private:
  // Records `text` as shown; the answer a test scripted, or Abort where nobody can see a
  // box (offscreen: the text goes to standard error), or nullopt when the box is to be
  // shown.
  std::optional<BoxAnswer> Shown(const std::string& text);
  // A question box whose `agree` button (a QMessageBox::StandardButton) gives kOk and
  // whose `refuse` button, the default, gives kAbort.
  BoxAnswer Question(const std::string& text, int agree, int refuse);

  QWidget* parent_;
  std::deque<BoxAnswer> answers_;
  std::vector<std::string> shown_;
  std::function<void(const std::string&)> onShown_;
};

}  // namespace bq

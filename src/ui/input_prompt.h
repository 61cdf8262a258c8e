#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace bq {

// The modal input prompt: a title, a label, an edit field holding at most a given
// number of characters, OK and Cancel. A test scripts the next answers with
// SetNextAnswer; a scripted prompt is recorded and never shown. Without a display an
// unscripted prompt cannot be answered and counts as Cancel. UI thread only.
class InputPrompt {
 public:
  explicit InputPrompt(QWidget* parent) : parent_(parent) {}

  // nullopt answers Cancel; a text answers OK with it, cut to the field's length.
  void SetNextAnswer(std::optional<std::string> answer) { answers_.push_back(std::move(answer)); }

  struct Shown {
    std::string title, label, initialText;
    int maxLength;
  };
  const std::vector<Shown>& ShownPrompts() const { return shown_; }

  // The text on OK, nullopt on Cancel.
  std::optional<std::string> Ask(const std::string& title, const std::string& label,
                                 const std::string& initialText, int maxLength);

 private:
  QWidget* parent_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<Shown> shown_;
};

}  // namespace bq

#pragma once

#include <QByteArray>
#include <QList>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/message_sink.h"

namespace bq::testing {

// Records every box a port raised and every request to end the program, and answers
// Abort/Retry/Ignore boxes from a script given in advance, with Abort once it runs out.
// `Port` is MessageSink itself or a port that extends it (Window).
template <class Port>
class BoxRecorder : public Port {
 public:
  std::vector<std::string> messages;  // every box's text, in order
  std::vector<int> endRequests;       // every exit code asked for, in order
  int programEndCode = -1;            // the last of them; -1 while none was asked for
  // Answers of the next Abort/Retry/Ignore boxes.
  std::deque<BoxAnswer> answers;
  // Runs when an Abort/Retry/Ignore box opens, before it is answered, as an operator
  // who mends the cause before pressing Retry.
  std::function<void(const std::string&)> onBox;

  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  BoxAnswer AskAbortRetryIgnore(const std::string& text) override {
    messages.push_back(text);
    if (onBox)
      onBox(text);
    if (answers.empty())
      return BoxAnswer::kAbort;
    BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void RequestProgramEnd(int exitCode) override {
    endRequests.push_back(exitCode);
    programEndCode = exitCode;
  }

  // For QCOMPARE, which prints QByteArray lists element by element.
  QList<QByteArray> Messages() const {
    QList<QByteArray> list;
    for (const std::string& m : messages)
      list.append(QByteArray::fromStdString(m));
    return list;
  }
  QList<int> EndRequests() const { return QList<int>(endRequests.begin(), endRequests.end()); }
  void Clear() {
    messages.clear();
    endRequests.clear();
    programEndCode = -1;
  }
};

using RecordingSink = BoxRecorder<MessageSink>;

}  // namespace bq::testing

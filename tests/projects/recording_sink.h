#pragma once

#include <QByteArray>
#include <QList>

#include <string>
#include <vector>

#include "core/message_sink.h"

namespace bq::testing {

// Records every box and every request to end the program. Abort/Retry/Ignore is
// answered from `answers`, then with Abort.
class RecordingSink : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  BoxAnswer AskAbortRetryIgnore(const std::string& text) override {
    messages.push_back(text);
    if (answers.empty())
      return BoxAnswer::kAbort;
    BoxAnswer answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  void RequestProgramEnd(int exitCode) override { endRequests.push_back(exitCode); }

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
  }

  std::vector<std::string> messages;
  std::vector<int> endRequests;
  std::vector<BoxAnswer> answers;
};

}  // namespace bq::testing

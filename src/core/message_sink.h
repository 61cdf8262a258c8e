#pragma once

#include <string>

namespace bq {

enum class BoxAnswer { kOk, kAbort, kRetry, kIgnore };

// The modal boxes of the program and the request to end it: the part of the main
// window that every core subsystem needs. Callable from the thread that runs the core;
// an implementation carries a call from a worker to its user-interface thread and
// blocks the worker until the box is answered.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // A modal information box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // A modal warning with Abort, Retry and Ignore.
  virtual BoxAnswer AskAbortRetryIgnore(const std::string& text) = 0;
  // Asks the shell to end the program with `exitCode` once control returns to it;
  // the core never calls exit() itself.
  virtual void RequestProgramEnd(int exitCode) = 0;
};

// Says nothing and asks for nothing: for reading what a check would complain about
// where its complaint belongs to a later step (an Abort/Retry/Ignore counts as Abort).
class QuietSink : public MessageSink {
 public:
  void ShowMessage(const std::string&) override {}
  BoxAnswer AskAbortRetryIgnore(const std::string&) override { return BoxAnswer::kAbort; }
  void RequestProgramEnd(int) override {}
};

}  // namespace bq

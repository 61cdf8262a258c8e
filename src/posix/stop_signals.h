#pragma once

namespace bq {

// SIGTERM and SIGINT as something an event loop can wait for. A signal handler may do
// next to nothing safely, so it writes one byte into a pipe; the program watches the
// pipe's read end and stops its run as Escape does, where the default action would end
// the process in the middle of a copy with its log cut short.
//
// One object per process, made on the main thread before any other thread starts (the
// handlers are process-wide); destroying it puts the previous handlers back. When the
// pipe cannot be made, nothing is installed and the signals act as they always did.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The descriptor that becomes readable when a signal came; -1 when none is installed.
  int ReadFd() const { return readFd_; }
  // Empties the pipe; true when at least one signal had come.
  bool Take();

 private:
  int readFd_ = -1;
  bool installed_ = false;
};

}  // namespace bq

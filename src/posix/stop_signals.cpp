#include "posix/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace bq {
namespace {

// The handler's one piece of state: a plain int is all it may touch.
volatile sig_atomic_t gWriteFd = -1;
struct sigaction gPreviousTerm {};
struct sigaction gPreviousInt {};

void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a signal nobody has taken: this one adds nothing.
  [[maybe_unused]] const ssize_t ignored = write(gWriteFd, &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  readFd_ = fds[0];
  gWriteFd = fds[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: a copy's read or write must not fail with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &gPreviousTerm);
  sigaction(SIGINT, &action, &gPreviousInt);
  installed_ = true;
}

StopSignals::~StopSignals() {
  if (!installed_)
    return;
  sigaction(SIGTERM, &gPreviousTerm, nullptr);
  sigaction(SIGINT, &gPreviousInt, nullptr);
  close(gWriteFd);
  gWriteFd = -1;
  close(readFd_);
}

bool StopSignals::Take() {
  if (readFd_ < 0)
    return false;
  bool came = false;
  char bytes[64];
  while (read(readFd_, bytes, sizeof bytes) > 0)
    came = true;
  return came;
}

}  // namespace bq

#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace bq::testing {

// Runs `check` as a user without privileges and returns what it returned (0..255):
// in this process when it has none, otherwise in a child that becomes nobody, since
// root passes every permission check that a test means to meet. 256 and up: the child
// could not drop its privileges, threw, or did not end normally.
inline int RunUnprivileged(const std::function<int()>& check) {
  if (geteuid() != 0)
    return check();
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(255);
    // Whatever happens, the child ends here: one that went back into the test would
    // run the rest of it as nobody and then wait for ever for QtTest's watchdog, a
    // thread that fork did not copy.
    int result = 255;
    try {
      result = check() & 0xff;
    } catch (...) {
    }
    _exit(result);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : 256;
}

}  // namespace bq::testing

#pragma once

#include <string>

namespace bq {

// The per-user runtime directory that Qt asks for (XDG_RUNTIME_DIR). A desktop session
// sets it; cron and services often do not, and Qt would then warn on standard error,
// which a scheduler mails or logs as a failure. Where the variable is unset or empty,
// this makes a private directory (mode 0700, a unique name under TMPDIR or /tmp), points
// the variable at it for this process, and removes it again when destroyed. Construct
// it before the QApplication, on the main thread; it changes the environment.
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir();
  ~PrivateRuntimeDir();
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

  // The directory made; empty when the environment already named one (or none could be
  // made: Qt then falls back to its own default and its warning).
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace bq

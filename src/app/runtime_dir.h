#pragma once

#include <string>

namespace bq {

// The per-user runtime directory that Qt asks for (XDG_RUNTIME_DIR). A desktop session
// sets it; cron and services often do not, and Qt would then warn on standard error,
// which a scheduler mails or logs as a failure. Where the variable is unset or empty,
// this makes a private directory (mode 0700, a unique name under TMPDIR or /tmp) and
// removes it again when destroyed; Export points the variable at it.
class PrivateRuntimeDir {
 public:
  // `runtimeDir` and `tmpDir` are the values of XDG_RUNTIME_DIR and TMPDIR, null where
  // unset: read by the caller, so that making the directory reads no environment.
  PrivateRuntimeDir(const char* runtimeDir, const char* tmpDir);
  ~PrivateRuntimeDir();
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

  // The directory made; empty when the environment already named one (or none could be
  // made: Qt then falls back to its own default and its warning).
  const std::string& Path() const { return path_; }

  // Points XDG_RUNTIME_DIR at the directory made, if one was. It changes the environment:
  // call it on the main thread before the QApplication, while no other thread runs.
  void Export() const;

 private:
  std::string path_;
};

}  // namespace bq

#pragma once

namespace bq {

// The exit codes of the program, so that a scheduler can tell success from failure
// (the first design ended every fatal case with 0).
inline constexpr int kExitDone = 0;
// A fatal message was shown (settings that cannot be written, a projects file that
// cannot be read or written), or an unattended run ended without doing all it was
// asked: a failed copy or deletion, a lack of space, a pair that could not be scanned
// (a directory missing, a mask node without "(").
inline constexpr int kExitFatal = 1;
// The command line names nothing that can run: the usage message, an item that is not
// a number, and on a machine without a display also an item that does not exist, a
// Filter or Exclude node, or no method. With nobody to take over there, waiting for
// an operator would never end.
inline constexpr int kExitBadCommandLine = 2;

}  // namespace bq

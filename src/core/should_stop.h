#pragma once

#include "core/run_state.h"
#include "core/window.h"

namespace bq {

// True when a long run must end at its next step: the program is closing, or the
// operator asked to abort.
inline bool ShouldStop(Window& window, const RunState& state) {
  return window.ApplicationClosing() || state.AbortRequested;
}

}  // namespace bq

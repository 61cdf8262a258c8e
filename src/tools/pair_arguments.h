#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_state.h"
#include "core/window.h"

namespace bq {

// The arguments the headless tools share: [--method oneway|full|master]
// [--include TEXT] [--exclude TEXT] SOURCE DESTINATION.
struct PairArguments {
  SyncMethodKind method = SyncMethodKind::kOneWay;
  // --remember-last-run: a full synchronise decides by the pair's memory of its last
  // run (deletions travel, changes on both sides are conflicts) and stores it anew.
  bool remember = false;
  std::string include = "*.*";
  std::string exclude;
  std::string source;
  std::string destination;
};

// A tool's own option: given the option and its value (nullptr when it is the last
// argument), answers how many arguments it took (1 or 2), 0 when the option is not its
// own, or -1 when its value is wrong.
using ExtraOption = std::function<int(std::string_view option, const char* value)>;

// Reads the arguments into *arguments. When the tool is not to run, prints `usage`
// and returns the exit code: for --help to standard output, followed by the list of
// options (the shared ones, the tool's own `extraOptions` in the same form: a line per
// option, "  --name VALUE  what it does"), and 0; for wrong arguments to standard
// error, alone, and 2. The tool's manual page lists the same options.
std::optional<int> ParsePairArguments(int argc, char** argv, const char* usage,
                                      PairArguments* arguments, const ExtraOption& extra = {},
                                      const char* extraOptions = "");

// True when the run got past its path check: each checked pair leaves its roots in the
// pairs list. Otherwise it has said "The selected directories are invalid".
inline bool PathsWereValid(const RunState& state) {
  return !state.PairsList.empty();
}

// Sets up the window's fields and the run state as a directory page's Next would.
void PreparePairRun(const PairArguments& arguments, Window& window, RunState& state);

// Names each directory the run could not read on standard error, then what the run had
// to say of its memory.
void ReportUnreadable(const RunState& state);

}  // namespace bq

// bramblequist-status: shows what a status run of one pair would list, for scripts,
// benchmarks and a user at a terminal.

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/posix_file_system.h"
#include "engine/run_state.h"
#include "engine/status_run.h"
#include "shell/console_window.h"
#include "shell/pair_arguments.h"

namespace {

constexpr char kUsage[] =
    "usage: bramblequist-status [--method oneway|full|master] [--include TEXT] "
    "[--exclude TEXT] SOURCE DESTINATION\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Dates in the log and thousands separators follow the user's locale, as in the window.
  std::setlocale(LC_ALL, "");
  bq::PairArguments arguments;
  switch (bq::ParsePairArguments(argc, argv, &arguments)) {
    case bq::ArgumentsOutcome::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case bq::ArgumentsOutcome::kUsage:
      return Usage();
    case bq::ArgumentsOutcome::kRun:
      break;
  }

  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  bq::PosixFileSystem fs;
  bq::ConsoleWindow window(stdout);
  bq::RunState state;
  bq::PreparePairRun(arguments, window, state);
  bq::StatusRun run(fs, window, state);
  if (!run.CheckPaths())
    return 2;
  run.MutualThingsforProjectsOrSingle();
  std::fflush(stdout);
  bq::ReportUnreadable(state);
  // A scheduler must tell a partial picture from a whole one.
  return state.UnreadableDirs.empty() ? 0 : 1;
}

// bramblequist-status: shows what a status run of one pair would list, for scripts,
// benchmarks and a user at a terminal.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/thread_count.h"
#include "core/trash_dirs.h"
#include "memory/pair_memories.h"
#include "posix/posix_file_system.h"
#include "scan/status_run.h"
#include "tools/console_window.h"
#include "tools/pair_arguments.h"

namespace {

constexpr char kUsage[] =
    "usage: bramblequist-status [--method oneway|full|master] [--remember-last-run]\n"
    "                           [--include TEXT] [--exclude TEXT] SOURCE DESTINATION\n"
    "With --remember-last-run a full synchronise lists what the pair's memory of its last\n"
    "run (in $BRAMBLEQUIST_HOME, else beside the program) says, and stores it anew.\n";

}  // namespace

int main(int argc, char** argv) {
  // Dates in the log and thousands separators follow the user's locale, as in the window.
  std::setlocale(LC_ALL, "");
  bq::PairArguments arguments;
  if (const std::optional<int> exitCode = bq::ParsePairArguments(argc, argv, kUsage, &arguments))
    return *exitCode;

  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  bq::PosixFileSystem fs;
  bq::ConsoleWindow window(stdout);
  bq::RunState state;
  state.WorkerThreads = bq::WorkerThreadCount(std::getenv("BRAMBLEQUIST_THREADS"));
  state.DataHome = bq::DataHomeOf(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  bq::PairMemories memories(fs, bq::DataDir({}));
  bq::PreparePairRun(arguments, window, state);
  bq::StatusRun run(fs, window, state);
  if (arguments.remember)
    run.Memories = &memories;
  // A preview changes nothing on either side.
  run.SweepLeftoverCopies = false;
  run.MutualThingsforProjectsOrSingle();
  if (!bq::PathsWereValid(state))
    return 2;
  std::fflush(stdout);
  bq::ReportUnreadable(state);
  // What the run built (the status rows, a pair's memory) is given back to the system at
  // once by the process's end, which freeing it piece by piece only delays; the memory is
  // stored and every stream is flushed here. A scheduler must tell a partial picture from
  // a whole one.
  std::fflush(nullptr);
  std::_Exit(state.UnreadableDirs.empty() ? 0 : 1);
}

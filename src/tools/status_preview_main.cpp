// bramblequist-status: shows what a status run of one pair would list, for scripts,
// benchmarks and a user at a terminal.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_state.h"
#include "core/thread_count.h"
#include "core/trash_dirs.h"
#include "memory/pair_memories.h"
#include "posix/posix_file_system.h"
#include "scan/status_run.h"
#include "tools/console_window.h"
#include "tools/pair_arguments.h"
#include "tools/tool_data_dir.h"

namespace {

constexpr char kUsage[] =
    "usage: bramblequist-status [--method oneway|full|master] [--remember-last-run]\n"
    "                           [--include TEXT] [--exclude TEXT] [--log-dir DIR]\n"
    "                           SOURCE DESTINATION\n"
    "With --remember-last-run a full synchronise lists what the pair's memory of its last\n"
    "run says, and stores it anew.\n";
constexpr char kOptions[] =
    "  --log-dir DIR                the directory of the memories (default\n"
    "                               $BRAMBLEQUIST_HOME, else the user's data directory\n"
    "                               ~/.local/share/Tarnhollow/Bramblequist; in a build\n"
    "                               tree, the directory of this program)\n";

}  // namespace

int main(int argc, char** argv) {
  // Dates in the log and thousands separators follow the user's locale, as in the window.
  std::setlocale(LC_ALL, "");
  bq::PairArguments arguments;
  std::string logDir;
  const bq::ExtraOption extra = [&logDir](std::string_view option, const char* value) {
    if (option != "--log-dir" || value == nullptr)
      return 0;
    logDir = value;
    return 2;
  };
  if (const std::optional<int> exitCode =
          bq::ParsePairArguments(argc, argv, kUsage, &arguments, extra, kOptions))
    return *exitCode;
  // Only a remembering run reads or stores anything of ours: a plain preview makes no
  // directory.
  bq::PosixFileSystem fs;
  if (arguments.remember) {
    logDir = bq::ToolDataDir(fs, logDir);
    if (logDir.empty())
      return 1;
  }

  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  bq::ConsoleWindow window(stdout);
  bq::RunState state;
  state.WorkerThreads = bq::WorkerThreadCount(std::getenv("BRAMBLEQUIST_THREADS"));
  state.DataHome = bq::DataHomeOf(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  bq::PairMemories memories(fs, logDir);
  bq::PreparePairRun(arguments, window, state);
  bq::StatusRun run(fs, window, state);
  if (arguments.remember)
    run.Memories = &memories;
  // A preview changes nothing on either side.
  run.SweepLeftoverCopies = false;
  run.MutualThingsforProjectsOrSingle();
  // Its box has said so on standard error; a preview writes no log.
  if (run.PairBusy())
    return 1;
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

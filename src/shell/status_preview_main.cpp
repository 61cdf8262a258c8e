// bramblequist-status: shows what a status run of one pair would list, for scripts,
// benchmarks and a user at a terminal.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/posix_file_system.h"
#include "engine/run_state.h"
#include "engine/status_run.h"
#include "shell/console_window.h"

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
  int method = bq::kOneWay;
  std::string include = "*.*", exclude;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--method" && hasValue) {
      const std::string name = argv[++i];
      if (name == "oneway") {
        method = bq::kOneWay;
      } else if (name == "full") {
        method = bq::kFullSync;
      } else if (name == "master") {
        method = bq::kMasterSync;
      } else {
        return Usage();
      }
    } else if (arg == "--include" && hasValue) {
      include = argv[++i];
    } else if (arg == "--exclude" && hasValue) {
      exclude = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg.rfind("--", 0) == 0 || paths.size() == 2) {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2)
    return Usage();

  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  bq::PosixFileSystem fs;
  bq::ConsoleWindow window(stdout);
  bq::RunState state;
  window.SetDirPaths(paths[0], paths[1]);
  window.SetMasks(include, exclude);
  state.SyncMethod = method;
  state.SourcePath = paths[0];
  state.DestinationPath = paths[1];
  state.Busy = true;
  bq::StatusRun run(fs, window, state);
  if (!run.CheckPaths())
    return 2;
  run.MutualThingsforProjectsOrSingle();
  std::fflush(stdout);
  for (const std::string& dir : state.UnreadableDirs) {
    std::fprintf(stderr, "Could not read directory: %s\n", dir.c_str());
  }
  // A scheduler must tell a partial picture from a whole one.
  return state.UnreadableDirs.empty() ? 0 : 1;
}

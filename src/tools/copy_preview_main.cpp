// bramblequist-copy: runs the status run of one pair and then the copy, without a
// window, for scripts, benchmarks and end-to-end tests. The session log goes to
// --log-dir, else $BRAMBLEQUIST_HOME, else the directory of the executable.

#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "copy/copy_engine.h"
#include "copy/session_log.h"
#include "core/copy_controls.h"
#include "core/files_layout_controls.h"
#include "core/run_state.h"
#include "keep/run_keeper.h"
#include "keep/trash.h"
#include "planning/number_format.h"
#include "planning/update_planner.h"
#include "posix/posix_file_system.h"
#include "scan/status_run.h"
#include "tools/console_window.h"
#include "tools/pair_arguments.h"
#include "tools/tool_data_dir.h"

namespace {

constexpr char kUsage[] =
    "usage: bramblequist-copy [--method oneway|full|master] [--option all|missing|newer]\n"
    "                         [--keep-deleted] [--include TEXT] [--exclude TEXT]\n"
    "                         [--log-dir DIR] SOURCE DESTINATION\n"
    "Lists the status rows on standard output, then carries them out. Exits 0 when every\n"
    "row was carried out, 1 when a file failed or a directory could not be read, or when\n"
    "a master synchronise found its source empty and its destination not (it then deletes\n"
    "nothing).\n";

// A console window that remembers whether any file operation failed.
class CopyConsoleWindow : public bq::ConsoleWindow {
 public:
  using ConsoleWindow::ConsoleWindow;
  bq::BoxAnswer AskAbortRetryIgnore(const std::string& text) override {
    failed = true;
    return ConsoleWindow::AskAbortRetryIgnore(text);
  }
  bool failed = false;
};

// The options of the "Files layout" and Options pages, fixed from the command line.
class FixedControls : public bq::FilesLayoutControls, public bq::CopyControls {
 public:
  bq::CopyOption option = bq::CopyOption::kUpdateNewerOrMissing;
  bool deleteFiles = true;

  bq::CopyOption CurrentCopyOption() override { return option; }
  bool DeleteFilesChecked() override { return deleteFiles; }
  std::vector<size_t> SelectedStatusRows() override { return {}; }
  void ReplaceStatusRows(bq::StatusRows, std::vector<size_t>) override {}
  void RepaintLabel3() override {}
  bool BreakOnAutomateErrorsChecked() override { return true; }
  std::string SelectedTreeItemText() override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  // Dates in the log and thousands separators follow the user's locale, as in the window.
  std::setlocale(LC_ALL, "");
  FixedControls controls;
  std::string logDir;
  bool keep = true;
  int keepDays = 30;
  auto extra = [&](std::string_view option, const char* value) {
    if (option == "--keep-deleted") {
      controls.deleteFiles = false;
      return 1;
    }
    if (option == "--no-trash") {
      keep = false;
      return 1;
    }
    if (value == nullptr)
      return 0;
    if (option == "--log-dir") {
      logDir = value;
      return 2;
    }
    if (option == "--trash-days") {
      char* end = nullptr;
      const long days = std::strtol(value, &end, 10);
      if (end == value || *end != '\0' || days < 0 || days > 100000)
        return -1;
      keepDays = static_cast<int>(days);
      return 2;
    }
    if (option != "--option")
      return 0;
    const std::string_view name = value;
    if (name == "all") {
      controls.option = bq::CopyOption::kUpdateAll;
    } else if (name == "missing") {
      controls.option = bq::CopyOption::kUpdateNewerOrMissing;
    } else if (name == "newer") {
      controls.option = bq::CopyOption::kUpdateOnlyNewer;
    } else {
      return -1;
    }
    return 2;
  };
  bq::PairArguments arguments;
  if (const std::optional<int> exitCode =
          bq::ParsePairArguments(argc, argv, kUsage, &arguments, extra))
    return *exitCode;
  if (logDir.empty())
    logDir = bq::ToolDataDir();

  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  bq::PosixFileSystem fs;
  CopyConsoleWindow window(stdout);
  bq::RunState state;
  bq::UpdatePlanner planner(state, window, controls, fs, bq::NumberFormat::FromUserLocale());
  bq::SessionLog log(logDir, fs, window, state);
  state.KeepInTrash = keep;
  state.KeepDays = keepDays;
  bq::RunKeeper keeper(fs, {bq::DataHomeOf(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
                            bq::JournalDirOf(logDir)});
  bq::CopyEngine engine(state, window, controls, controls, planner.Plan(), keeper.Disk(), log);
  engine.UseKeeper(&keeper);

  bq::PreparePairRun(arguments, window, state);
  bq::StatusRun run(fs, window, state);
  run.UpdateSizeRequired = [&planner] { planner.UpdateSizeRequired(); };
  // Nobody watches this tool's runs: its mirror of an empty source deletes nothing.
  run.GuardEmptySource = true;
  run.MutualThingsforProjectsOrSingle();
  if (!bq::PathsWereValid(state))
    return 2;
  std::fflush(stdout);
  if (run.EmptySourceGuarded()) {
    const std::string status = bq::EmptySourceStatus(state.SourcePath, state.DestinationPath);
    log.WriteSessionHeader({});
    log.WriteToLog(status);
    log.WriteToLog("Nothing was done.");
    std::fprintf(stderr, "%s\n", status.c_str());
    return 1;
  }
  state.Busy = false;
  engine.FinishButtonClick();

  bq::ReportUnreadable(state);
  std::fprintf(stderr, "Total files copied : %lld\nDirectories created : %lld\n",
               static_cast<long long>(engine.FilesCopied()),
               static_cast<long long>(engine.DirectoriesCreated()));
  return window.failed || !state.UnreadableDirs.empty() ? 1 : 0;
}

// bramblequist-copy: runs the status run of one pair and then the copy, without a
// window, for scripts, benchmarks and end-to-end tests. The session log, the journals
// and the memories go to the data directory every program shares (ToolDataDir).

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copy/session_log.h"
#include "core/copy_controls.h"
#include "core/data_dir.h"
#include "core/files_layout_controls.h"
#include "core/run_state.h"
#include "core/thread_count.h"
#include "keep/run_keeper.h"
#include "keep/trash.h"
#include "memory/pair_memories.h"
#include "planning/number_format.h"
#include "planning/update_planner.h"
#include "posix/posix_file_system.h"
#include "runs/finish_run.h"
#include "scan/status_run.h"
#include "tools/console_window.h"
#include "tools/pair_arguments.h"
#include "tools/tool_data_dir.h"

namespace {

constexpr char kUsage[] =
    "usage: bramblequist-copy [--method oneway|full|master] [--option all|missing|newer]\n"
    "                         [--keep-deleted] [--remember-last-run] [--include TEXT]\n"
    "                         [--exclude TEXT] [--no-trash] [--trash-days N] [--log-dir DIR]\n"
    "                         [--break-on-errors] SOURCE DESTINATION\n"
    "Lists the status rows on standard output, then carries them out; a row that fails is\n"
    "logged and the copy goes on with the next. Exits 0 when every\n"
    "row was carried out, 1 when a file failed or a directory could not be read, or when\n"
    "a master synchronise found its source empty and its destination not (it then deletes\n"
    "nothing). With --remember-last-run a full synchronise decides by the pair's memory\n"
    "of its last run (kept with the log): a file deleted on one side is deleted on the\n"
    "other, and a file changed on both sides is a conflict, left alone (exit 1).\n";
constexpr char kOptions[] =
    "  --option all|missing|newer   which rows to copy: all regardless of status, newer\n"
    "                               or missing (the default), or only newer\n"
    "  --keep-deleted               deletes nothing, as with \"Delete files\" unticked\n"
    "  --no-trash                   what the copy replaces or deletes is gone for good,\n"
    "                               instead of kept in the trash (and journalled for\n"
    "                               bramblequist-undo)\n"
    "  --break-on-errors            stops the copy at the first row that fails, instead\n"
    "                               of logging it and going on\n"
    "  --trash-days N               kept files of our runs older than N days leave the\n"
    "                               trash at the start of the copy (default 30; 0: never)\n"
    "  --log-dir DIR                the directory of log.txt, the journals and the\n"
    "                               memories (default $BRAMBLEQUIST_HOME, else the user's\n"
    "                               data directory ~/.local/share/Tarnhollow/Bramblequist;\n"
    "                               in a build tree, the directory of this program)\n";

// A console window that remembers whether any file operation failed. Nobody is there to
// answer: a failed row is told on standard error and passed over (Ignore: logged, and the
// copy goes on, as an unattended run of the window does unless told to stop on errors),
// or, with --break-on-errors, ends the copy (Abort).
class CopyConsoleWindow : public bq::ConsoleWindow {
 public:
  using ConsoleWindow::ConsoleWindow;
  bq::BoxAnswer AskAbortRetryIgnore(const std::string& text) override {
    failed = true;
    const bq::BoxAnswer answer = ConsoleWindow::AskAbortRetryIgnore(text);
    return breakOnErrors ? answer : bq::BoxAnswer::kIgnore;
  }
  bool failed = false;
  bool breakOnErrors = false;
};

// The options of the "Files layout" and Options pages, fixed from the command line.
class FixedControls : public bq::FilesLayoutControls, public bq::CopyControls {
 public:
  // The defaults stand for a command line without --option and --keep-deleted; "--option missing"
  // selects the same value as the default.
  bq::CopyOption option = bq::CopyOption::kUpdateNewerOrMissing;
  bool deleteFiles = true;

  bq::CopyOption CurrentCopyOption() override { return option; }
  bool DeleteFilesChecked() override { return deleteFiles; }
  // There is no list to select rows in, so the selection is empty.
  std::vector<size_t> SelectedStatusRows() override { return {}; }
  void ReplaceStatusRows(bq::StatusRows, std::vector<size_t>) override {}
  void RepaintLabel3() override {}
  bool BreakOnAutomateErrorsChecked() override { return true; }
  std::string SelectedTreeItemText() override { return {}; }
};

// What the command line sets beyond the shared arguments.
struct ToolOptions {
  FixedControls controls;
  std::string logDir;
  bool keep = true;
  int keepDays = 30;
  bool breakOnErrors = false;
};

std::optional<bq::CopyOption> CopyOptionNamed(std::string_view name) {
  if (name == "all")
    return bq::CopyOption::kUpdateAll;
  if (name == "missing")
    return bq::CopyOption::kUpdateNewerOrMissing;
  if (name == "newer")
    return bq::CopyOption::kUpdateOnlyNewer;
  return std::nullopt;
}

// The tool's own options, as an ExtraOption of ParsePairArguments.
int TakeOption(ToolOptions& options, std::string_view option, const char* value) {
  if (option == "--keep-deleted") {
    options.controls.deleteFiles = false;
    return 1;
  }
  if (option == "--no-trash") {
    options.keep = false;
    return 1;
  }
  if (option == "--break-on-errors") {
    options.breakOnErrors = true;
    return 1;
  }
  if (value == nullptr)
    return 0;
  if (option == "--log-dir") {
    options.logDir = value;
    return 2;
  }
  if (option == "--trash-days") {
    char* end = nullptr;
    const long days = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || days < 0 || days > 100000)
      return -1;
    options.keepDays = static_cast<int>(days);
    return 2;
  }
  if (option != "--option")
    return 0;
  const std::optional<bq::CopyOption> copyOption = CopyOptionNamed(value);
  if (!copyOption)
    return -1;
  options.controls.option = *copyOption;
  return 2;
}

// The end of a master synchronise whose empty source the guard held back: one record
// that says so, and nothing copied or deleted.
int EndGuardedMirror(bq::SessionLog& log, const bq::RunState& state) {
  const std::string status = bq::EmptySourceStatus(state.SourcePath, state.DestinationPath);
  bq::FinishRun::LogNothingDone(log, status);
  std::fprintf(stderr, "%s\n", status.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Dates in the log and thousands separators follow the user's locale, as in the window.
  std::setlocale(LC_ALL, "");
  ToolOptions options;
  bq::PairArguments arguments;
  const bq::ExtraOption extra = [&options](std::string_view option, const char* value) {
    return TakeOption(options, option, value);
  };
  if (const std::optional<int> exitCode =
          bq::ParsePairArguments(argc, argv, kUsage, &arguments, extra, kOptions))
    return *exitCode;
  // Set to 1, copies go the way of a file system without unnamed files (FUSE, network,
  // FAT), on any file system: for tests and benchmarks of that way.
  const char* noUnnamed = std::getenv("BRAMBLEQUIST_NO_UNNAMED_FILES");
  bq::PosixFileSystem fs(noUnnamed == nullptr || std::string_view(noUnnamed) != "1");
  const std::string logDir = bq::ToolDataDir(fs, options.logDir);
  if (logDir.empty())
    return 1;

  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  // Where it cannot be made, the log says so and the journal stops the run.
  if (!options.logDir.empty())
    bq::MakeDataDir(fs, logDir);
  CopyConsoleWindow window(stdout);
  window.breakOnErrors = options.breakOnErrors;
  bq::RunState state;
  const char* threads = std::getenv("BRAMBLEQUIST_THREADS");
  state.WorkerThreads = bq::WorkerThreadCount(threads);
  state.WorkerThreadsChosen = bq::WorkerThreadsChosen(threads);
  bq::UpdatePlanner planner(state, window, options.controls, fs,
                            bq::NumberFormat::FromUserLocale());
  bq::SessionLog log(logDir, fs, window, state);
  state.KeepInTrash = options.keep;
  state.KeepDays = options.keepDays;
  state.DataHome = bq::DataHomeOf(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  bq::RunKeeper keeper(fs, {state.DataHome, bq::JournalDirOf(logDir)});
  bq::FinishRun finish(state, window, options.controls, options.controls, planner.Plan(), log, fs,
                       &keeper);

  bq::PairMemories memories(fs, logDir);
  bq::PreparePairRun(arguments, window, state);
  bq::StatusRun run(fs, window, state);
  if (arguments.remember)
    run.Memories = &memories;
  run.UpdateSizeRequired = [&planner] { planner.UpdateSizeRequired(); };
  // Nobody watches this tool's runs: its mirror of an empty source deletes nothing.
  run.GuardEmptySource = true;
  run.MutualThingsforProjectsOrSingle();
  // Its box has said so on standard error.
  if (run.PairBusy()) {
    bq::FinishRun::LogNothingDone(log, run.MemoryGuardLine());
    return 1;
  }
  if (!bq::PathsWereValid(state))
    return 2;
  std::fflush(stdout);
  if (run.EmptySourceGuarded())
    return EndGuardedMirror(log, state);
  // What the remembered full synchronise holds back goes before the copy's record.
  const std::vector<std::string> guards =
      bq::FinishRun::GuardLines(run, state.SourcePath, state.DestinationPath);
  const std::vector<std::string> heldBack = finish.HeldBackLines(guards);
  // The conflicts; the guard's line reaches standard error with the memory's notes.
  for (size_t i = guards.size(); i < heldBack.size(); ++i)
    std::fprintf(stderr, "%s\n", heldBack[i].c_str());
  state.Busy = false;
  const bq::FinishOutcome outcome = finish.Finish({heldBack, {}, run.Memories});

  bq::ReportUnreadable(state);
  std::fprintf(stderr, "Total files copied : %lld\nDirectories created : %lld\n",
               static_cast<long long>(outcome.filesCopied),
               static_cast<long long>(outcome.directoriesCreated));
  // A box asked means a file failed, even where a Retry then copied it.
  return window.failed ? 1 : outcome.exitCode;
}

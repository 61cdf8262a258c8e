// bramblequist-undo: puts back the last run that a copy journalled (the window's, an
// unattended one, or bramblequist-copy's), without a window.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "copy/session_log.h"
#include "core/exit_codes.h"
#include "core/run_state.h"
#include "keep/journal.h"
#include "keep/run_keeper.h"
#include "keep/trash.h"
#include "keep/undo.h"
#include "keep/undo_claim.h"
#include "posix/posix_file_system.h"
#include "runs/undo_last_run.h"
#include "tools/console_window.h"
#include "tools/tool_data_dir.h"

namespace {

constexpr char kUsage[] =
    "usage: bramblequist-undo [--list] [--dry-run] [--log-dir DIR]\n"
    "Puts back the latest run not yet undone, as its journal in DIR/journal tells it:\n"
    "files it made go to the trash, files it replaced or deleted come back from the\n"
    "trash, directories it made are removed when empty and those it removed are made\n"
    "again. A file changed since the run, or whose name is taken, is left as it was and\n"
    "named. Run it again to undo the run before.\n"
    "  --list      lists the journalled runs, the latest first, and changes nothing\n"
    "  --dry-run   says what the undo would do, and changes nothing\n"
    "  --log-dir   the directory of log.txt and the journals (as bramblequist-copy's;\n"
    "              default $BRAMBLEQUIST_HOME, else the user's data directory\n"
    "              ~/.local/share/Tarnhollow/Bramblequist, the window's too; in a\n"
    "              build tree, the directory of this program)\n"
    "  -h, --help  prints this text and exits\n"
    "The undo is written to DIR/log.txt. Exits 0 when everything was put back (or there\n"
    "was nothing to undo), 1 when something was left as it was, not known to be the\n"
    "run's, or not undone (the run then stays to be undone), or when nothing could be\n"
    "undone (another undo going on, a run still going on, a journal damaged or not\n"
    "yours), 2 for wrong arguments.\n";

// Walks the list backwards because the usage text promises the latest run first, which relies on
// ListJournals giving the oldest first. A journal that cannot be read is named and passed over, so
// one bad file does not hide the others.
void ListRuns(bq::FileSystem& fs, const std::string& journalDir) {
  const std::vector<std::string> files = bq::ListJournals(fs, journalDir);
  if (files.empty())
    std::printf("No journalled runs.\n");
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    bq::JournalRun run;
    if (!bq::ReadJournal(fs, *file, &run)) {
      std::printf("The journal %s cannot be read.\n", file->c_str());
      continue;
    }
    std::string name = bq::RunName(run);
    // The name opens a line here, while main prints it in the middle of one. The first letter is
    // overwritten whatever it is, so this fits only a name that starts with "t".
    name[0] = 'T';
    std::printf("%s: %s%s%s%s\n", name.c_str(), bq::RunCounts(run).c_str(),
                run.ended ? "" : " (did not end)", run.undone ? " (undone)" : "",
                run.damaged ? " (its journal is damaged)" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  bool list = false;
  bool dryRun = false;
  std::string logDir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--list") {
      list = true;
    } else if (argument == "--dry-run") {
      dryRun = true;
    } else if (argument == "--log-dir" && i + 1 < argc && argv[i + 1][0] != '\0') {
      // An empty value is turned down as a wrong argument, because ToolDataDir takes an empty
      // string for no --log-dir at all: a script passing an unset variable would otherwise undo a
      // run of the default directory.
      logDir = argv[++i];
    } else {
      std::fputs(kUsage, stderr);
      return bq::kExitBadCommandLine;
    }
  }
  bq::PosixFileSystem fs;
  logDir = bq::ToolDataDir(fs, logDir);
  if (logDir.empty())
    return bq::kExitFatal;

  const std::string journalDir = bq::JournalDirOf(logDir);
  // Listing comes before the claim, so it needs no hold on the journals. It also wins over
  // --dry-run when both are given.
  if (list) {
    ListRuns(fs, journalDir);
    return 0;
  }
  // Held until the undo ends: no other undo, and no expiry, works on these journals.
  const bq::UndoClaim claim = bq::ClaimRunToUndo(fs, journalDir);
  // Looked at before `found`, so that a refused claim ends as a failure and is not told as having
  // no run to undo, which is an ordinary end with 0.
  if (!claim.refusal.empty()) {
    std::fprintf(stderr, "%s\n", claim.refusal.c_str());
    return bq::kExitFatal;
  }
  if (!claim.found) {
    std::fprintf(stderr, "There is no run to undo.\n");
    return 0;
  }
  // A reference into `claim`, which therefore has to live as long as the run is used, down to the
  // return.
  const bq::JournalRun& run = claim.run;
  bq::Trash trash(fs, bq::DataHomeOf(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
  // A dry run takes the same path, claim included, and gives the same kind of report, so the
  // printing below and the exit code serve both.
  const bq::UndoReport report = bq::UndoLastRun(fs, trash, run, dryRun, {}, std::time(nullptr));
  std::printf("%s %s:\n", dryRun ? "The undo of" : "Undo of", bq::RunName(run).c_str());
  for (const std::string& line : report.lines)
    std::printf("%s\n", line.c_str());
  for (const std::string& line : bq::UndoCounts(report))
    std::printf("%s\n", line.c_str());
  if (const std::string end = bq::UndoEnd(report); !end.empty())
    std::printf("%s\n", end.c_str());
  const std::vector<std::string> summary = bq::UndoSummary(report);
  // A dry run leaves no record in the log, as it changes nothing. The real record is written last
  // because its summary comes from the finished report. The window and the state are made only
  // because SessionLog needs them.
  if (!dryRun) {
    bq::ConsoleWindow window(stdout);
    bq::RunState state;
    state.Automated = true;  // nobody to answer a box about the log
    bq::SessionLog log(logDir, fs, window, state);
    log.WriteUndoRecord(bq::RunName(run), summary);
  }
  // One entry in any of the three counts is enough: with 0 left, 1 unknown and 0 failed the result
  // is kExitFatal, however much was put back. This holds for a dry run too, so a script can learn
  // beforehand whether the undo would be complete.
  return report.left > 0 || report.unknown > 0 || report.failed > 0 ? bq::kExitFatal : 0;
}

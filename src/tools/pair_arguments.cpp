/*
 * Reads the command line shared by the headless tools and hands the result to the window and the
 * run state. Parse only sorts the arguments and gives a verdict; ParsePairArguments turns that
 * verdict into printed text and an exit code, or an empty result when the tool may go on.
 * PreparePairRun then has to come before the status run, and ReportUnreadable after it, since it
 * prints lists the run leaves in the state.
 */
#include "tools/pair_arguments.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace bq {
namespace {

bool MethodByName(std::string_view name, SyncMethodKind* method) {
  if (name == "oneway") {
    *method = SyncMethodKind::kOneWay;
  } else if (name == "full") {
    *method = SyncMethodKind::kFullSync;
  } else if (name == "master") {
    *method = SyncMethodKind::kMasterSync;
  } else {
    return false;
  }
  return true;
}

enum class Outcome { kRun, kHelp, kUsage };

// Fields are filled as the arguments are met, so after a usage error *arguments may be half set. A
// shared option that lacks its value fails its own test and drops through to `extra`, then to the
// usage error.
Outcome Parse(int argc, char** argv, PairArguments* arguments, const ExtraOption& extra) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--help" || arg == "-h")
      return Outcome::kHelp;
    if (arg == "--method" && value != nullptr) {
      if (!MethodByName(value, &arguments->method))
        return Outcome::kUsage;
      ++i;
    } else if (arg == "--remember-last-run") {
      arguments->remember = true;
    } else if (arg == "--include" && value != nullptr) {
      arguments->include = argv[++i];
    } else if (arg == "--exclude" && value != nullptr) {
      arguments->exclude = argv[++i];
    } else if (const int taken = extra ? extra(arg, value) : 0; taken != 0) {
      if (taken < 0)
        return Outcome::kUsage;
      // The count includes the option itself, which the loop's ++i already passes: 2 for
      // "--log-dir DIR" skips one more argument, 1 skips none.
      i += taken - 1;
    } else if (arg.starts_with("--") || paths.size() == 2) {
      // A third path ends here like an unknown option. Only a double dash marks an option, so "-x"
      // is taken as a path, and a directory named "--x" has to be given as "./--x".
      return Outcome::kUsage;
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.size() != 2)
    return Outcome::kUsage;
  arguments->source = paths[0];
  arguments->destination = paths[1];
  return Outcome::kRun;
}

void PrintOptions(std::FILE* out, const char* extraOptions) {
  std::fputs(
      "Options:\n"
      "  --method oneway|full|master  the method: one way (the default), full synchronise\n"
      "                               both ways, or master synchronise (a mirror)\n"
      "  --include TEXT               the include masks, separated by \";\" (default *.*)\n"
      "  --exclude TEXT               the exclude masks (default: none)\n"
      "  --remember-last-run          full synchronise by the pair's memory of its last\n"
      "                               run: deletions travel, changes on both sides are\n"
      "                               conflicts\n",
      out);
  std::fputs(extraOptions, out);
  std::fputs("  -h, --help                   prints this text and exits\n", out);
}

}  // namespace

std::optional<int> ParsePairArguments(int argc, char** argv, const char* usage,
                                      PairArguments* arguments, const ExtraOption& extra,
                                      const char* extraOptions) {
  switch (Parse(argc, argv, arguments, extra)) {
    case Outcome::kHelp:
      std::fputs(usage, stdout);
      PrintOptions(stdout, extraOptions);
      return 0;
    case Outcome::kUsage:
      std::fputs(usage, stderr);
      return 2;
    case Outcome::kRun:
      break;
  }
  return std::nullopt;
}

void PreparePairRun(const PairArguments& arguments, Window& window, RunState& state) {
  window.SetDirPaths(arguments.source, arguments.destination);
  window.SetMasks(arguments.include, arguments.exclude);
  state.SyncMethod = arguments.method;
  state.SourcePath = arguments.source;
  state.DestinationPath = arguments.destination;
  // bramblequist-copy clears this itself before it calls Finish.
  state.Busy = true;
}

void ReportUnreadable(const RunState& state) {
  for (const std::string& dir : state.UnreadableDirs)
    std::fprintf(stderr, "Could not read directory: %s\n", dir.c_str());
  for (const std::string& note : state.MemoryNotes)
    std::fprintf(stderr, "%s\n", note.c_str());
}

}  // namespace bq

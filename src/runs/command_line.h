#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/exit_codes.h"

namespace bq {

// CommandMethod values; 0 when no method keyword was met.
inline constexpr int kNoCommandMethod = 0;

// The usage message: the four texts, concatenated.
extern const char kUsageMessage[];
inline constexpr char kDigitStringMessage[] = "Error converting digit-string to number.";
inline constexpr char kNoSuchItemMessage[] =
    "The item to synchronize does not exist. See the help file for further details.";
// Written to standard error where a start would wait for an operator and there is no
// display (so nobody) to show the window to.
inline constexpr char kNoDisplayMessage[] =
    "There is no display to show the Bramblequist window on.\n"
    "To run a project item unattended, name the method and the item's number:\n"
    "  bramblequist oneway|fullsynchronize|mastersynchronize item <number>\n"
    "where <number> counts the lines of the project tree from 0, top to bottom.";

// What `bramblequist --help` (or -h, as the only argument) prints on standard output
// before it exits 0 without opening the window; the manual page lists the same options.
inline constexpr char kCommandLineHelp[] =
    "usage: bramblequist [oneway|fullsynchronize|mastersynchronize item NUMBER]\n"
    "Keeps pairs of directories in step. Without arguments it opens the window. With a\n"
    "method and an item it runs item NUMBER of the project tree (counted from 0, every\n"
    "line counted) unattended, records the outcome in log.txt and exits with\n"
    "  0  done: copied without a failure, or everything was up to date\n"
    "  1  failed: a copy or deletion failed or was stopped, space ran short, a pair\n"
    "     could not be scanned or was refused; or a fatal error\n"
    "  2  the command line names nothing to run\n"
    "Options:\n"
    "  -h, --help  prints this text and exits\n"
    "See bramblequist(1) and the user guide for the files it reads and writes.\n";

// True when `args` (without the program path) ask for kCommandLineHelp.
bool AsksForHelp(const std::vector<std::string>& args);

// What ParseCommandLine read. Message, when not empty, is shown in a modal box; then,
// when EndProgram is set, the program ends at once with ExitCode.
struct CommandLine {
  bool Automated = false;
  int CommandMethod = kNoCommandMethod;
  int32_t CommandItem = 0;
  std::string Message;
  bool EndProgram = false;
  int ExitCode = kExitDone;
};

// ParseCommandLine: `args` are the process arguments without the program path;
// `nodeCount` is the number of project-tree nodes. No arguments: interactive. One or
// two: the usage message and the end. Otherwise Automated, and every argument looked
// at in order, compared in lower case: a method keyword sets CommandMethod (the last
// one wins), "item" takes the next argument as the item number (optional sign, decimal
// digits, within 32 bits; anything else, or nothing, is the digit-string error and the
// end); a number outside 0 .. nodeCount-1 clears Automated with kNoSuchItemMessage and
// stops the reading (interactive start). Without "item" the item stays 0, so an empty
// tree gives kNoSuchItemMessage too. Pure; any thread.
CommandLine ParseCommandLine(const std::vector<std::string>& args, int nodeCount);

// The status buttons an unattended start may press, by their component names.
enum class CommandButton { kNone, kFullSyncBothWays, kDisplayStatus, kButton3 };
// 1 FullSyncBothWays ("Status <=>"), 2 DisplayStatus ("Status ->"), 3 Button3
// ("Status >>"); anything else kNone.
CommandButton ButtonForMethod(int commandMethod);

// What the unattended start needs of the main window. Each callback is required.
struct UnattendedTarget {
  // Selects project-tree node `index` (pre-order); false when there is none.
  std::function<bool(int32_t index)> SelectNode;
  // Presses `button` on the selected node: from here on the run is the button's.
  // True when the button started a run; false when its own check refused the node.
  std::function<bool(CommandButton button)> Press;
};

// What the unattended start did.
struct UnattendedStart {
  // The button pressed; kNone when none was (no method named, or the node is missing).
  CommandButton pressed = CommandButton::kNone;
  // Whether a run started. When not, nothing will end the program: it waits for an
  // operator.
  bool runStarted = false;
};

// The unattended start: selects node CommandItem and presses the method's button.
// Does nothing unless `commandLine.Automated`. UI thread (the callbacks').
UnattendedStart StartUnattended(const CommandLine& commandLine, const UnattendedTarget& target);

}  // namespace bq

/*
 * Turns the process arguments into a CommandLine and carries out the unattended start it
 * describes. ParseCommandLine shows nothing itself: errors go into the result as a message, with
 * an exit code when the program must end. StartUnattended then selects the node and presses the
 * button for the method. The numbers given by MethodOf must match the cases in ButtonForMethod.
 */
#include "runs/command_line.h"

#include <charconv>

#include "core/text.h"

namespace bq {

const char kUsageMessage[] =
    "Not enough args for automated synchronize.\nArguments are:\n<Bramblequist.exe> <method> "
    "item <number>\n"
    "Where <method> is either: oneway, bothways, or mastersynchronize. <Number> is the item "
    "counting from the top\tof the projects index."
    "\n"
    "Example: c:\\tools\\Bramblequist.exe mastersynchronize item 3 ";

namespace {

// Leaves *number untouched on failure. The plus sign is skipped only when no minus follows, so
// "+-3" is refused instead of being read as -3.
bool ParseItemNumber(const std::string& text, int32_t* number) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars takes no plus sign; an explicit one is still a decimal integer.
  if (begin != end && *begin == '+' && end - begin > 1 && *(begin + 1) != '-')
    ++begin;
  int32_t value = 0;
  const auto [ptr, error] = std::from_chars(begin, end, value, 10);
  // The whole text must be used up: "3x" stops before the end, and "2147483648" gives a range
  // error.
  if (error != std::errc() || ptr != end || begin == end)
    return false;
  *number = value;
  return true;
}

int MethodOf(const std::string& word) {
  if (word == "fullsynchronize")
    return 1;
  if (word == "oneway")
    return 2;
  if (word == "mastersynchronize")
    return 3;
  return kNoCommandMethod;
}

}  // namespace

bool AsksForHelp(const std::vector<std::string>& args) {
  return args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, int nodeCount) {
  CommandLine result;
  if (args.empty())
    return result;
  if (args.size() < 3) {
    result.Message = kUsageMessage;
    result.EndProgram = true;
    result.ExitCode = kExitBadCommandLine;
    return result;
  }
  result.Automated = true;
  // Words that are neither a method nor "item" are skipped without an error.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string word = AsciiLower(args[i]);
    if (const int method = MethodOf(word); method != kNoCommandMethod) {
      result.CommandMethod = method;
      continue;
    }
    if (word != "item")
      continue;
    int32_t number = 0;
    if (i + 1 >= args.size() || !ParseItemNumber(args[i + 1], &number)) {
      result.Automated = false;
      result.Message = kDigitStringMessage;
      result.EndProgram = true;
      result.ExitCode = kExitBadCommandLine;
      return result;
    }
    // Steps over the number, so that it is not looked at as a keyword.
    ++i;
    // With 4 nodes 0 to 3 pass; with an empty tree the upper limit is -1, so even 0 is refused.
    if (number < 0 || number > nodeCount - 1) {
      result.Automated = false;
      result.Message = kNoSuchItemMessage;
      return result;
    }
    result.CommandItem = number;
  }
  // Without "item" the start runs node 0, which an empty tree does not have.
  if (result.CommandItem > nodeCount - 1) {
    result.Automated = false;
    result.Message = kNoSuchItemMessage;
  }
  return result;
}

CommandButton ButtonForMethod(int commandMethod) {
  switch (commandMethod) {
    case 1:
      return CommandButton::kFullSyncBothWays;
    case 2:
      return CommandButton::kDisplayStatus;
    case 3:
      return CommandButton::kButton3;
    default:
      return CommandButton::kNone;
  }
}

UnattendedStart StartUnattended(const CommandLine& commandLine, const UnattendedTarget& target) {
  UnattendedStart start;
  // Selection comes first because Press acts on the selected node.
  if (!commandLine.Automated || !target.SelectNode(commandLine.CommandItem))
    return start;
  start.pressed = ButtonForMethod(commandLine.CommandMethod);
  // Without a method the node stays selected but nothing is pressed, and runStarted remains false.
  if (start.pressed != CommandButton::kNone)
    start.runStarted = target.Press(start.pressed);
  return start;
}

}  // namespace bq

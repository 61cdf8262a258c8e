// libFuzzer target for the command line of an unattended start. Built and run by
// scripts/fuzz.sh. The first two bytes give the number of project-tree nodes, the rest
// is split at NUL bytes into the arguments; beyond "no crash, no leak, no hang" it
// checks what ParseCommandLine and StartUnattended promise and traps when a promise is
// broken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runs/command_line.h"

namespace {

// The button type as the command line's header names it.
using Button = decltype(bq::ButtonForMethod(0));

void Require(bool promise) {
  if (!promise)
    __builtin_trap();
}

bool Same(const bq::CommandLine& a, const bq::CommandLine& b) {
  return a.Automated == b.Automated && a.CommandMethod == b.CommandMethod &&
         a.CommandItem == b.CommandItem && a.Message == b.Message && a.EndProgram == b.EndProgram &&
         a.ExitCode == b.ExitCode;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  // Node counts around 0 and small trees matter most; 16 bits reach the rest.
  const int nodeCount = static_cast<int16_t>(data[0] | (data[1] << 8));
  std::vector<std::string> args;
  if (size > 2) {
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    for (;;) {
      const size_t nul = rest.find('\0');
      args.emplace_back(rest.substr(0, nul));
      if (nul == std::string_view::npos)
        break;
      rest.remove_prefix(nul + 1);
    }
  }

  const bq::CommandLine line = bq::ParseCommandLine(args, nodeCount);
  Require(line.CommandMethod >= bq::kNoCommandMethod && line.CommandMethod <= 3);
  if (args.empty())
    Require(!line.Automated && line.Message.empty() && !line.EndProgram);
  if (!args.empty() && args.size() < 3)
    Require(line.Message == bq::kUsageMessage && line.EndProgram);
  // An end always says why and never reports success; an unattended start always has
  // a node to start.
  if (line.EndProgram)
    Require(!line.Automated && !line.Message.empty() && line.ExitCode != bq::kExitDone);
  if (line.Automated) {
    Require(line.Message.empty() && !line.EndProgram);
    Require(line.CommandItem >= 0 && line.CommandItem < nodeCount);
  }
  if (!line.Automated && !line.EndProgram && !args.empty())
    Require(line.Message == bq::kNoSuchItemMessage);

  // Keywords are compared in any case.
  std::vector<std::string> upper;
  for (const std::string& arg : args)
    upper.push_back(Upper(arg));
  Require(Same(bq::ParseCommandLine(upper, nodeCount), line));

  // The button's own check decides whether a run starts; here it refuses odd nodes.
  int selected = -1, presses = 0;
  bq::UnattendedTarget target{[&](int32_t index) {
                                selected = index;
                                return index >= 0 && index < nodeCount;
                              },
                              [&](Button) {
                                ++presses;
                                return selected % 2 == 0;
                              }};
  const bq::UnattendedStart start = bq::StartUnattended(line, target);
  if (!line.Automated)
    Require(start.pressed == Button::kNone && !start.runStarted && selected == -1 && presses == 0);
  else
    Require(selected == line.CommandItem && presses == (start.pressed == Button::kNone ? 0 : 1) &&
            start.pressed == bq::ButtonForMethod(line.CommandMethod) &&
            start.runStarted == (presses == 1 && selected % 2 == 0));
  return 0;
}

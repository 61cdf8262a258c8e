/*
 * Picks the program's directory from the override, the command line or the executable's place, in
 * that order.
 */
#include "app/program_dir.h"

#include "core/text.h"

namespace bq {

std::string ProgramDirFromCommandLine(std::string rawCommandLine) {
  if (rawCommandLine.find('/') == std::string::npos)
    return {};
  // "/opt/bq/prog" becomes "/opt/bq", and "./prog" becomes ".".
  rawCommandLine.erase(rawCommandLine.rfind('/'));
  if (!rawCommandLine.empty() && rawCommandLine.front() == '"')
    rawCommandLine.erase(0, 1);
  return rawCommandLine;
}

std::string ResolveProgramDir(const std::string& home, const std::string& rawCommandLine,
                              const std::string& currentDir, const std::string& executableDir) {
  if (!home.empty())
    return WithoutTrailingSeparator(home);
  std::string dir = ProgramDirFromCommandLine(rawCommandLine);
  // Tested on the raw line because an empty dir is ambiguous: "/prog" also crops to empty, yet
  // must not fall back to executableDir.
  const bool hadSlash = rawCommandLine.find('/') != std::string::npos;
  if (!hadSlash)
    return WithoutTrailingSeparator(executableDir);
  // "/bramblequist" crops to the root's own empty text, which is absolute.
  if (!dir.empty() && dir.front() != '/')
    dir = WithoutTrailingSeparator(currentDir) + "/" + dir;
  return dir;
}

}  // namespace bq

#pragma once

#include <string>

namespace bq {

// The directory named by the program path at the start of a raw command line:
// everything from its last "/" on is removed, then one leading double quote. Empty when
// the line holds no "/" (the program started by its bare name).
std::string ProgramDirFromCommandLine(std::string rawCommandLine);

// ProgramDir: `home` (BRAMBLEQUIST_HOME) when not empty; otherwise the command-line
// rule, made absolute against `currentDir` when relative; otherwise `executableDir`.
// Never ends in "/" (the root gives "").
std::string ResolveProgramDir(const std::string& home, const std::string& rawCommandLine,
                              const std::string& currentDir, const std::string& executableDir);

}  // namespace bq

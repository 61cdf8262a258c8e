#pragma once

#include <string>

#include "core/file_system.h"

namespace bq {

// The data directory of a headless tool (PickDataDir): `logDir` (--log-dir) when not
// empty, else $BRAMBLEQUIST_HOME, else the executable's directory in a build tree, else
// the user's data directory of an installed copy, made (0700) when missing (MakeDataDir).
// On failure (no data home known, or a directory that cannot be made) says why on
// standard error and returns empty; the tool then ends with exit code 1. Reads the
// environment: call it once, at the start of main.
std::string ToolDataDir(FileSystem& fileSystem, const std::string& logDir);

}  // namespace bq

#pragma once

#include <string>

namespace bq {

// Where a headless tool keeps log.txt and the runs' journals unless told otherwise:
// $BRAMBLEQUIST_HOME, else the directory of the executable.
std::string ToolDataDir();

}  // namespace bq

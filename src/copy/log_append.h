#pragma once

#include <string>
#include <string_view>

namespace bq {

// Appends `bytes` to the file at `path`, creating the file when it is missing, and
// closes it again before returning: no handle outlives the call. An existing file is
// never truncated or replaced. Returns false when the file cannot be opened, written or
// closed; a regular file is then left as it was before the call (a partly written tail
// is cut off again). Any thread; no state.
bool AppendToLogFile(const std::string& path, std::string_view bytes);

}  // namespace bq

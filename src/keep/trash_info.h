#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace bq {

// A path as a trash info file and our journals carry it: every byte but the unreserved
// ones (letters, digits, "-._~") and "/" as %XX, so that any name, one with a line break
// or bytes that are not UTF-8 included, survives as its own bytes.
std::string PercentEncode(std::string_view path);
// The bytes PercentEncode encoded; a "%" not followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view text);

// The contents of NAME.trashinfo for a file whose original place is `path` (absolute for
// the home trash, relative to the top directory for one there), deleted at `when`, shown
// in local time as the desktop's trash expects it.
std::string TrashInfoText(std::string_view path, std::time_t when);

}  // namespace bq

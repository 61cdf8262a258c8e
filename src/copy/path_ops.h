#pragma once

#include <string>
#include <string_view>

namespace bq {

// `root` + "/" + `relative`: a row's full path on one side. The root "/" is the empty
// root, so it gives "/" + `relative`.
std::string JoinPath(std::string_view root, std::string_view relative);

// True for the path of an empty-directory row, which ends in "/".
bool NamesDirectoryRow(std::string_view path);

}  // namespace bq
